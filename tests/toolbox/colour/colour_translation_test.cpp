/*
 * Tests translate__colour_specification and the keyed XYZ translators under the
 * translation_started fixture. Under the colour's own illuminant/observer pair the conversion is
 * direct and keeps gloss and details but drops the name. Under another pair the colour passes
 * through a synthetic reflectance curve. A reflectance can become monitor RGB. Routes that do not
 * exist are raised, each with the function that reports it and its message. A failed keyed
 * translation prints a warning and returns zeros. Lab_distance measures colour difference as the
 * Euclidean distance between Lab triples.
 */
#include "toolbox/colour/colour_translation.h"

#include "toolbox/colour/translate.h"
#include "translation_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class TranslateSpecification : public translation_started {};

// The three-argument std::hypot is the C++17 overload; it gives the straight-line distance in Lab.
float Lab_distance(const colour_coordinates& a, const colour_coordinates& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Under the colour's own pair the conversion is direct; the result keeps gloss and details but
// not the name.
TEST_F(TranslateSpecification, TheSamePairConvertsDirectly) {
    colour Lab = colour__build(colour_CIE_Lab, 1, 1, 50.0f, 20.0f, -30.0f);
    Lab.gloss = colour_gloss{60, 12.5f};
    Lab.details.kind = details_measurement;
    Lab.details.geometry = "SCI";
    Lab.name = "sample";
    // The arguments after the target kind are the illuminant and observer; here they match the
    // source's own pair, 1/1.
    const colour LCh = translate__colour_specification(Lab, colour_CIE_LCh, 1, 1, 1, 5);
    EXPECT_EQ(LCh.kind, colour_CIE_LCh);
    EXPECT_EQ(LCh.coordinates, translate__Lab_to_LCh(Lab.coordinates));
    EXPECT_EQ(LCh.illuminant, 1u);
    EXPECT_EQ(LCh.gloss, Lab.gloss);
    EXPECT_EQ(LCh.details, Lab.details);
    EXPECT_FALSE(LCh.name.has_value());

    const colour XYZ_A = colour__build(colour_CIE_XYZ, 3, 1, 40.0f, 35.0f, 10.0f);
    // Direct conversion is not limited to pair 1/1: the source and target pair are both 3/1, so
    // the result equals translate__XYZ_to_Lab under 3/1.
    const colour Lab_A = translate__colour_specification(XYZ_A, colour_CIE_Lab, 3, 1, 1, 5);
    EXPECT_EQ(Lab_A.coordinates, translate__XYZ_to_Lab(XYZ_A.coordinates, 3, 1));
}

// Another pair goes through a synthetic curve: the result is recorded under the requested pair,
// a grey stays grey, and a chromatic colour changes as a real surface would.
TEST_F(TranslateSpecification, AnotherPairGoesThroughASyntheticCurve) {
    const colour grey = colour__build(colour_CIE_Lab, 1, 1, 50.0f, 0.0f, 0.0f);
    const colour grey_A = translate__colour_specification(grey, colour_CIE_Lab, 3, 1, 1, 5);
    EXPECT_EQ(grey_A.illuminant, 3u);
    EXPECT_EQ(grey_A.observer, 1u);
    // An achromatic grey moves by less than one unit when it passes through the synthetic curve.
    EXPECT_LT(Lab_distance(grey_A.coordinates, {50.0f, 0.0f, 0.0f}), 1.0f);

    const colour red = colour__build(colour_CIE_Lab, 1, 1, 45.0f, 50.0f, 30.0f);
    const colour red_A = translate__colour_specification(red, colour_CIE_Lab, 3, 1, 1, 5);
    EXPECT_GT(Lab_distance(red_A.coordinates, red.coordinates), 2.0f);
    // Illuminant A is rich in long waves: a red surface looks lighter under it.
    EXPECT_GT(red_A.coordinates[0], 45.0f);
    // The curve itself, integrated under the colour's own pair, gives the colour back.
    const colour curve = translate__colour_specification(red, colour_reflectance, 3, 1, 1, 5);
    ASSERT_EQ(curve.kind, colour_reflectance);
    // Here the curve is integrated under pair 1/1, the red's own pair, not under the 3/1 that was
    // passed when the curve was made.
    const colour back = translate__colour_specification(curve, colour_CIE_Lab, 1, 1, 1, 5);
    EXPECT_LT(Lab_distance(back.coordinates, red.coordinates), 0.5f);
}

TEST_F(TranslateSpecification, AReflectanceBecomesMonitorRGB) {
    colour white = colour__build_curve(curve_source_designed, 31, 400, 10);
    // A value of 100 at each of the 31 points from 400 to 700 nm makes a flat, full reflector,
    // which should come out near the top of every device channel.
    white.curve.data.assign(31, 100.0f);
    const colour RGB = translate__colour_specification(white, colour_RGB_device, 1, 1, 1, 5);
    ASSERT_EQ(RGB.kind, colour_RGB_device);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(RGB.device[i], 250);
}

// The rows show where each refusal is reported. Normalised kinds on either side are refused at the
// top. So are an undefined source, kind 15 and an undefined target. A CMY device target fails
// inside to_device_tupple__from_reflectance_data, and a CMY device source fails inside
// to_colour_space.
TEST_F(TranslateSpecification, KindsWithoutARouteRaise) {
    const colour Lab = colour__build(colour_CIE_Lab, 1, 1, 50.0f, 20.0f, -30.0f);
    colour reflectance = colour__build_curve(curve_source_designed, 31, 400, 10);
    const colour RGB_norm = colour__build(colour_RGB_norm, 0, 0, 0.5f, 0.5f, 0.5f);
    const colour CMY_device = colour__build(colour_CMY_device, 0, 0, 10.0f, 20.0f, 30.0f);
    const colour undefined;
    struct row {
        const char* name;
        // Holds a reference to a colour declared above in this test; those colours outlive the
        // loop that reads the rows.
        const colour& source;
        std::int32_t target;
        const char* function;
        const char* message;
    };
    const char* translate = "translate__colour_specification";
    const row rows[] = {
        {"to RGB norm", Lab, colour_RGB_norm, translate, "normalised coordinates not supported"},
        {"to CMY norm", Lab, colour_CMY_norm, translate, "normalised coordinates not supported"},
        {"to CMYK norm", reflectance, colour_CMYK_norm, translate,
         "normalised coordinates not supported"},
        {"from RGB norm", RGB_norm, colour_CIE_Lab, translate,
         "normalised coordinates not supported"},
        {"from undefined", undefined, colour_CIE_Lab, translate, "invalid colour specification"},
        {"to kind 15", Lab, 15, translate, "invalid colour specification"},
        {"to undefined", Lab, colour_undefined, translate, "invalid colour specification"},
        {"to CMY device", reflectance, colour_CMY_device, "to_device_tupple__from_reflectance_data",
         "invalid colour specification"},
        {"from CMY device", CMY_device, colour_CIE_Lab, "to_colour_space",
         "invalid colour specification"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_raise([&] { translate__colour_specification(r.source, r.target, 1, 1, 1, 5); },
                     r.function, r.message);
    }
}

// Coordinates by kind number: every colour-space kind but xyz goes to XYZ and back.
TEST_F(TranslateSpecification, CoordinatesToAndFromXYZ) {
    const colour_coordinates XYZ{30.0f, 25.0f, 40.0f};
    // By the kind names these are XYZ, xyY, Lab, Luv, LCh and Hunter Lab. Each one must differ
    // from XYZ, except XYZ itself, and must come back within 2e-3.
    for (std::int32_t kind : {2, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(kind);
        const colour_coordinates there = translate__XYZ_to_any(XYZ, kind, 1, 2);
        if (kind != colour_CIE_XYZ) {
            EXPECT_NE(there, XYZ);
        }
        const colour_coordinates back = translate__any_to_XYZ(there, kind, 1, 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], XYZ[i], 2e-3);
    }
    // xyz goes only one way: its three values are chromaticities that sum to 1, and nothing
    // translates them back.
    const colour_coordinates xyz = translate__XYZ_to_any(XYZ, colour_CIE_xyz, 1, 2);
    EXPECT_NEAR(xyz[0] + xyz[1] + xyz[2], 1.0f, 1e-6);

    struct row {
        bool to_XYZ;
        std::int32_t kind;
        const char* text;
    };
    // The two failing directions: xyz and reflectance have no route to XYZ, and RGB device and
    // undefined have no route from XYZ. The first row of each direction checks that the warning
    // names the reporting function.
    for (const row& r :
         {row{true, colour_CIE_xyz, "[translate__any_to_XYZ]: 'no translation to XYZ'"},
          row{true, colour_reflectance, "'no translation to XYZ'"},
          row{false, colour_RGB_device, "[translate__XYZ_to_any]: 'no translation from XYZ'"},
          row{false, 0, "'no translation from XYZ'"}}) {
        SCOPED_TRACE(r.kind);
        // The result starts at ones, so reading zeros afterwards proves that the call itself
        // returned zeros.
        colour_coordinates result{1.0f, 1.0f, 1.0f};
        const std::string output = output_of([&] {
            result = r.to_XYZ ? translate__any_to_XYZ(XYZ, r.kind, 1, 2)
                              : translate__XYZ_to_any(XYZ, r.kind, 1, 2);
        });
        EXPECT_NE(output.find(r.text), std::string::npos) << output;
        EXPECT_EQ(result, (colour_coordinates{0.0f, 0.0f, 0.0f}));
    }
}

} // namespace
