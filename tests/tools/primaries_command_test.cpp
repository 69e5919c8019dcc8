// quaspect primaries: the primaries database a new user's home starts with, and the starting
// curve "Using Database" chooses for a colour.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using quaspect_test::run_tool;

TEST(PrimariesCommand, AFreshHomeAnswersWithTheShippedCurves) {
    const auto listed = run_tool({"--json", "primaries"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const nlohmann::json answer = nlohmann::json::parse(listed.out);
    EXPECT_EQ(answer.at("size"), 1406);
    EXPECT_EQ(answer.at("method"), "Using Database");
    const std::filesystem::path directory = answer.at("directory").get<std::string>();
    EXPECT_EQ(directory.filename(), "Primaries.res");
    EXPECT_EQ(quaspect_test::folder_names(directory),
              (std::vector<std::string>{"CIE_Colour_Evaluation_Samples.col.installed",
                                        "Master_Database.col", "Master_Database.lock",
                                        "Measured_Reflectances.col.installed",
                                        "Munsell_Matt.col.installed", "README.txt"}));

    const auto plain = run_tool({"primaries"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.rfind("1406 colours in the primaries database ", 0), 0u) << plain.out;
}

// "curve" tells the database curve it started from and whether the curve keeps the reflectance
// limits; only a colour that no surface has leaves them, with a warning.
TEST(PrimariesCommand, CurveTellsItsStartAndWhetherItKeepsTheLimits) {
    const struct {
        std::vector<std::string> colour;
        const char* start;
        bool within_limits;
    } cases[] = {
        {{"38", "30", "6"}, "ColorChecker orange", true},
        {{"19.0", "20", "21.8"}, "flat", true},
        // Green without any red or blue.
        {{"0", "50", "0"}, "Munsell 2.5G 6/12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<std::string> arguments = {"--json", "curve"};
        arguments.insert(arguments.end(), c.colour.begin(), c.colour.end());
        const auto run = run_tool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json answer = nlohmann::json::parse(run.out);
        EXPECT_EQ(answer.at("method"), "Using Database");
        EXPECT_EQ(answer.at("start"), c.start);
        EXPECT_EQ(answer.at("within_limits"), c.within_limits);
        EXPECT_EQ(run.err.find("outside the object-colour solid") != std::string::npos,
                  !c.within_limits)
            << run.err;
    }
    const auto plain = run_tool({"curve", "38", "30", "6"});
    EXPECT_NE(plain.out.find("started from ColorChecker orange; within the reflectance limits"),
              std::string::npos)
        << plain.out;
}

TEST(PrimariesCommand, NearestNamesTheStartingCurve) {
    const struct {
        std::vector<std::string> colour;
        const char* name;
    } cases[] = {
        // An orange: the chart's orange patch.
        {{"38", "30", "6"}, "ColorChecker orange"},
        // Near the D65 white at Y 20: a neutral grey is nearer than any measured colour.
        {{"19.0", "20", "21.8"}, "flat"},
        // The same grey under A and the 10 degree observer is bluish; the options are taken.
        {{"19.0", "20", "21.8", "--illuminant", "3", "--observer", "2"}, "Munsell 5PB 5/12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--json", "primaries", "nearest"};
        arguments.insert(arguments.end(), c.colour.begin(), c.colour.end());
        const auto run = run_tool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json answer = nlohmann::json::parse(run.out);
        EXPECT_EQ(answer.at("name"), c.name);
        EXPECT_GT(answer.at("dE").get<double>(), 0.0);
        EXPECT_LT(answer.at("dE").get<double>(), 40.0);
    }

    const struct {
        std::vector<std::string> arguments;
        int status;
    } failures[] = {
        {{"primaries", "nearest", "1", "1", "nan"}, 2},
        {{"primaries", "nearest", "1", "1"}, 2},
        {{"primaries", "nearest", "1", "1", "1", "--illuminant", "999"}, 1},
        {{"primaries", "farthest"}, 2},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(testing::PrintToString(f.arguments));
        const auto run = run_tool(f.arguments);
        EXPECT_EQ(run.status, f.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("quaspect: "), std::string::npos) << run.err;
    }
}

} // namespace
