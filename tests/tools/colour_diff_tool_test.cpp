// The QC report: each batch against the standard by the formula asked for, the same numbers as
// the component's own differences, words that follow the signs, and the a*b* chart.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"
#include "tools/quaspect/photo_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quaspect_test::run_tool;
using quaspect_test::tool_run;

// The sample colour file, found through the source folder given at build time; every test here
// only reads it.
const std::string sample_qtx = std::string(QUASPECT_SOURCE_DIR) + "/samples/colours.qtx";

// Prepends --json so the tool prints one JSON document; a nonzero exit records a failure with the
// tool's error output and returns an empty json value instead of parsing the output.
nlohmann::json json_of(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const tool_run run = run_tool(all);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
}

bool has_word(const std::string& text, const std::string& word) {
    return text.find(word) != std::string::npos;
}

TEST(ColourDiffTool, EveryBatchAgainstTheStandardInEveryFormula) {
    // An empty component runs the single-pair diff with no extra option, its default; a null
    // component skips the comparison for formulas that diff has no option for.
    const struct {
        std::vector<std::string> formula;
        const char* name;
        const char* component; // the diff option that gives the same numbers, or none
    } formulas[] = {
        {{}, "CIE Lab", ""},
        {{"--cmc"}, "CMC 2:1", "--cmc"},
        {{"--formula", "cmc 1:1"}, "CMC 1:1", nullptr},
        {{"--formula", "CIELuv"}, "CIE Luv", nullptr},
    };
    for (const auto& f : formulas) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> arguments = {"colours", "diff", sample_qtx};
        arguments.insert(arguments.end(), f.formula.begin(), f.formula.end());
        const nlohmann::json report = json_of(arguments);
        EXPECT_EQ(report["formula"], f.name);
        EXPECT_EQ(report["standard"], "Navy");
        // An ASSERT here leaves the whole test, so a wrong batch count also stops the remaining
        // formulas; it keeps the indexes 0 and 1 below in range.
        ASSERT_EQ(report["batches"].size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const nlohmann::json& batch = report["batches"][i];
            SCOPED_TRACE(batch["name"].get<std::string>());
            const std::string words = batch["description"];
            const double dL = batch["dL"], dC = batch["dC"];
            // Each word must appear exactly when its sign calls for it: with dL 0 neither Lighter
            // nor Darker may appear, and with dL 1.2 and dC -0.5 only Lighter and Less Chroma may.
            EXPECT_EQ(has_word(words, "Lighter"), dL > 0) << words;
            EXPECT_EQ(has_word(words, "Darker"), dL < 0) << words;
            EXPECT_EQ(has_word(words, "More Chroma"), dC > 0) << words;
            EXPECT_EQ(has_word(words, "Less Chroma"), dC < 0) << words;
            if (!f.component)
                continue;
            // The component's difference of the same two colours.
            std::vector<std::string> pair = {
                "diff",     "--standard-colour", sample_qtx,           "--batch-colour",
                sample_qtx, "--batch-index",     std::to_string(i + 1)};
            if (*f.component)
                pair.push_back(f.component);
            const nlohmann::json component = json_of(pair);
            // All six differences must agree within 1e-4 for these formulas.
            for (const char* key : {"dL", "da", "db", "dC", "dH", "dE"})
                EXPECT_NEAR(batch[key].get<double>(), component[key].get<double>(), 1e-4) << key;
        }
    }
    // The default Lab report again, with its first batch's description compared whole, which fixes
    // the words, their order and the comma separators.
    const nlohmann::json lab = json_of({"colours", "diff", sample_qtx});
    EXPECT_EQ(lab["batches"][0]["description"], "Lighter, Less Chroma, Bluer(Greener)");
    // Another pair: the same file seen under D50 and the 10 degree observer.
    const nlohmann::json D50 =
        json_of({"colours", "diff", sample_qtx, "--illuminant", "2", "--observer", "2"});
    // The report echoes the illuminant it was given, and a changed dE for the same first batch
    // shows the options reach the calculation.
    EXPECT_EQ(D50["illuminant"], 2);
    EXPECT_NE(D50["batches"][0]["dE"], lab["batches"][0]["dE"]);
}

TEST(ColourDiffTool, TheChartIsDrawnAndBadRequestsWriteNothing) {
    const fs::path work = quaspect_test::home() / "work";
    fs::create_directories(work);
    const nlohmann::json report =
        json_of({"colours", "diff", sample_qtx, "--plot", (work / "qc.png").string()});
    EXPECT_EQ(report["plot"], (work / "qc.png").string());
    photo_image chart;
    std::string error;
    // The chart must decode as an image of the fixed 900 by 560 size.
    ASSERT_TRUE(photo_file__read((work / "qc.png").string(), chart, error)) << error;
    EXPECT_EQ(chart.generic.width, 900u);
    EXPECT_EQ(chart.generic.height, 560u);
    ASSERT_EQ(
        run_tool({"colours", "diff", sample_qtx, "--plot", (work / "qc.svg").string()}).status, 0);
    EXPECT_NE(quaspect_test::read_file(work / "qc.svg").find("<svg"), std::string::npos);

    // One colour alone has no batch.
    ASSERT_EQ(run_tool({"colours", "write", sample_qtx, (work / "all.dat").string()}).status, 0);
    const std::string dat = quaspect_test::read_file(work / "all.dat");
    quaspect_test::write_file(work / "one.dat", dat.substr(0, dat.size() / 3));
    // Names in the work folder before the bad requests, compared after all of them so that no
    // chart, x.gif or partial file appears.
    const auto before = quaspect_test::folder_names(work);
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {{(work / "one.dat").string(), "--plot", (work / "x.png").string()}, 1, "no batch"},
        {{sample_qtx, "--formula", "cie94"}, 2, "'cie94' is none of"},
        {{sample_qtx, "--cmc", "--formula", "luv"}, 2, "excludes"},
        {{sample_qtx, "--plot", (work / "x.gif").string()}, 2, ".svg or .png"},
        {{(work / "none.qtx").string()}, 1, "no such file"},
    };
    // Status 1 is for input that is missing or holds no batch, status 2 for refused options; each
    // case must print nothing on standard output and the expected phrase on the error stream.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> arguments = {"colours", "diff"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const tool_run run = run_tool(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(quaspect_test::folder_names(work), before);
}

} // namespace
