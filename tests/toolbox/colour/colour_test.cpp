/*
 * Exercises the colour record: building each kind of colour, with device values rounded and
 * clamped, deep copies and disposal, names, equality by kind within a tolerance, the coordinate
 * getters, the kind and coordinate labels, and parsing measurement parameter text. The plain TEST
 * cases run without starting any services. The two ColourTranslatedCoordinates cases use the
 * colour_services fixture, which registers the framework module and starts its services and the
 * weights before each test, because translating another kind needs reference whites. Failures are
 * checked through expect_error, which takes the reporting function's name and the message.
 * Warnings are checked by capturing standard output and comparing the exact text.
 */
#include "tests/support/library_error.h"
#include "tests/toolbox/colour/colour_services_fixture.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/translate.h"

#include "tests/support/test_home.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using quaspect_test::expect_error;

// Builds a 16-point measured curve from 400 nm in 20 nm steps and fills it with 5 * i, so the
// values run 0, 5, ..., 75 and index 3 holds 15. Every optional part (source, details, gloss,
// extra, name) is also set, so that the copy and build-like tests can see each part carried over
// or dropped.
colour measured_colour() {
    colour c = colour__build_curve(curve_source_measured, 16, 400, 20);
    for (std::size_t i = 0; i < c.curve.data.size(); ++i)
        c.curve.data[i] = 5.0f * static_cast<float>(i);
    c.curve.source_number = 3600;
    c.curve.source_text = "SCI, UV 400";
    c.details.kind = details_measurement;
    c.details.aperture_name = "LAV";
    c.details.UV = 400;
    // Slot 5 of further is the slot that colour__parse_measurement_parameters fills from the
    // "CModel" keyword, as the ColourDetails test shows.
    c.details.further[5] = "CM-3600d";
    c.gloss = colour_gloss{2, 61.5f};
    c.QTX_extra = colour_QTX_extra{"=", "STD_NAME", "red", 1};
    c.name = "red";
    return c;
}

// Every kind from colour_CIE_XYZ through colour_Hunter_Lab keeps the three numbers as coordinates,
// along with the given illuminant and observer. The loop relies on those kind numbers being
// contiguous.
TEST(ColourBuild, ThreeNumbersMakeColourSpaceNormalisedAndDeviceColours) {
    for (std::int32_t kind = colour_CIE_XYZ; kind <= colour_Hunter_Lab; ++kind) {
        SCOPED_TRACE(kind);
        const colour c = colour__build(kind, 3, 2, 1.5f, -2.25f, 3.125f);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.coordinates, (colour_coordinates{1.5f, -2.25f, 3.125f}));
        EXPECT_EQ(c.illuminant, 3u);
        EXPECT_EQ(c.observer, 2u);
        // A freshly built colour carries no gloss, no QTX extra, no name and details of kind none.
        EXPECT_FALSE(c.gloss || c.QTX_extra || c.name);
        EXPECT_EQ(c.details.kind, details_none);
    }
    for (std::int32_t kind : {colour_RGB_norm, colour_CMY_norm}) {
        SCOPED_TRACE(kind);
        // Normalised kinds store the triple in the four-slot normalised array, and the unused
        // fourth slot is left at zero.
        const colour c = colour__build(kind, 3, 2, 0.25f, 0.5f, 1.0f);
        EXPECT_EQ(c.normalised, (std::array<float, 4>{0.25f, 0.5f, 1.0f, 0.0f}));
    }
    // Device values are rounded half up; values beyond the 16-bit field are held at its ends.
    const colour rgb = colour__build(colour_RGB_device, 0, 0, 12.4f, 12.5f, 254.6f);
    // Traced: 12.4 rounds to 12, 12.5 rounds up to 13, 254.6 rounds to 255, and the fourth slot
    // stays 0.
    EXPECT_EQ(rgb.device, (device_tupple{12, 13, 255, 0}));
    // Traced: -3.0 is held at 0, 70000 is held at 65535, and 0.49 rounds down to 0.
    const colour cmy = colour__build(colour_CMY_device, 0, 0, -3.0f, 70000.0f, 0.49f);
    EXPECT_EQ(cmy.device, (device_tupple{0, 65535, 0, 0}));

    // Three numbers cannot describe these kinds, so each is refused with "insufficient
    // description": undefined (0), reflectance (1), CMYK norm (11), CMYK device (14), and the
    // out-of-range kinds 15 and -1.
    for (std::int32_t kind : {0, 1, 11, 14, 15, -1}) {
        SCOPED_TRACE(kind);
        expect_error([&] { colour__build(kind, 1, 1, 0, 0, 0); }, "colour__build(3)",
                     "insufficient description");
    }
}

// The XYZ and LCh shorthands take the coordinates first, then the illuminant, then the observer.
TEST(ColourBuild, ShorthandsCurvesAndTheGlossAndDetailsOfAModel) {
    const colour XYZ = colour__build_XYZ({95.0f, 100.0f, 108.9f}, 1, 2);
    EXPECT_EQ(XYZ.kind, colour_CIE_XYZ);
    EXPECT_EQ(XYZ.coordinates, (colour_coordinates{95.0f, 100.0f, 108.9f}));
    EXPECT_EQ(XYZ.observer, 2u);
    const colour LCh = colour__build_LCh({50.0f, 20.0f, -1.5f}, 3, 1);
    EXPECT_EQ(LCh.kind, colour_CIE_LCh);
    EXPECT_EQ(LCh.illuminant, 3u);

    const colour model = measured_colour();
    // colour__build_like takes its kind, pair and numbers from the arguments. From the model it
    // copies the gloss and details but not the name or the QTX extra.
    const colour like = colour__build_like(colour_CIE_Lab, 1, 1, 50.0f, 1.0f, 2.0f, model);
    EXPECT_EQ(like.gloss, model.gloss);
    EXPECT_EQ(like.details, model.details);
    EXPECT_FALSE(like.name);
    EXPECT_FALSE(like.QTX_extra);

    // The default is set before building because a built curve takes its bandpass_corrected flag
    // from it, as the Curve initialisation test also shows.
    curve__set_bandpass_default(true);
    const colour curve = colour__build_curve(curve_source_designed, 31, 400, 10);
    EXPECT_EQ(curve.kind, colour_reflectance);
    EXPECT_EQ(curve.curve.data, std::vector<float>(31, 0.0f));
    EXPECT_TRUE(curve.curve.bandpass_corrected);
    // Source kind 5 lies beyond the valid curve sources 1 to 3. The error is reported by
    // init_spectral_data_source, which shows that colour__build_curve initialises its curve
    // through that function.
    expect_error([] { colour__build_curve(5, 31, 400, 10); }, "init_spectral_data_source",
                 "value out of range");
}

TEST(ColourBuild, CurveByPointsTakesTheGridFromTheSpecifications) {
    const auto path = quaspect_test::home() / "specify.crv";
    // The file lists a 16-point grid (400 nm, 20 nm steps) and a 31-point grid (400 nm, 10 nm
    // steps), and the zero entry ends it.
    quaspect_test::write_file(path, "16 400 20\r\n31 400 10\r\n0 0 0\r\n");
    curve__read_specifications(path.string());
    // Only the point count is passed; the first wavelength and step come from the 16-point entry.
    const colour c = colour__build_curve_by_points(curve_source_synthetic, 16);
    EXPECT_EQ(c.curve.first_wavelength, 400);
    EXPECT_EQ(c.curve.wavelength_step_size, 20);
    EXPECT_EQ(c.curve.points(), 16);
    // A bad kind is refused before the list is consulted: no specification is invented.
    expect_error([] { colour__build_curve_by_points(0, 17); }, "init_spectral_data_source",
                 "value out of range");
    // The list still has two entries. An unknown count such as 17 would otherwise have been
    // derived and inserted, as the CurveSpecifications tests show.
    EXPECT_EQ(curve__specifications().size(), 2u);
    // Ends the specification state read above, as the CurveSpecifications fixture does in its
    // TearDown.
    curve__stop();
}

TEST(ColourRecord, CopiesAreDeepAndDisposalLeavesAnUndefinedColour) {
    const colour original = measured_colour();
    colour copy = colour__copy(original);
    // Before any change, the copy equals the original with names compared case-sensitively.
    EXPECT_TRUE(colour__equal_named(copy, original, false));
    copy.curve.data[3] = 99.0f;
    copy.curve.source_text = "changed";
    copy.details.further[5] = "other";
    copy.QTX_extra->data = "blue";
    colour__set_name(copy, "blue");
    // Each part changed in the copy (curve values, source text, further details, extra data and
    // name) is checked unchanged in the original, which shows the copy shares no storage with it.
    EXPECT_EQ(original.curve.data[3], 15.0f);
    EXPECT_EQ(original.curve.source_text, "SCI, UV 400");
    EXPECT_EQ(original.details.further[5], "CM-3600d");
    EXPECT_EQ(original.QTX_extra->data, "red");
    EXPECT_EQ(colour__get_name(original), "red");

    // After disposal the record is back to an undefined colour: the curve data are empty, the
    // optional parts are cleared and the details are default.
    colour__dispose(copy);
    EXPECT_EQ(copy.kind, colour_undefined);
    EXPECT_TRUE(copy.curve.data.empty());
    EXPECT_FALSE(copy.gloss || copy.QTX_extra || copy.name);
    EXPECT_EQ(copy.details, colour_details{});
}

TEST(ColourRecord, NamesAreSetClearedAndCopied) {
    colour c = colour__build(colour_CIE_Lab, 1, 1, 50, 0, 0);
    EXPECT_FALSE(colour__is_named(c));
    EXPECT_EQ(colour__get_name(c), std::nullopt);
    colour__set_name(c, "Sample 1");
    EXPECT_TRUE(colour__is_named(c));
    EXPECT_EQ(colour__get_name(c), "Sample 1");
    // Passing std::nullopt clears the name, rather than storing an empty one.
    colour__set_name(c, std::nullopt);
    EXPECT_FALSE(colour__is_named(c));
    // colour__build_named returns a named copy and leaves its argument unnamed.
    const colour named = colour__build_named(c, "Sample 2");
    EXPECT_EQ(colour__get_name(named), "Sample 2");
    EXPECT_FALSE(colour__is_named(c));
}

// colour__equal compares kind, illuminant, observer, details and the values that belong to the
// kind, within a tolerance; gloss and name take no part. A change of 0.0004 counts as equal and
// one of 0.001 does not. Undefined and unknown kinds are never equal, not even to themselves.
TEST(ColourRecord, EqualityByKind) {
    const colour lab = colour__build(colour_CIE_Lab, 1, 1, 50.0f, 10.0f, -10.0f);
    colour keyboard = lab;
    keyboard.details.kind = details_keyboard;
    keyboard.details.keyboard_points = 3;
    // A default colour is given a kind and values by hand, because colour__build refuses the CMYK
    // kinds.
    colour cmyk;
    cmyk.kind = colour_CMYK_norm;
    cmyk.normalised = {0.1f, 0.2f, 0.3f, 0.4f};
    colour cmyk_device;
    cmyk_device.kind = colour_CMYK_device;
    cmyk_device.device = {1, 2, 3, 4};
    colour curve = colour__build_curve(curve_source_measured, 16, 400, 20);
    colour unknown;
    unknown.kind = 15;

    // Takes its colour by value, applies the change and returns the altered copy, so every case is
    // derived from a base colour that is left untouched.
    const auto changed = [](colour c, auto change) {
        change(c);
        return c;
    };
    const struct {
        const char* what;
        colour a, b;
        bool equal;
    } cases[] = {
        {"same Lab", lab, lab, true},
        {"within tolerance", lab, changed(lab, [](colour& c) { c.coordinates[2] += 0.0004f; }),
         true},
        {"beyond tolerance", lab, changed(lab, [](colour& c) { c.coordinates[0] += 0.001f; }),
         false},
        {"other illuminant", lab, changed(lab, [](colour& c) { c.illuminant = 3; }), false},
        {"other observer", lab, changed(lab, [](colour& c) { c.observer = 2; }), false},
        {"other kind", lab, changed(lab, [](colour& c) { c.kind = colour_CIE_Luv; }), false},
        {"other details", lab, keyboard, false},
        {"other keyboard points", keyboard,
         changed(keyboard, [](colour& c) { c.details.keyboard_points = 4; }), false},
        {"gloss and name take no part", lab,
         changed(lab,
                 [](colour& c) {
                     c.gloss = colour_gloss{1, 5.0f};
                     c.name = "x";
                 }),
         true},
        {"fourth normalised value", cmyk,
         changed(cmyk, [](colour& c) { c.normalised[3] += 0.001f; }), false},
        {"RGB norm ignores the fourth", changed(cmyk, [](colour& c) { c.kind = colour_RGB_norm; }),
         changed(cmyk,
                 [](colour& c) {
                     // RGB norm compares only three slots, so a 9.0 in the fourth slot makes no
                     // difference.
                     c.kind = colour_RGB_norm;
                     c.normalised[3] = 9.0f;
                 }),
         true},
        {"fourth device value", cmyk_device,
         changed(cmyk_device, [](colour& c) { c.device[3] = 5; }), false},
        {"RGB device ignores the fourth",
         changed(cmyk_device, [](colour& c) { c.kind = colour_RGB_device; }),
         changed(cmyk_device,
                 [](colour& c) {
                     // The same rule holds for device values: RGB device ignores the fourth slot.
                     c.kind = colour_RGB_device;
                     c.device[3] = 9;
                 }),
         true},
        {"curves", curve, curve, true},
        {"curve values", curve, changed(curve, [](colour& c) { c.curve.data[0] = 1.0f; }), false},
        {"undefined colours", colour{}, colour{}, false},
        {"unknown kinds", unknown, unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is checked in both orders to show that the comparison is symmetric.
        EXPECT_EQ(colour__equal(c.a, c.b), c.equal);
        EXPECT_EQ(colour__equal(c.b, c.a), c.equal);
    }
}

// colour__equal_named adds a name comparison to colour__equal. Two unnamed colours count as equal,
// a named and an unnamed colour are not, and letter case counts only when ignore_case is false.
// Equal names do not help when the colours differ, as L 50 against L 51 shows.
TEST(ColourRecord, NamedEqualityAlsoComparesTheNames) {
    const colour lab = colour__build(colour_CIE_Lab, 1, 1, 50.0f, 10.0f, -10.0f);
    const colour red = colour__build_named(lab, "Red");
    const struct {
        const char* what;
        colour a, b;
        bool ignore_case, equal;
    } cases[] = {
        {"both unnamed", lab, lab, false, true},
        {"same name", red, red, false, true},
        {"different names", red, colour__build_named(lab, "Blue"), true, false},
        {"letter case counted", red, colour__build_named(lab, "RED"), false, false},
        {"letter case ignored", red, colour__build_named(lab, "RED"), true, true},
        {"named and unnamed", red, lab, true, false},
        {"equal names, other colours", red,
         colour__build_named(colour__build(colour_CIE_Lab, 1, 1, 51, 10, -10), "Red"), false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(colour__equal_named(c.a, c.b, c.ignore_case), c.equal);
        EXPECT_EQ(colour__equal_named(c.b, c.a, c.ignore_case), c.equal);
    }
}

TEST(ColourCoordinates, GettersAnswerTheStoredTripleWhateverPairIsAsked) {
    // Recorded under illuminant A (3), asked for D65 (1) and the other observer.
    const colour lab = colour__build(colour_CIE_Lab, 3, 1, 61.5f, 12.25f, -4.0f);
    // The stored pair is 3/1 and the asked pair is 1/2, yet the stored numbers come back
    // unchanged: a getter whose kind matches the colour answers the stored triple without any
    // translation.
    EXPECT_EQ(colour__get_CIE_Lab_coordinate(lab, 1, 2, 1, 5),
              (colour_coordinates{61.5f, 12.25f, -4.0f}));
    const struct {
        std::int32_t kind;
        // The getters are wrapped in std::function so that lambdas of the same signature can share
        // one table.
        std::function<colour_coordinates(const colour&)> get;
        const char* name;
    } getters[] = {
        {colour_CIE_XYZ,
         [](const colour& c) { return colour__get_CIE_XYZ_coordinate(c, 1, 1, 1, 5); },
         "colour__get_CIE_XYZ_coordinate"},
        {colour_CIE_xyY,
         [](const colour& c) { return colour__get_CIE_xyY_coordinate(c, 1, 1, 1, 5); },
         "colour__get_CIE_xyY_coordinate"},
        {colour_CIE_Lab,
         [](const colour& c) { return colour__get_CIE_Lab_coordinate(c, 1, 1, 1, 5); },
         "colour__get_CIE_Lab_coordinate"},
        {colour_CIE_LCh,
         [](const colour& c) { return colour__get_CIE_LCh_coordinate(c, 1, 1, 1, 5); },
         "colour__get_CIE_LCh_coordinate"},
    };
    for (const auto& g : getters) {
        SCOPED_TRACE(g.name);
        // Even the pair 8/2, which the getters are never asked for, has its triple returned as
        // stored.
        EXPECT_EQ(g.get(colour__build(g.kind, 8, 2, 1.0f, 2.0f, 3.0f)),
                  (colour_coordinates{1.0f, 2.0f, 3.0f}));

        // An undefined colour yields zeros and prints a warning that names the getter, so standard
        // output is captured around the call.
        testing::internal::CaptureStdout();
        EXPECT_EQ(g.get(colour{}), (colour_coordinates{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("\n***** WARNING: [") + g.name + "]: 'Colour Undefined'.\n");
    }
}

TEST(ColourCoordinates, DeviceTrippleOfRGBDeviceAndUndefinedColours) {
    const colour rgb = colour__build(colour_RGB_device, 0, 0, 10, 20, 30);
    // A stored RGB device colour is returned as it is, whatever flags and pair are passed.
    EXPECT_EQ(colour__get_RGB_device_tripple(rgb, 1, 1, true, true, 1, 2),
              (std::array<std::uint16_t, 3>{10, 20, 30}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(colour__get_RGB_device_tripple(colour{}, 1, 1, false, false, 1, 2),
              (std::array<std::uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [colour__get_RGB_device_tripple]: 'Colour Undefined'.\n");
}

using ColourTranslatedCoordinates = colour_services;

// A colour of another kind is translated under the asked pair.
TEST_F(ColourTranslatedCoordinates, GettersTranslateOtherKinds) {
    const colour Lab = colour__build(colour_CIE_Lab, 1, 1, 50, 20, -30);
    // A Lab colour asked for XYZ under its own pair gives the same result as
    // translate__Lab_to_XYZ.
    const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(Lab, 1, 1, 1, 5);
    const colour_coordinates expected = translate__Lab_to_XYZ({50, 20, -30}, 1, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(XYZ[i], expected[i], 1e-4) << i;
    // The round trip through an XYZ colour returns the Lab triple within 1e-3.
    const colour_coordinates back =
        colour__get_CIE_Lab_coordinate(colour__build_XYZ(XYZ, 1, 1), 1, 1, 1, 5);
    EXPECT_NEAR(back[0], 50, 1e-3);
    EXPECT_NEAR(back[1], 20, 1e-3);
    EXPECT_NEAR(back[2], -30, 1e-3);
}

// Device RGB of a mid grey of the D65 white on the default sRGB monitor: 124 in each channel,
// whether or not it is first adapted (the monitor's white is D65 too).
TEST_F(ColourTranslatedCoordinates, DeviceTrippleTranslatesToTheMonitor) {
    // Starts the translation to device values, which this test needs on top of the fixture's
    // services; it is stopped again at the end of the test.
    framework__start_translation();
    const colour_coordinates white = weights__get_reference_white(1, 1);
    // The grey's XYZ is 0.2 of the D65 reference white, so its luminance is 20% of the white's.
    const colour grey =
        colour__build_XYZ({white[0] * 0.2f, white[1] * 0.2f, white[2] * 0.2f}, 1, 1);
    for (bool adapt : {false, true}) {
        SCOPED_TRACE(adapt);
        const auto RGB = colour__get_RGB_device_tripple(grey, 1, 1, adapt, false, 1, 5);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(RGB[i], 124, 1) << i;
    }
    framework__stop_translation();
}

// colour__kind_name indexes by kind from 0 to 14; any other kind, such as 15 or -1, gets "Unknown
// Colour".
TEST(ColourLabels, KindNamesAndCoordinateLabels) {
    const char* names[] = {"Colour Undefined", "Reflectance Data", "CIE XYZ",    "CIE xyz",
                           "CIE xyY",          "CIE Lab",          "CIE Luv",    "CIE LCh",
                           "Hunter Lab",       "RGB norm",         "CMY norm",   "CMYK norm",
                           "RGB device",       "CMY device",       "CMYK device"};
    for (std::int32_t kind = 0; kind < 15; ++kind)
        EXPECT_STREQ(colour__kind_name(kind), names[kind]) << kind;
    EXPECT_STREQ(colour__kind_name(15), "Unknown Colour");
    EXPECT_STREQ(colour__kind_name(-1), "Unknown Colour");

    // colour__coordinate_labels returns an optional array of three label strings.
    const auto lch = colour__coordinate_labels(colour_CIE_LCh);
    ASSERT_TRUE(lch);
    EXPECT_STREQ((*lch)[2], "Hue (Degrees)");
    const auto xyz = colour__coordinate_labels(colour_CIE_xyz);
    ASSERT_TRUE(xyz);
    EXPECT_STREQ((*xyz)[0], "lx");
    const auto device = colour__coordinate_labels(colour_RGB_device);
    ASSERT_TRUE(device);
    EXPECT_STREQ((*device)[1], "G (Device 0 .. 255)");
    // These kinds get no labels: undefined, reflectance, CMY norm, CMYK norm, CMY device, CMYK
    // device and 15. RGB device does get labels.
    for (std::int32_t kind : {0, 1, 10, 11, 13, 14, 15})
        EXPECT_FALSE(colour__coordinate_labels(kind)) << kind;
}

// In the text, the entries are split by semicolons, CR LF and tabs, and a keyword is joined to its
// value by "=" or ":", with the surrounding spaces trimmed. Traced: "Correlation time = 12:30:05"
// lands in slot 1 with its inner colons kept. The first "Correlation=On" wins over the later
// "Off". "Unknown" is skipped. "CManufacture=" gives an empty value. An absent keyword, such as
// slot 6, stays empty.
TEST(ColourDetails, ParameterTextFillsTheKeywordsItHolds) {
    const auto values = colour__parse_measurement_parameters(
        "Correlation time = 12:30:05; Correlation=On\r\nCModel: CM-3600d\tUnknown=1;"
        "CUV-Filter%=100;Correlation=Off;CManufacture=");
    EXPECT_EQ(values[0], "On");
    EXPECT_EQ(values[1], "12:30:05");
    EXPECT_EQ(values[5], "CM-3600d");
    EXPECT_EQ(values[10], "100");
    EXPECT_EQ(values[12], "");
    EXPECT_EQ(values[6], "");
    EXPECT_STREQ(measurement_parameter_keywords[10], "CUV-Filter%");
    // Empty text gives thirteen empty strings.
    EXPECT_EQ(colour__parse_measurement_parameters(""), (std::array<std::string, 13>{}));
}

} // namespace
