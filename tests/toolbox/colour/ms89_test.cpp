/*
 * Tests the M&S89 module: reading its binary tolerance file by version, writing it and reading it
 * back, the shipped file, per-illuminant tolerances, the Munsell value solver and ANLAB40
 * coordinates. Small helpers build big-endian tolerance files field by field, and the version
 * number decides which fields are present, so each layout can be checked on its own. Each read
 * case compares the settings it produced with the defaults plus the fields its version holds.
 * Tests that touch the module's stored tolerances call ms89__stop before and after, so they start
 * from and leave the module's initial state.
 */
#include "toolbox/colour/ms89.h"

#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// Big-endian words for hand-made tolerance files.
void put_u32(std::string& bytes, std::uint32_t value) {
    // Writes the most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(value >> shift));
}
void put_float(std::string& bytes, float value) {
    // memcpy takes the float's bit pattern without a pointer cast, so it is written as an ordinary
    // 32-bit word.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(bytes, bits);
}

// A tolerance file of the given version with the fields that version holds.
std::string tolerance_file(std::uint32_t magic, std::uint32_t version) {
    // Byte counts: 8 for magic and version, 16 for four floats, 1 zero byte, 16 more for version 4
    // and above, 1 option byte; version 5 adds 12 for three DE values, 4 for the name length and 5
    // for "Site" with its terminator; version 6 adds 4. So version 4 is 42 bytes, version 5 is 63
    // and version 6 is 67.
    std::string bytes;
    put_u32(bytes, magic);
    put_u32(bytes, version);
    for (float value : {2.0f, 1.0f, 1.3f, 1.3f})
        put_float(bytes, value);
    bytes.push_back(0);
    if (version > 3)
        for (std::uint32_t word : {1u, 0u, 0u, 0u})
            put_u32(bytes, word);
    bytes.push_back(7); // option
    if (version > 4) {
        for (float DE : {2.0f, 2.5f, 3.0f})
            put_float(bytes, DE);
        put_u32(bytes, 5);
        // The length 5 counts the terminating zero byte, and the append copies it too.
        bytes.append("Site\0", 5);
    }
    if (version > 5)
        put_u32(bytes, 43);
    return bytes;
}

std::string write(const std::string& name, const std::string& bytes) {
    const auto path = quaspect_test::home() / name;
    quaspect_test::write_file(path, bytes);
    return path.string();
}

// The Newhall-Nickerson-Judd polynomial, the relation the Munsell value is solved from.
double luminance_of_value(double V) {
    return 1.2219 * V - 0.23111 * V * V + 0.23951 * std::pow(V, 3) - 0.021009 * std::pow(V, 4) +
           0.0008404 * std::pow(V, 5);
}

TEST(MS89, TheToleranceFileIsReadByVersion) {
    struct row {
        const char* name;
        std::string bytes;
        bool read;
        ms89_file_settings expected;
    };
    // The expectations build on each other: version 4 adds only the option, version 5 adds DE and
    // the display name, version 6 adds the default illuminant.
    const ms89_file_settings defaults;
    ms89_file_settings version_4 = defaults;
    version_4.option = 7;
    ms89_file_settings version_5 = version_4;
    version_5.DE = {2.0f, 2.5f, 3.0f};
    version_5.display_name = "Site";
    ms89_file_settings version_6 = version_5;
    version_6.default_illuminant = 43;
    std::string unknown_default = tolerance_file(ms89_magic, 6);
    // The last byte is the low byte of the big-endian default illuminant, so 43 becomes 44 and the
    // file is otherwise unchanged.
    unknown_default[unknown_default.size() - 1] = 44; // not an M&S illuminant: not taken
    // In the truncated case, 60 bytes of the 67-byte version 6 file end two bytes into the name,
    // which starts at byte 58.
    const row rows[] = {
        {"version 4", tolerance_file(ms89_magic, 4), true, version_4},
        {"version 5", tolerance_file(ms89_magic, 5), true, version_5},
        {"version 6", tolerance_file(ms89_magic, 6), true, version_6},
        {"unknown default", unknown_default, true, version_5},
        {"other magic", tolerance_file(561077, 6), false, defaults},
        // Ends inside the name: nothing of the file is taken.
        {"truncated", tolerance_file(ms89_magic, 6).substr(0, 60), false, defaults},
        {"empty", "", false, defaults},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ms89_file_settings settings;
        // The reader's messages are captured and discarded so that they do not mix with the test
        // output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ms89__read_tolerance_file(write("ms89_tolerences", r.bytes), settings), r.read);
        testing::internal::GetCapturedStdout();
        // The failing cases expect the defaults in every field, so a rejected file leaves nothing
        // partly read.
        EXPECT_EQ(settings.DE, r.expected.DE);
        EXPECT_EQ(settings.display_name, r.expected.display_name);
        EXPECT_EQ(settings.default_illuminant, r.expected.default_illuminant);
        EXPECT_EQ(settings.option, r.expected.option);
    }
}

// The writer produces what the reader takes, and the shipped file holds the built-in values.
TEST(MS89, WrittenAndShippedFilesReadBack) {
    ms89_file_settings written;
    written.DE = {0.8f, 1.1f, 1.4f};
    written.display_name = "Approval";
    written.default_illuminant = 42;
    written.option = 3;
    const std::string path = (quaspect_test::home() / "written").string();
    ASSERT_TRUE(ms89__write_tolerance_file(path, written));
    ms89_file_settings read;
    ASSERT_TRUE(ms89__read_tolerance_file(path, read));
    EXPECT_EQ(read.DE, written.DE);
    EXPECT_EQ(read.display_name, "Approval");
    EXPECT_EQ(read.default_illuminant, 42u);
    EXPECT_EQ(read.option, 3);

    ms89_file_settings shipped;
    // DE is cleared first so that matching values can only have come from the shipped file.
    shipped.DE = {};
    ASSERT_TRUE(ms89__read_tolerance_file(QUASPECT_RESOURCE_DIR
                                          "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/"
                                          "ColTools.res/ms89.res/ms89_tolerences",
                                          shipped));
    EXPECT_EQ(shipped.DE, (std::array<float, 3>{1.2f, 1.5f, 1.5f}));
    EXPECT_EQ(shipped.display_name, "M&S89");
    EXPECT_EQ(shipped.default_illuminant, 41u);
}

TEST(MS89, TolerancesFollowTheirDE) {
    // Clears the stored tolerances so that the checks below see only what this test sets.
    ms89__stop();
    ms89__set_tolerance(42, 1.5f);
    const ms89_tolerances t = ms89__get_tolerances(42);
    EXPECT_FLOAT_EQ(t.DE, 1.5f);
    // With DE 1.5 the derived values here are 1.5 / 2 = 0.75 for DH and 1.5 * 2 / 3 = 1.0 for DC
    // and DL.
    EXPECT_FLOAT_EQ(t.DH, 0.75f);
    EXPECT_FLOAT_EQ(t.DC, 1.0f);
    EXPECT_FLOAT_EQ(t.DL, 1.0f);

    // A code that is not an M&S illuminant warns and stands for the first one (41).
    testing::internal::CaptureStdout();
    ms89__set_tolerance(1, 0.9f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[ms89__get_order_from_illuminant]: 'non MS illuminant'"),
              std::string::npos);
    EXPECT_FLOAT_EQ(ms89__get_tolerances(41).DE, 0.9f);
    // Setting illuminant 1 landed on 41 only; the value stored for 42 is untouched.
    EXPECT_FLOAT_EQ(ms89__get_tolerances(42).DE, 1.5f);

    // An M&S code stands for itself; a code that is not one is replaced by the default illuminant.
    EXPECT_EQ(ms89__illuminant_for(43), 43u);
    EXPECT_EQ(ms89__illuminant_for(1), ms89__get_default_illuminant());
    EXPECT_FALSE(ms89__is_enabled());
    ms89__stop();
}

// Munsell value 5 is a luminance factor of 19.77 (ASTM D1535); the solver inverts the polynomial
// to its stopping step, and answers 0 for luminance factors at or below zero without looping.
TEST(MS89, MunsellValueInvertsThePolynomial) {
    EXPECT_NEAR(ms89__munsell_value(19.77), 5.0, 1e-3);
    // Each value goes forward through the polynomial and must come back through the solver within
    // 1e-4.
    for (double V : {0.5, 1.0, 3.0, 6.5, 9.0, 10.0}) {
        SCOPED_TRACE(V);
        EXPECT_NEAR(ms89__munsell_value(luminance_of_value(V)), V, 1e-4);
    }
    // Zero, negative and NaN luminance factors all give exactly 0.
    EXPECT_EQ(ms89__munsell_value(0.0), 0.0);
    EXPECT_EQ(ms89__munsell_value(-5.0), 0.0);
    EXPECT_EQ(ms89__munsell_value(std::nan("")), 0.0);
}

// ANLAB40 hue lies in [0, 360) in the quadrant of (a, b); a neutral colour keeps a = 0.0001.
TEST(MS89, ANLAB40CoordinatesAndHueQuadrants) {
    const colour_coordinates white{95.047f, 100.0f, 108.883f};
    // Each tristimulus value is 20 % of the white, so the three Munsell values are equal and a and
    // b would be zero; L is 9.2 times the value at 20.
    const ANLAB40_coordinates grey =
        ms89__ANLAB40({white[0] * 0.2f, white[1] * 0.2f, white[2] * 0.2f}, white);
    EXPECT_NEAR(grey.L, 9.2 * ms89__munsell_value(20.0), 1e-4);
    EXPECT_FLOAT_EQ(grey.a, 0.0001f);
    EXPECT_NEAR(grey.b, 0.0f, 1e-5);
    EXPECT_NEAR(grey.C, 0.0001f, 1e-5);

    // The four colours cover the four hue quadrants: X against Y sets the sign of a and Y against
    // Z the sign of b, each taken as a percentage of the white (for the first, 42.1 > 30 > 18.4
    // gives a > 0 and b > 0).
    for (const colour_coordinates& XYZ :
         {colour_coordinates{40.0f, 30.0f, 20.0f}, colour_coordinates{20.0f, 30.0f, 20.0f},
          colour_coordinates{20.0f, 30.0f, 50.0f}, colour_coordinates{40.0f, 30.0f, 50.0f}}) {
        SCOPED_TRACE(testing::Message() << XYZ[0] << " " << XYZ[2]);
        const ANLAB40_coordinates c = ms89__ANLAB40(XYZ, white);
        // Each tristimulus value is scaled to a percentage of the white's before the Munsell value
        // is solved.
        const double VX = ms89__munsell_value(XYZ[0] * 100.0 / white[0]);
        const double VY = ms89__munsell_value(XYZ[1] * 100.0 / white[1]);
        const double VZ = ms89__munsell_value(XYZ[2] * 100.0 / white[2]);
        EXPECT_NEAR(c.a, 40.0 * (VX - VY), 1e-4);
        EXPECT_NEAR(c.b, 16.0 * (VY - VZ), 1e-4);
        EXPECT_NEAR(c.C, std::hypot(c.a, c.b), 1e-4);
        // atan2 gives degrees in (-180, 180]; adding 360 to negative results moves them into [0,
        // 360).
        double h = std::atan2(c.b, c.a) * 180.0 / std::numbers::pi;
        if (h < 0.0)
            h += 360.0;
        EXPECT_NEAR(c.h, h, 1e-3);
    }
}

} // namespace
