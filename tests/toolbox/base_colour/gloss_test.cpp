/*
 * Tests the gloss ladder, gloss determination, interpolation and the preferred geometry file. The
 * fixture starts the colour environment over an installation that holds only readme templates, so
 * the gloss location begins without a ladder. Reading a missing ladder must write and load a
 * default ten-step table. Determination must pick a geometry and interpolate a gloss value from
 * the Y difference of two XYZ measurements. Damaged ladders must warn and stay unloaded without
 * touching the user's file. SetUp runs COM, the registry value and register_module before the
 * environment start; TearDown releases the ladder before stopping the environment.
 */
#include "toolbox/base_colour/gloss.h"

#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "tests/support/test_home.h"
#include "toolbox/environment/environment.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using quaspect_test::read_file;
using quaspect_test::write_file;

// The environment as the library start sets it up, over an installation without resources, so
// the gloss-determination location starts empty.
class Gloss : public testing::Test {
protected:
    void SetUp() override {
        // Paired with CoUninitialize in TearDown, so each test gets its own COM initialisation.
        CoInitialize(nullptr);
        const auto templates =
            quaspect_test::home() / "installation" / "Corvantix Quaspect XYZ to RGB";
        // Creates one readme per template kind, so each kind's folder exists under the
        // installation.
        for (const char* kind : {"Quaspect_WinUser", "Quaspect_Global", "Quaspect_Terminal"})
            write_file(templates / kind / "readme.txt", kind);
        // The common directory value points at the test installation; it is set before the
        // environment starts.
        ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                      (quaspect_test::home() / "installation").string()),
                  S_OK);
        ASSERT_EQ(register_module(LOCATIONS_PATH), S_OK);
        // The start's output is captured and thrown away so it does not reach the test log.
        testing::internal::CaptureStdout();
        sys_clr_env__start();
        testing::internal::GetCapturedStdout();
        // The ladder path is asked for only after the start, from the gloss determination
        // location.
        ladder_path_ = sys_clr_env__file(location_gloss_determination, gloss_ladder_file_name);
    }
    void TearDown() override {
        // The ladder is released while the environment is still running.
        gloss__release_ladder();
        sys_clr_env__stop();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Reads the ladder; answers what was written to standard output.
    static std::string read_ladder() {
        testing::internal::CaptureStdout();
        gloss__read_ladder();
        return testing::internal::GetCapturedStdout();
    }

    // Two measurements of one sample whose luminance factors differ by DY.
    static gloss_result determine(float DY, bool swap = false) {
        // Both measurements use illuminant 1 and observer 2 and differ only in Y.
        const colour a = colour__build_XYZ({40.0f, 42.0f, 45.0f}, 1, 2);
        const colour b = colour__build_XYZ({40.0f, 42.0f + DY, 45.0f}, 1, 2);
        // Prefilled with a value of -1 so that a determination which never sets the result cannot
        // pass as a match.
        gloss_result result{true, 0, -1.0f};
        EXPECT_TRUE(swap ? gloss__determine(b, a, result, 0, 0)
                         : gloss__determine(a, b, result, 0, 0));
        return result;
    }

    std::string ladder_path_;
};

TEST_F(Gloss, AMissingLadderIsWrittenWithTheDefaultStepsAndLoaded) {
    // Writing the default ladder for a missing file is silent.
    const std::string output = read_ladder();
    EXPECT_EQ(output, "");
    ASSERT_TRUE(gloss__ladder_loaded());
    EXPECT_EQ(gloss__ladder_steps(), 10u);

    const std::string text = read_file(ladder_path_);
    // The default file carries its comment block and the table of DY against the 20, 60 and 85
    // degree readings, starting with the rows 0.00 and 0.41.
    EXPECT_NE(text.find("\n// Variaton in Delta Y between apperture plates is insignificant.\n"),
              std::string::npos);
    EXPECT_NE(text.find("// Original Data taken from:\n// ===========================\n// "
                        "file_version    : R1.0.0000\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n\n10 // measured steps\n\n\n// ======     =============Gloss"
                        "=============\n//   DY       20 deg.     60 deg.     85 deg.\n// "
                        "======     =======     =======     =======\n    0.00        0.00 "
                        "       0.00        0.00\n    0.41        0.30        4.40       "
                        "10.10\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  100.00      100.00      100.00      100.00\n\n\n// Last updated: "
                        "September 30, 2000\n// Auto Created: "),
              std::string::npos);
    // The file must end with a creation stamp of the form day, three-letter month, year and time,
    // followed by a single newline.
    EXPECT_TRUE(
        std::regex_search(text, std::regex("// Auto Created: [1-3]?[0-9] [A-Z][a-z]{2} [0-9]{4}, "
                                           "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n$")))
        << text;
    // Lines end with a bare newline only.
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // The file is read back as written: a second start leaves it alone.
    gloss__release_ladder();
    EXPECT_FALSE(gloss__ladder_loaded());
    read_ladder();
    EXPECT_TRUE(gloss__ladder_loaded());
    // A second read leaves the file alone: even the creation stamp is unchanged, so nothing was
    // written again.
    EXPECT_EQ(read_file(ladder_path_), text);
}

TEST_F(Gloss, DeterminationPicksTheGeometryByThe60DegreeReading) {
    read_ladder();
    ASSERT_TRUE(gloss__ladder_loaded());
    struct row {
        float DY;
        gloss_result expected;
    };
    // DY 4.78 lies 0.02 of 0.05 between the rows 4.76 and 4.81.
    const std::vector<row> rows{
        {0.41f, {true, 85, 10.10f}},
        {3.26f, {true, 60, 48.50f}},
        {4.78f, {true, 20, 32.30f + (43.50f - 32.30f) * 0.4f}},
        {0.0f, {false, 60, 0.0f}},
        // Between the 0.41 and 1.17 rows the 60 degree reading passes 10 at DY 1.055.
        {1.1f, {true, 60, 4.40f + (11.0f - 4.40f) * (0.69f / 0.76f)}},
        {0.9f, {true, 85, 10.10f + (27.0f - 10.10f) * (0.49f / 0.76f)}},
    };
    // Each row is checked in both measurement orders, so the sign of DY does not matter. At DY 0.9
    // the 60 degree reading is 4.40 + 6.60 × 0.49 / 0.76 ≈ 8.66, below 10, so the 85 degree
    // reading is used; at 1.1 it is ≈ 10.39, so 60 degrees is used. DY 0 gives an invalid result
    // at 60 degrees.
    for (const row& r : rows)
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << "DY " << r.DY << (swap ? " swapped" : ""));
            const gloss_result result = determine(r.DY, swap);
            EXPECT_EQ(result.valid, r.expected.valid);
            EXPECT_EQ(result.geometry, r.expected.geometry);
            // The Y values are single precision: DY carries an error of a few 1e-6.
            EXPECT_NEAR(result.value, r.expected.value, 2e-3);
        }
}

TEST_F(Gloss, ADamagedLadderStaysUnloadedWithAWarningAndDeterminesNothing) {
    struct row {
        const char* what;
        std::string content;
        bool loaded;
        const char* warning;
    };
    // Both comment styles are skipped between numbers, even inside a row, and a huge count fails
    // at its first missing row.
    const std::vector<row> rows{
        {"one step", "1 // steps\n0 0 0 0\n", false, "gloss ladder needs at least two steps"},
        {"no count", "// nothing but a comment\n", false, "gloss ladder needs at least two steps"},
        {"a short last row", "3\n0 0 0 0\n1 1 1 1\n2 2 2\n", false,
         "gloss ladder row 3 of 3 is incomplete"},
        // A count far beyond the file ends at the first missing row, not in an allocation.
        {"a huge count", "4000000000\n0 0 0 0\n", false,
         "gloss ladder row 2 of 4000000000 is incomplete"},
        {"comments between the numbers", "2 /* steps */ 0 0 // none\n 0 0\n5 10 /*x*/ 50 90\n",
         true, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file(ladder_path_, r.content);
        const std::string output = read_ladder();
        EXPECT_EQ(gloss__ladder_loaded(), r.loaded);
        if (r.warning != nullptr) {
            EXPECT_NE(output.find(std::string("***** WARNING: [gloss__read_ladder]: '") +
                                  r.warning + "' [" + ladder_path_ + "]."),
                      std::string::npos)
                << output;
            // Prefilled as a valid 20 degree result: a failed determination must reset it to
            // invalid, 60 degrees and 0.
            gloss_result result{true, 20, 5.0f};
            EXPECT_FALSE(gloss__determine(colour__build_XYZ({1, 2, 3}, 1, 2),
                                          colour__build_XYZ({1, 5, 3}, 1, 2), result, 0, 0));
            EXPECT_EQ(result, (gloss_result{false, 60, 0.0f}));
        } else {
            // A ladder that loads gives no output and keeps exactly the two steps it declares.
            EXPECT_EQ(output, "");
            EXPECT_EQ(gloss__ladder_steps(), 2u);
        }
        // The user's file is never replaced by the default.
        EXPECT_EQ(read_file(ladder_path_), r.content);
    }
}

TEST_F(Gloss, InterpolationFollowsTheTableAndExtrapolatesAlongItsEnds) {
    const std::vector<float> x{1.0f, 2.0f, 4.0f, 8.0f};
    const std::vector<float> y{10.0f, 20.0f, 30.0f, 70.0f};
    struct row {
        float x;
        std::uint32_t n;
        float expected;
    };
    // 3 lies halfway between x 2 and 4, so 25. Beyond the ends the end segments go on: at 0, 10 −
    // 10 = 0; at 10, 70 + 2 × 10 = 90. With n 0 the answer is 0. With n 1 the line runs from the
    // origin through (1, 10), so 30. With n 2 only the first segment is used, so −1 gives −10.
    const std::vector<row>
        rows{
            {3.0f, 4, 25.0f}, {2.0f, 4, 20.0f},   {8.0f, 4, 70.0f},
            {6.0f, 4, 50.0f}, {0.0f, 4, 0.0f},    {10.0f, 4, 90.0f},
            {5.0f, 0, 0.0f},  {3.0f, 1, 30.0f}, // one point: the line through the origin
            {3.0f, 2, 30.0f}, {-1.0f, 2, -10.0f},
        };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "x " << r.x << " n " << r.n);
        EXPECT_NEAR(gloss__interpolate(r.x, x, y, r.n), r.expected, 1e-4);
    }
    // Two rows of one DY give no slope (no division by zero): the nearer row's reading holds.
    const std::vector<float> flat{2.0f, 2.0f};
    // Above the repeated DY the second row's reading holds, and below it the first row's.
    EXPECT_EQ(gloss__interpolate(3.0f, flat, y, 2), 20.0f);
    EXPECT_EQ(gloss__interpolate(1.0f, flat, y, 2), 10.0f);
}

TEST_F(Gloss, PreferredGeometryComesFromItsFile) {
    const std::string path =
        sys_clr_env__file(location_gloss_determination, gloss_preferred_geometry_file_name);
    struct row {
        const char* content; // nullptr: no file
        gloss_result expected;
    };
    // Without a file, or with a number that is not one of the geometries, 60 degrees is used;
    // comment lines around the number are skipped.
    const std::vector<row> rows{
        {nullptr, {true, 60, 40.0f}},
        {"85\n", {true, 85, 90.0f}},
        {"// the geometry\n20 // degrees\n", {true, 20, 12.0f}},
        {"45", {true, 60, 40.0f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.content == nullptr ? "no file" : r.content);
        // Removing the file first keeps one row's file from carrying over into the next row.
        std::filesystem::remove(path);
        if (r.content != nullptr)
            write_file(path, r.content);
        gloss_result result;
        EXPECT_TRUE(gloss__preferred_geometry(12.0f, 40.0f, 90.0f, result));
        EXPECT_EQ(result, r.expected);
    }
    // A reading of 0 is no usable reading.
    write_file(path, "85");
    gloss_result result;
    // The call still succeeds and keeps the preferred 85 degrees, but marks the result invalid
    // with value 0.
    EXPECT_TRUE(gloss__preferred_geometry(12.0f, 40.0f, 0.0f, result));
    EXPECT_EQ(result, (gloss_result{false, 85, 0.0f}));
}

} // namespace
