/*
 * Tests the conversion of colours between the CIE spaces, from reflectance curves, and to device
 * RGB through the Framework's translation, together with the named errors for kinds and targets
 * that have no route. The tests check that coordinate colours keep their own illuminant and
 * observer whatever pair is named, that reflectance is integrated under the named pair, and that
 * device output is the Framework's translation of the colour's XYZ. Error cases capture standard
 * output and look for the function name and message the library prints before throwing. The device
 * tests use a fixture that also starts the Framework's translation, and they switch the
 * Framework's printer on and back off.
 */
#include "toolbox/colour/to_colour_space.h"
#include "toolbox/colour/to_device_tupple.h"
#include "toolbox/colour/translate.h"

#include "colour_services_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The seven CIE kinds that are converted between each other in every pairing.
constexpr std::int32_t spaces[] = {colour_CIE_XYZ, colour_CIE_xyz, colour_CIE_xyY,   colour_CIE_Lab,
                                   colour_CIE_Luv, colour_CIE_LCh, colour_Hunter_Lab};

colour reflectance(float value) {
    // A designed curve of 31 samples from 400 in steps of 10, so it ends at 700, with every sample
    // then set to the one value.
    colour c = colour__build_curve(curve_source_designed, 31, 400, 10);
    for (float& v : c.curve.data)
        v = value;
    return c;
}

// Runs `call`, expecting the library error `message` raised under `function`.
template <class Call>
void expect_error(Call&& call, const std::string& function, const std::string& message) {
    // The library prints "[function]: 'message'" to standard output when it raises, so the output
    // is captured and searched for that exact form.
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(), E_tanagrin_error);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[" + function + "]: '" + message + "'"), std::string::npos) << output;
}

class to_colour_space_test : public colour_services {};

TEST_F(to_colour_space_test, EveryPairOfSpacesKeepsTheSourcesIlluminantAndObserver) {
    // A colour under A/10 converted while D65/2 is named: every result is still A/10, and every
    // route through the spaces lands where the direct conversion from XYZ lands.
    const colour_coordinates XYZ{30.0f, 25.0f, 12.0f};
    // Built under illuminant 3 and observer 2, while every conversion below names 1 and 1.
    const colour source_XYZ = colour__build_XYZ(XYZ, 3, 2);
    for (std::int32_t via : spaces) {
        const colour middle = to_colour_space(source_XYZ, via, 1, 1);
        ASSERT_EQ(middle.kind, via);
        for (std::int32_t target : spaces) {
            SCOPED_TRACE(testing::Message() << "via " << via << " to " << target);
            const colour result = to_colour_space(middle, target, 1, 1);
            EXPECT_EQ(result.kind, target);
            EXPECT_EQ(result.illuminant, 3u);
            EXPECT_EQ(result.observer, 2u);
            // Converting to the space a colour already has gives back its coordinates exactly.
            if (via == target) {
                EXPECT_EQ(result.coordinates, middle.coordinates);
                continue;
            }
            // xyz keeps no luminance: from it, the colour is the one of the same chromaticity
            // at Y = 55.
            const colour_coordinates origin =
                via == colour_CIE_xyz
                    ? colour_coordinates{XYZ[0] * 55.0f / XYZ[1], 55.0f, XYZ[2] * 55.0f / XYZ[1]}
                    : XYZ;
            const colour expected = to_colour_space(colour__build_XYZ(origin, 3, 2), target, 1, 1);
            // The tolerance is 2e-5 relative to the coordinate, and never smaller than 2e-5
            // absolute.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(result.coordinates[i], expected.coordinates[i],
                            2e-5 * std::max(1.0f, std::fabs(expected.coordinates[i])))
                    << "coordinate " << i;
        }
    }
    // Lab to LCh is direct: exactly the element conversion of the stored values.
    const colour Lab = colour__build(colour_CIE_Lab, 3, 1, 50.0f, 20.0f, -30.0f);
    EXPECT_EQ(to_colour_space(Lab, colour_CIE_LCh, 1, 1).coordinates,
              translate__Lab_to_LCh(Lab.coordinates));
    // The reference white is that of the colour's own pair, 3 and 1, not the named 1 and 1.
    EXPECT_EQ(to_colour_space(Lab, colour_CIE_XYZ, 1, 1).coordinates,
              translate__Lab_to_XYZ(Lab.coordinates, weights__get_reference_white(3, 1)));
}

TEST_F(to_colour_space_test, ReflectanceIsIntegratedUnderTheNamedPair) {
    const colour grey = reflectance(50.0f);
    for (const auto& [illuminant, observer] : {std::pair{1u, 1u}, {3u, 2u}}) {
        SCOPED_TRACE(testing::Message() << "pair " << illuminant << "/" << observer);
        const colour Lab = to_colour_space(grey, colour_CIE_Lab, illuminant, observer);
        EXPECT_EQ(Lab.kind, colour_CIE_Lab);
        EXPECT_EQ(Lab.illuminant, illuminant);
        EXPECT_EQ(Lab.observer, observer);
        // A flat 50 % reflector: L* = 116 * 0.5^(1/3) - 16, neutral.
        EXPECT_NEAR(Lab.coordinates[0], 116.0 * std::cbrt(0.5) - 16.0, 2e-3);
        EXPECT_NEAR(Lab.coordinates[1], 0.0, 0.05);
        EXPECT_NEAR(Lab.coordinates[2], 0.0, 0.05);
        const colour XYZ = to_colour_space(grey, colour_CIE_XYZ, illuminant, observer);
        // The flat 50 % reflector gives Y = 50 under either pair.
        EXPECT_NEAR(XYZ.coordinates[1], 50.0, 1e-4);
    }
}

TEST_F(to_colour_space_test, UnsupportedKindsAndTargetsAreNamedErrors) {
    // None of these source kinds has a conversion, so each fails in to_colour_space itself.
    for (std::int32_t kind : {0, 10, 11, 13, 14, 99}) {
        SCOPED_TRACE(testing::Message() << "source kind " << kind);
        colour c;
        c.kind = kind;
        expect_error([&] { to_colour_space(c, colour_CIE_Lab, 1, 1); }, "to_colour_space",
                     "invalid colour specification");
    }
    // Normalised RGB is refused both as a source of CIE conversion and as a source of device
    // conversion.
    colour norm = colour__build(colour_RGB_norm, 1, 1, 0.5f, 0.5f, 0.5f);
    expect_error([&] { to_colour_space(norm, colour_CIE_Lab, 1, 1); }, "to_colour_space",
                 "normalised device spaces not supported");
    expect_error([&] { to_device_tupple(norm, colour_RGB_device, 1, 1, 1, 5); }, "to_device_tupple",
                 "normalised device spaces not supported");

    const colour Lab = colour__build(colour_CIE_Lab, 1, 1, 50.0f, 0.0f, 0.0f);
    // Failures on the target are named by the function for the source's space, here Lab.
    for (std::int32_t target : {0, 1, 9, 12}) {
        SCOPED_TRACE(testing::Message() << "target " << target);
        expect_error([&] { to_colour_space(Lab, target, 1, 1); }, "to_colour_space__from_CIE_Lab",
                     "invalid colour specification");
    }
    expect_error(
        [&] { to_colour_space(colour__build(colour_CIE_xyz, 1, 1, .3f, .3f, .4f), 12, 1, 1); },
        "to_colour_space__from_CIE_lxyz", "invalid colour specification");
    expect_error([&] { to_colour_space(reflectance(50.0f), 1, 1, 1); },
                 "to_colour_space__from_reflectance_data", "invalid colour specification");
    expect_error([&] { to_device_tupple(Lab, 13, 1, 1, 1, 5); }, "to_device_tupple__from_CIE_Lab",
                 "invalid colour specification");
    // A CMY device colour cannot be turned into an RGB device colour.
    colour cmy = colour__build(colour_CMY_device, 1, 1, 10, 20, 30);
    expect_error([&] { to_device_tupple(cmy, colour_RGB_device, 1, 1, 1, 5); }, "to_device_tupple",
                 "invalid colour specification");
}

// The translation is started after the base setup, which brings up the Framework services it works
// with.
class device_route : public colour_services {
protected:
    void SetUp() override {
        colour_services::SetUp();
        framework__start_translation();
    }
};

TEST_F(device_route, DeviceColoursGoThroughTheFrameworksTranslation) {
    // The monitor's white is device white, and back.
    const colour white = colour__build(colour_RGB_device, 0, 0, 255, 255, 255);
    // The device white has no pair of its own (0 and 0) and the result takes the named illuminant
    // 1.
    const colour XYZ = to_colour_space(white, colour_CIE_XYZ, 1, 1);
    EXPECT_EQ(XYZ.illuminant, 1u);
    EXPECT_NEAR(XYZ.coordinates[1], 100.0, 0.5);
    const colour Lab = to_colour_space(white, colour_CIE_Lab, 1, 1);
    EXPECT_NEAR(Lab.coordinates[0], 100.0, 0.3);

    // The named pair 7 and 7 makes no difference: the XYZ colour already carries pair 1 and 1, and
    // its white translates back to 255 in every channel.
    const colour back = to_device_tupple(XYZ, colour_RGB_device, 7, 7, 1, 5);
    EXPECT_EQ(back.kind, colour_RGB_device);
    EXPECT_EQ(back.device[0], 255);
    EXPECT_EQ(back.device[1], 255);
    EXPECT_EQ(back.device[2], 255);
    // A device colour asked for in its own device space keeps its device values.
    EXPECT_EQ(to_device_tupple(white, colour_RGB_device, 1, 1, 1, 5).device, white.device);

    // Every source route ends in the translation of its XYZ under the colour's own pair, with
    // the device arguments unchanged; the printer's gamut marking shows that they arrive.
    const colour green = colour__build_XYZ({35.76f, 71.52f, 11.92f}, 1, 1);
    for (const bool printer : {false, true}) {
        framework__set_printer(printer);
        for (std::int32_t via : spaces) {
            for (const int mode : {2, 5}) {
                SCOPED_TRACE(testing::Message() << "printer " << printer << ", via " << via
                                                << ", gamut mode " << mode);
                const colour source = to_colour_space(green, via, 1, 1);
                // The named pair 3 and 2 leaves green's own pair 1 and 1 in place, so this is
                // green's XYZ reached through the route under test.
                const colour_coordinates source_XYZ =
                    to_colour_space(source, colour_CIE_XYZ, 3, 2).coordinates;
                // The fifth argument of to_device_tupple reaches the translation as its flag (1 as
                // true) and the sixth as its mode, both unchanged.
                const __RGB_coordinate expected = framework__translate_XYZ(
                    {source_XYZ[0], source_XYZ[1], source_XYZ[2]}, 1, 1, true, mode);
                const colour device = to_device_tupple(source, colour_RGB_device, 3, 2, 1, mode);
                EXPECT_EQ(device.device[0], expected.R);
                EXPECT_EQ(device.device[1], expected.G);
                EXPECT_EQ(device.device[2], expected.B);
            }
        }
    }
    // The marking is real: green is outside the printer's gamut and mode 2 blackens it.
    const colour marked = to_device_tupple(green, colour_RGB_device, 1, 1, 1, 2);
    const colour clipped = to_device_tupple(green, colour_RGB_device, 1, 1, 1, 5);
    // Under the printer, mode 2 gives 0 in the green channel while mode 5 keeps it above zero.
    EXPECT_EQ(marked.device[1], 0);
    EXPECT_GT(clipped.device[1], 0);
    // The printer is switched off again so later tests translate for the monitor.
    framework__set_printer(false);

    // A reflectance colour is integrated and translated under the named pair.
    const colour grey = reflectance(18.0f);
    const colour_coordinates grey_XYZ = to_colour_space(grey, colour_CIE_XYZ, 1, 1).coordinates;
    const __RGB_coordinate grey_RGB =
        framework__translate_XYZ({grey_XYZ[0], grey_XYZ[1], grey_XYZ[2]}, 1, 1, false, 5);
    // The fifth argument 0 arrives as false, matching the translation computed just above.
    const colour grey_device = to_device_tupple(grey, colour_RGB_device, 1, 1, 0, 5);
    EXPECT_EQ(grey_device.device[1], grey_RGB.G);
    // An 18 % grey lands between 100 and 130 in the green channel.
    EXPECT_GT(grey_RGB.G, 100);
    EXPECT_LT(grey_RGB.G, 130);
}

} // namespace
