/*
 * Tests to_reflectance_data, which turns a colour into one of kind colour_reflectance. Reflectance
 * colours come back as they are, and colour-space kinds are synthesised under the colour's own
 * illuminant and observer. Device RGB is translated by the Framework under the requested pair, and
 * other kinds raise errors with named messages. All tests run on the synthetic_started fixture,
 * and the synthesised curves carry method 18 as their source.
 */
#include "toolbox/synthetic/to_reflectance_data.h"

#include "toolbox/colour/colour.h"

#include "synthetic_fixture.h"

#include <gtest/gtest.h>

namespace {

class reflectance : public synthetic_started {};

// Normalised RGB gets its own message. Every other kind not handled, including the plain numbers
// 15 and -1, gets the generic one. Each of the two narrower entry points refuses the family the
// other one handles.
TEST_F(reflectance, UnsupportedKindsAreRefusedByName) {
    const struct {
        std::int32_t kind;
        const char* message;
    } cases[] = {
        {colour_RGB_norm, "normalised device spaces not sulpported"},
        {colour_undefined, "invalid colour specification"},
        {colour_CMY_norm, "invalid colour specification"},
        {colour_CMYK_norm, "invalid colour specification"},
        {colour_CMY_device, "invalid colour specification"},
        {colour_CMYK_device, "invalid colour specification"},
        {15, "invalid colour specification"},
        {-1, "invalid colour specification"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        colour input;
        input.kind = c.kind;
        expect_error([&] { to_reflectance_data(input, 1, 1); }, "to_reflectance_data", c.message);
    }
    colour device;
    device.kind = colour_RGB_device;
    expect_error([&] { to_reflectance_data_from_colour_space(device); },
                 "to_reflectance_data_from_colour_space", "invalid colour specification");
    const colour Lab = colour__build(colour_CIE_Lab, 1, 1, 50, 10, 10);
    expect_error([&] { to_reflectance_data_from_device_tupple(Lab, 1, 1); },
                 "to_reflectance_data_from_device_tupple", "invalid colour specification");
}

// The copy keeps the name and the whole curve, source text included, although the pair asked for
// is 3/1.
TEST_F(reflectance, AReflectanceColourIsCopied) {
    colour measured;
    measured.kind = colour_reflectance;
    measured.curve = visible_curve();
    measured.curve.data[3] = 12.5f;
    measured.curve.source_text = "designer";
    measured.name = "Sample";
    const colour copy = to_reflectance_data(measured, 3, 1);
    EXPECT_TRUE(colour__equal_named(copy, measured, false));
    EXPECT_EQ(copy.curve, measured.curve);
}

TEST_F(reflectance, EveryColourSpaceKindComesBackUnderItsOwnPair) {
    // An orange under A/2, asked for under D65/10: the colour's own pair is the one that counts.
    const colour_coordinates XYZ = {38.0f, 30.0f, 6.0f};
    const test_pair own = A_2;
    const std::uint32_t il = own.illuminant, ob = own.observer;
    // Coordinates of every kind are derived from the same XYZ under the colour's own pair A/2.
    const colour_coordinates xyz = translate__XYZ_to_xyz(XYZ, il, ob);
    const struct {
        std::int32_t kind;
        colour_coordinates coordinates;
        colour_coordinates expected; // the XYZ the curve must have
    } cases[] = {
        {colour_CIE_XYZ, XYZ, XYZ},
        // xyz holds no luminance: the colour is taken at Y = 55.
        {colour_CIE_xyz, xyz, translate__xyz_to_XYZ(xyz)},
        {colour_CIE_xyY, translate__XYZ_to_xyY(XYZ, il, ob), XYZ},
        {colour_CIE_Lab, translate__XYZ_to_Lab(XYZ, il, ob), XYZ},
        {colour_CIE_Luv, translate__XYZ_to_Luv(XYZ, il, ob), XYZ},
        {colour_CIE_LCh, translate__XYZ_to_LCh(XYZ, il, ob), XYZ},
        {colour_Hunter_Lab, translate__XYZ_to_Hunter_Lab(XYZ, il, ob), XYZ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << colour__kind_name(c.kind));
        const colour input =
            colour__build(c.kind, il, ob, c.coordinates[0], c.coordinates[1], c.coordinates[2]);
        // The pair asked for is D65/10, yet the checks below integrate under A/2. Each result must
        // be a 35-point, bandpass-corrected synthetic curve from method 18 within CIELab 0.01.
        const colour result = to_reflectance_data(input, D65_10.illuminant, D65_10.observer);
        ASSERT_EQ(result.kind, colour_reflectance);
        EXPECT_EQ(result.curve.points(), 35);
        EXPECT_EQ(result.curve.source_kind, curve_source_synthetic);
        EXPECT_EQ(result.curve.source_number, 18u);
        EXPECT_TRUE(result.curve.bandpass_corrected);
        EXPECT_LT(delta_E(tristimulus__integrate(result.curve, il, ob), c.expected, own), 0.01f);
    }
}

// The device colour is built with pair 0/0, and the Framework translates its RGB under the
// requested pair 1/2. The curve must reproduce that XYZ; delta_E uses D65_10, which is the same
// pair 1/2.
TEST_F(reflectance, ADeviceColourBecomesTheCurveOfItsDeviceXYZUnderTheRequestedPair) {
    const colour device = colour__build(colour_RGB_device, 0, 0, 200, 120, 40);
    const __XYZ_coordinate XYZ = framework__translate_RGB_record({200, 120, 40, 0}, 1, 2);
    const colour result = to_reflectance_data(device, 1, 2);
    ASSERT_EQ(result.kind, colour_reflectance);
    EXPECT_LT(delta_E(tristimulus__integrate(result.curve, 1, 2), {XYZ.X, XYZ.Y, XYZ.Z}, D65_10),
              0.01f);
}

} // namespace
