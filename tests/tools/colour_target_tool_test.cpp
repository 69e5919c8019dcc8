// A colour given as CIELab, CIE LCh, sRGB or a colour of a colour file reaches the component as
// the same CIE XYZ as the X Y Z route; a colour that cannot be found ends with one line.

#include "tests/support/test_home.h"
#include "tests/tools/colour_formulas.h"
#include "tests/tools/tool_process.h"
#include "tools/quaspect/photo_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quaspect_test::run_tool;
using quaspect_test::tool_run;
using quaspect_test::XYZ_of_Lab;
using quaspect_test::XYZ_of_sRGB;

// The sample colour file, read both as a colour source and as the reference for expected values.
const std::string sample_qtx = std::string(QUASPECT_SOURCE_DIR) + "/samples/colours.qtx";

// Formats each of X, Y and Z with six decimals, so 95.047 becomes 95.047000; the rendering check
// allows one rounding step for this precision.
std::vector<std::string> as_arguments(const std::array<double, 3>& XYZ) {
    std::vector<std::string> out;
    for (double v : XYZ) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", v);
        out.push_back(text);
    }
    return out;
}

// Takes the first list by value and returns it with the second appended, so calls nest to build a
// command line.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Prepends --json; a nonzero exit records a failure with the error output and returns an empty
// json value instead of parsing.
nlohmann::json json_of(const std::vector<std::string>& arguments) {
    const tool_run run = run_tool(joined({"--json"}, arguments));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
}

// The largest difference of any byte of two renderings' RGB and of their transparency masks.
int largest_pixel_difference(const fs::path& a, const fs::path& b) {
    photo_image first, second;
    std::string error;
    EXPECT_TRUE(photo_file__read(a.string(), first, error)) << error;
    EXPECT_TRUE(photo_file__read(b.string(), second, error)) << error;
    // Returns 256, beyond any byte difference, when the buffers differ in size, the opaque flags
    // differ or there are no pixels, so such renderings fail a check of at most 1.
    if (first.generic.pixels.size() != second.generic.pixels.size() ||
        first.opaque != second.opaque || first.generic.pixels.empty())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < first.generic.pixels.size(); ++i)
        largest = std::max(largest, std::abs(first.generic.pixels[i] - second.generic.pixels[i]));
    return largest;
}

// Each test gets a work folder and a sample image made by the tool's sample command; a failed
// sample stops the test in SetUp.
class ColourTargetTool : public testing::Test {
protected:
    fs::path work = quaspect_test::home() / "work";
    fs::path image = work / "cloth.lch";
    void SetUp() override {
        fs::create_directories(work);
        const tool_run made = run_tool({"sample", image.string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
};

TEST_F(ColourTargetTool, EveryFormGivesThePixelsAndValuesOfItsXYZ) {
    // The library's own L*a*b* of the sample's batches, the reference for the file form.
    const nlohmann::json shown = json_of({"colours", "show", sample_qtx});
    ASSERT_EQ(shown["colours"].size(), 3u);
    // Turns an entry's L*a*b*, as the library shows them, into XYZ by the written-out formula,
    // giving the expected XYZ of the file forms.
    auto Lab_of_entry = [&](int i) {
        const nlohmann::json& c = shown["colours"][i];
        return XYZ_of_Lab(c["L"], c["a"], c["b"]);
    };
    // Hue 30 degrees in radians, about 0.5236, so LCh 45, 40, 30 gives a* = 40 cos h ≈ 34.64 and
    // b* = 40 sin h = 20.
    const double h = 30 * std::numbers::pi / 180;
    const struct {
        const char* name;
        std::vector<std::string> form;
        std::array<double, 3> XYZ;
    } rows[] = {
        {"Lab", {"--lab", "50", "-20", "30"}, XYZ_of_Lab(50, -20, 30)},
        {"LCh in degrees",
         {"--lch", "45", "40", "30"},
         XYZ_of_Lab(45, 40 * std::cos(h), 40 * std::sin(h))},
        {"sRGB", {"--srgb", "#C06040"}, XYZ_of_sRGB(0xC0, 0x60, 0x40)},
        {"QTX by index", {"--colour", sample_qtx, "--index", "2"}, Lab_of_entry(2)},
        {"QTX by name", {"--colour", sample_qtx, "--name", "Navy lot 2"}, Lab_of_entry(1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> XYZ = as_arguments(row.XYZ);

        // Both routes through the lab command must give L*, a* and b* within 0.02.
        const nlohmann::json by_form = json_of(joined({"lab"}, row.form));
        const nlohmann::json by_XYZ = json_of(joined({"lab"}, XYZ));
        for (const char* key : {"L", "a", "b"})
            EXPECT_NEAR(by_form[key].get<double>(), by_XYZ[key].get<double>(), 0.02) << key;

        // Both routes through the tile command must give R, G and B within 1.
        const nlohmann::json tile_form = json_of(joined({"tile"}, row.form));
        const nlohmann::json tile_XYZ = json_of(joined({"tile"}, XYZ));
        for (const char* key : {"R", "G", "B"})
            EXPECT_NEAR(tile_form[key].get<int>(), tile_XYZ[key].get<int>(), 1) << key;

        // A rounding step of the device values at most, from the six digits of the XYZ route.
        const fs::path form_png = work / "form.png", XYZ_png = work / "xyz.png";
        const tool_run rendered_form = run_tool(
            joined(joined({"render", image.string()}, row.form), {"--output", form_png.string()}));
        ASSERT_EQ(rendered_form.status, 0) << rendered_form.err;
        const tool_run rendered_XYZ = run_tool(
            joined(joined({"render", image.string()}, XYZ), {"--output", XYZ_png.string()}));
        ASSERT_EQ(rendered_XYZ.status, 0) << rendered_XYZ.err;
        EXPECT_LE(largest_pixel_difference(form_png, XYZ_png), 1);
    }
}

TEST_F(ColourTargetTool, DifferencesTakeEachColourInItsOwnForm) {
    // Batch minus standard: the forms land on the right side of the difference.
    const nlohmann::json named =
        json_of({"diff", "--standard-lab", "50", "0", "0", "--batch-lch", "52", "10", "90"});
    EXPECT_NEAR(named["dL"].get<double>(), 2, 0.01);
    EXPECT_NEAR(named["da"].get<double>(), 0, 0.01);
    EXPECT_NEAR(named["db"].get<double>(), 10, 0.01);
    // The positional numbers give the colour that has no other form.
    const nlohmann::json mixed = json_of(
        joined({"diff", "--standard-lab", "50", "0", "0"}, as_arguments(XYZ_of_Lab(52, 3, -4))));
    EXPECT_NEAR(mixed["dL"].get<double>(), 2, 0.01);
    EXPECT_NEAR(mixed["da"].get<double>(), 3, 0.01);
    EXPECT_NEAR(mixed["db"].get<double>(), -4, 0.01);
    // Batch index 1 against the file's standard: dL must equal entry 1's L minus entry 0's L as
    // the library shows them.
    const nlohmann::json files = json_of({"diff", "--standard-colour", sample_qtx, "--batch-colour",
                                          sample_qtx, "--batch-index", "1"});
    const nlohmann::json shown = json_of({"colours", "show", sample_qtx});
    EXPECT_NEAR(files["dL"].get<double>(),
                shown["colours"][1]["L"].get<double>() - shown["colours"][0]["L"].get<double>(),
                0.01);
}

TEST_F(ColourTargetTool, AColourThatCannotBeFoundEndsWithOneLineAndWritesNothing) {
    // A QTX file of batches alone has no standard: the library reads no colour from it.
    quaspect_test::write_file(work / "batches.qtx",
                              "[BATCH_DATA 1]\nBAT_REFLPOINTS=2,\nBAT_REFLINTERVAL=10,\n"
                              "BAT_REFLLOW=400,\nBAT_R=1,2,\n");
    quaspect_test::write_file(work / "notes.txt", "not a colour file");
    const fs::path output = work / "out.png";
    const struct {
        std::vector<std::string> form;
        int status;
        std::string says;
    } cases[] = {
        {{"--colour", sample_qtx, "--index", "3"}, 1, "holds 3 colours (index 0 to 2)"},
        {{"--colour", sample_qtx, "--name", "Teal"}, 1, "holds no colour named \"Teal\""},
        {{"--lab", "50", "0", "0", "--srgb", "#000000"}, 2, "one form only"},
        {{"20", "20", "20", "--colour", sample_qtx}, 2, "one form only"},
        {{"--colour", (work / "batches.qtx").string()}, 1, "no colour could be read"},
        {{"--colour", (work / "notes.txt").string()}, 1, "no colour file this tool reads"},
        {{"--colour", (work / "none.qtx").string()}, 1, "no such file"},
        {{"--srgb", "#12345"}, 2, "#rrggbb"},
        {{"--lch", "50", "-3", "10"}, 2, "C* is not negative"},
        {{"--lab", "50", "1e30", "0"}, 1, "outside what X, Y and Z may be"},
        {{"--index", "1"}, 2, "--index requires --colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.form));
        // Names are taken before each case, so each render is checked on its own to leave no
        // output or temporary file.
        const auto before = quaspect_test::folder_names(work);
        const tool_run run = run_tool(
            joined(joined({"render", image.string()}, c.form), {"--output", output.string()}));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        // The first quaspect line must also be the last, so the tool ends with exactly one line,
        // and the phrase is searched for from it onward.
        const std::size_t line = run.err.find("quaspect: ");
        ASSERT_NE(line, std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("quaspect: "), line) << "one line of the tool: " << run.err;
        EXPECT_NE(run.err.find(c.says, line), std::string::npos) << run.err;
        EXPECT_EQ(quaspect_test::folder_names(work), before);
    }
}

} // namespace
