// The tool as scripts and people meet it: the built executable run in a fresh home, its
// standard output, standard error and exit status examined.

#include "tests/support/test_home.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct tool_run {
    int status = -1;
    std::string out, err;
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// Runs the tool with its own home; standard input is empty, as in a pipe.
tool_run run_tool(const fs::path& home, const std::vector<std::string>& arguments) {
    fs::path out = home, err = home;
    out += ".out";
    err += ".err";
    std::string command = quoted(QUASPECT_TOOL) + " --home " + quoted(home.string());
    for (const std::string& argument : arguments) {
        command += ' ';
        command += quoted(argument);
    }
    command += " </dev/null >";
    command += quoted(out.string());
    command += " 2>";
    command += quoted(err.string());
    const int raw = std::system(command.c_str());
    tool_run result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = quaspect_test::read_file(out);
    result.err = quaspect_test::read_file(err);
    return result;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool has_banner(const std::string& text) {
    return text.find("Tintara ToolBox") != std::string::npos ||
           text.find("*****") != std::string::npos;
}

// A small RGB display profile made by LittleCMS: sRGB.
void write_srgb_profile(const fs::path& path) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
}

class ToolTest : public testing::Test {
protected:
    fs::path root = quaspect_test::home();
    fs::path sample = root / "sample.lch";
    int homes = 0;

    fs::path fresh_home() { return root / ("home" + std::to_string(++homes)); }
    tool_run run(const std::vector<std::string>& arguments) {
        return run_tool(fresh_home(), arguments);
    }
    void SetUp() override {
        const tool_run made = run({"sample", sample.string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
};

// Every command, with --json and without: success, results alone on standard output (one JSON
// document with --json), no banner there, nothing but messages on standard error.
TEST_F(ToolTest, EveryCommandKeepsStandardOutputForResults) {
    const fs::path png = root / "render.png", plot = root / "curve.svg";
    const std::string qtx = std::string(QUASPECT_SOURCE_DIR) + "/samples/colours.qtx";
    const std::vector<std::vector<std::string>> commands = {
        {"about"},
        {"register"},
        {"unregister"},
        {"lab", "41.24", "21.26", "1.93"},
        {"lch", "41.24", "21.26", "1.93", "--illuminant", "2", "--observer", "2"},
        {"curve", "38", "30", "6"},
        {"curve", "38", "30", "6", "--plot", plot.string()},
        {"diff", "30", "25", "20", "28", "26", "15", "--cmc"},
        {"tile", "5", "20", "5", "--mark"},
        {"background", "n7"},
        {"background", "user"},
        {"set-background", "20", "21", "22"},
        {"calibration"},
        {"sample", (root / "other.lch").string()},
        {"info", sample.string()},
        {"render", sample.string(), "10", "12", "20", "--output", png.string()},
        {"device", "monitor"},
        {"device", "printer"},
        {"device", "monitor", "--srgb", "--calibrated"},
        {"lab", "--srgb", "#336699"},
        {"render", sample.string(), "--colours", qtx, "--output-dir", (root / "palette").string(),
         "--sheet", (root / "sheet.png").string()},
        {"colours", "diff", qtx, "--plot", (root / "qc.svg").string()},
        {"principal", sample.string(), "--at", "400,500"},
    };
    for (const auto& command : commands) {
        for (const bool json : {true, false}) {
            std::vector<std::string> arguments = command;
            if (json)
                arguments.insert(arguments.begin(), "--json");
            SCOPED_TRACE(testing::PrintToString(arguments));
            const tool_run result = run(arguments);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_FALSE(has_banner(result.out)) << result.out;
            EXPECT_FALSE(result.out.empty());
            if (json) {
                // Accepted only when the whole output is one document.
                EXPECT_TRUE(nlohmann::json::accept(result.out)) << result.out;
            }
        }
    }
}

// Failures: the status says whether the work failed (1) or the usage was wrong (2); nothing
// reaches standard output, and standard error ends with one line of the tool naming what failed.
TEST_F(ToolTest, FailuresExitNonZeroWithOneLineNamingWhatFailed) {
    const fs::path damaged = root / "damaged.icc";
    quaspect_test::write_file(damaged, "acspnot a profile at all");
    struct failure {
        std::vector<std::string> arguments;
        int status;
        std::string names; // in the tool's line
    };
    const std::vector<failure> failures = {
        {{"lab", "1", "1", "1", "--illuminant", "999"}, 1, "XYZ to Lab failed"},
        {{"curve", "1", "1", "1", "--illuminant", "999"}, 1, "no curve for this colour"},
        {{"info", (root / "missing.lch").string()}, 1, "missing.lch"},
        {{"render", (root / "missing.lch").string(), "1", "1", "1", "--output",
          (root / "x.png").string()},
         1,
         "missing.lch"},
        {{"set-background", "--curve", (root / "missing.txt").string()}, 1, "missing.txt"},
        {{"device", "monitor", "--icc", damaged.string()}, 1, "damaged.icc refused"},
        {{"device", "monitor", "--icc", (root / "none.icc").string()}, 1, "none.icc"},
        {{"no-such-command"}, 2, "no-such-command"},
        {{}, 2, "subcommand"},
        {{"lab", "1", "1"}, 2, "Z is required"},
        {{"lab", "one", "1", "1"}, 2, "X"},
        {{"background", "purple"}, 2, "purple"},
        {{"curve", "1", "1", "1", "--plot", (root / "curve.txt").string()}, 2, ".svg or .png"},
        {{"device", "screen"}, 2, "screen"},
        {{"device", "monitor", "--srgb", "--icc", damaged.string()}, 2, "excludes"},
        {{"--verbose", "--quiet", "about"}, 2, "excludes"},
    };
    for (const failure& f : failures) {
        for (const bool json : {true, false}) {
            std::vector<std::string> arguments = f.arguments;
            if (json)
                arguments.insert(arguments.begin(), "--json");
            SCOPED_TRACE(testing::PrintToString(arguments));
            const tool_run result = run(arguments);
            EXPECT_EQ(result.status, f.status) << result.err;
            EXPECT_EQ(result.out, "");
            const std::vector<std::string> lines = lines_of(result.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("quaspect: ", 0), 0u) << result.err;
            EXPECT_NE(lines.back().find(f.names), std::string::npos) << result.err;
            int tool_lines = 0;
            for (const std::string& line : lines)
                tool_lines += line.rfind("quaspect: ", 0) == 0 ? 1 : 0;
            EXPECT_EQ(tool_lines, 1) << result.err;
        }
    }
}

// The banner goes to standard error, and only when asked for; --quiet leaves the results.
TEST_F(ToolTest, BannerOnlyWithVerboseAndOnStandardError) {
    const tool_run plain = run({"curve", "38", "30", "6"});
    const tool_run verbose = run({"--verbose", "curve", "38", "30", "6"});
    const tool_run quiet = run({"--quiet", "curve", "38", "30", "6"});
    EXPECT_FALSE(has_banner(plain.err));
    EXPECT_TRUE(has_banner(verbose.err)) << verbose.err;
    EXPECT_FALSE(has_banner(verbose.out));
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(plain.out, verbose.out);
    EXPECT_EQ(plain.out, quiet.out);
}

// Every IRIS type is written (in the run-length form), and type names show without the padding
// that aligns them in the type table.
TEST_F(ToolTest, ConvertWritesEveryIrisTypeAndShowsTrimmedTypeNames) {
    const fs::path generic = root / "sample.gen";
    ASSERT_EQ(run({"convert", sample.string(), generic.string()}).status, 0);
    for (const char* type : {"24", "25", "26"}) {
        SCOPED_TRACE(type);
        const fs::path iris = root / (std::string("sample") + type + ".rgb");
        const tool_run converted =
            run({"convert", generic.string(), iris.string(), "--type", type});
        ASSERT_EQ(converted.status, 0) << converted.err;
        const std::string expected_name = std::string(type) == "24"   ? "(IRIS RGB)"
                                          : std::string(type) == "25" ? "(IRIS RGB (bitmap))"
                                                                      : "(IRIS RGB (RLE))";
        EXPECT_EQ(converted.out, generic.string() +
                                     " (Corvantix QUASPECT Generic RGB (Full Colour)) -> " +
                                     iris.string() + " " + expected_name + "\n");
        const tool_run detected = run({"--json", "detect", iris.string()});
        EXPECT_EQ(nlohmann::json::parse(detected.out)["name"], "IRIS RGB (RLE)");
    }
}

// The chart of a curve in both formats: the format the name asks for and the chart's size.
TEST_F(ToolTest, CurvePlotWritesPngAndSvg) {
    const fs::path png = root / "curve.png", svg = root / "curve.SVG";
    ASSERT_EQ(run({"curve", "38", "30", "6", "--plot", png.string()}).status, 0);
    ASSERT_EQ(run({"curve", "38", "30", "6", "--plot", svg.string()}).status, 0);

    const std::string png_bytes = quaspect_test::read_file(png);
    ASSERT_GT(png_bytes.size(), 24u);
    EXPECT_EQ(png_bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png_bytes.substr(12, 4), "IHDR");
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(png_bytes[at + i]);
        return v;
    };
    EXPECT_EQ(be32(16), 900u);
    EXPECT_EQ(be32(20), 560u);
    // A chart with text and a curve, not an empty canvas.
    EXPECT_GT(png_bytes.size(), 10000u);

    const std::string svg_text = quaspect_test::read_file(svg);
    EXPECT_EQ(svg_text.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg_text.find("<svg"), std::string::npos);
    EXPECT_NE(svg_text.find("width=\"900"), std::string::npos);
    EXPECT_NE(svg_text.find("height=\"560"), std::string::npos);
    EXPECT_NE(svg_text.find("<path"), std::string::npos);

    // No temporary file is left beside the charts.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(root))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u + static_cast<std::size_t>(2 * homes)); // sample, two charts, .out/.err
}

// The monitor set to an ICC profile is what the Framework then uses; a damaged profile is
// refused and leaves the description as it was; --calibrated stamps the time.
TEST_F(ToolTest, DeviceProfileIsCheckedBeforeItReplacesTheDescription) {
    const fs::path home = fresh_home();
    const fs::path profile = root / "display.icc";
    write_srgb_profile(profile);
    const tool_run set = run_tool(home, {"--json", "device", "monitor", "--icc", profile.string()});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto shown = nlohmann::json::parse(set.out);
    EXPECT_EQ(shown["model"], "icc");
    EXPECT_EQ(shown["profile"], profile.string());
    // The sRGB red primary (D65, Y = 21.26) through the profile: full red.
    const auto red =
        nlohmann::json::parse(run_tool(home, {"--json", "tile", "41.24", "21.26", "1.93"}).out);
    EXPECT_GE(red["R"].get<int>(), 254);
    EXPECT_LE(red["G"].get<int>(), 1);
    EXPECT_LE(red["B"].get<int>(), 1);

    const fs::path description = home / "CorvantixQUASPECT" / "Framework" / "monitor.txt";
    const std::string before = quaspect_test::read_file(description);
    const fs::path damaged = root / "damaged.icc";
    std::string bytes = quaspect_test::read_file(profile);
    quaspect_test::write_file(damaged, bytes.substr(0, bytes.size() / 2)); // cut in half
    EXPECT_EQ(run_tool(home, {"device", "monitor", "--icc", damaged.string()}).status, 1);
    EXPECT_EQ(quaspect_test::read_file(description), before);

    const tool_run stamped = run_tool(home, {"--json", "device", "monitor", "--calibrated"});
    ASSERT_EQ(stamped.status, 0) << stamped.err;
    const auto time = nlohmann::json::parse(stamped.out)["calibration_time"].get<std::int64_t>();
    EXPECT_NEAR(static_cast<double>(time), static_cast<double>(std::time(nullptr)), 60.0);
    const auto calibration = nlohmann::json::parse(run_tool(home, {"--json", "calibration"}).out);
    EXPECT_EQ(calibration["time"].get<std::int64_t>(), time);
}

} // namespace
