// A palette: one rendering per colour of a colour file, made in one run on every core, each the
// same as the single rendering of that colour, with a contact sheet of them all.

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

// A QTX section of 31 points from 400 nm: a smooth curve peaking at `peak` nm.
std::string section(const std::string& kind, int number, const std::string& name, double peak) {
    // STANDARD_DATA sections get keys starting "STD_"; every other kind, such as BATCH_DATA, gets
    // "BAT_".
    const std::string prefix = kind == "STANDARD_DATA" ? "STD_" : "BAT_";
    std::string text;
    text.append("[").append(kind).append(" ").append(std::to_string(number)).append("]\n");
    // Only NAME= takes a value from the caller. The other three keys carry their fixed values in
    // the key string itself: 31 points, 10 nm apart, from 400 nm.
    for (const char* key : {"NAME=", "REFLPOINTS=31,", "REFLINTERVAL=10,", "REFLLOW=400,"}) {
        text.append(prefix).append(key);
        // `key` is a `const char*`, so it is compared through a std::string. A bare `==` would
        // compare addresses, not text.
        if (key == std::string("NAME="))
            text.append(name);
        text.append("\n");
    }
    text.append(prefix).append("R=");
    for (int i = 0; i < 31; ++i) {
        // The 31 wavelengths run from 400 nm to 700 nm in steps of 10.
        const double nm = 400 + 10 * i;
        // The curve is 5 + 80·exp(−(nm − peak)²/3000). It gives 85 at the peak. At 100 nm away it
        // gives about 5 + 80·0.036 ≈ 7.9. Every value, the last included, is followed by a comma.
        text.append(std::to_string(5 + 80 * std::exp(-(nm - peak) * (nm - peak) / 3000)))
            .append(",");
    }
    // The closing newline lets sections be concatenated directly into one file.
    return text.append("\n");
}

// If the PNG cannot be read, a non-fatal failure is recorded and empty pixels are returned. Any
// comparison against a real rendering then fails instead of stopping the test.
std::vector<std::uint8_t> pixels_of(const fs::path& png) {
    photo_image image;
    std::string error;
    EXPECT_TRUE(photo_file__read(png.string(), image, error)) << png << ": " << error;
    return image.generic.pixels;
}

// The palette run and the single runs render the same `cloth.lch`. Any difference in pixels, gamut
// share or caption therefore comes from the palette path.
TEST(PaletteTool, EveryColourIsRenderedAsAloneAndShownOnTheSheet) {
    const fs::path work = quaspect_test::home() / "work";
    const fs::path image = work / "cloth.lch", qtx = work / "five.qtx", out = work / "out";
    fs::create_directories(work);
    ASSERT_EQ(run_tool({"sample", image.string()}).status, 0);
    // The names exercise file naming: a '/' and spaces in "Red/Orange 2", and an empty name for
    // the last batch.
    quaspect_test::write_file(
        qtx, section("STANDARD_DATA", 1, "Teal", 500) + section("BATCH_DATA", 1, "Gold", 580) +
                 section("BATCH_DATA", 2, "Red/Orange 2", 640) +
                 section("BATCH_DATA", 3, "Violet", 420) + section("BATCH_DATA", 4, "", 540));

    const fs::path sheet = work / "sheet.png";
    const tool_run palette =
        run_tool({"--json", "render", image.string(), "--colours", qtx.string(), "--output-dir",
                  out.string(), "--sheet", sheet.string()});
    ASSERT_EQ(palette.status, 0) << palette.err;
    const nlohmann::json result = nlohmann::json::parse(palette.out);
    // Each expected name is a two-digit index and a name: '/' and spaces become '-', and an empty
    // name becomes "colour-" plus the index.
    const std::vector<std::string> names = {"00-Teal.png", "01-Gold.png", "02-Red-Orange-2.png",
                                            "03-Violet.png", "04-colour-4.png"};
    EXPECT_EQ(quaspect_test::folder_names(out), names);
    ASSERT_EQ(result["colours"].size(), 5u);
    std::vector<std::vector<std::uint8_t>> renderings;
    // Palette entry i is rendered alone with `--index i`. The matching pixels show that the
    // standard is index 0 and the batches follow in file order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const nlohmann::json& entry = result["colours"][i];
        EXPECT_EQ(entry["file"], (out / names[i]).string());
        // The single rendering of the same colour gives the same pixels, share and caption.
        const fs::path single = work / "single.png";
        const tool_run alone =
            run_tool({"--json", "render", image.string(), "--colour", qtx.string(), "--index",
                      std::to_string(i), "--output", single.string()});
        ASSERT_EQ(alone.status, 0) << alone.err;
        const nlohmann::json one = nlohmann::json::parse(alone.out);
        EXPECT_EQ(entry["percent_in_gamut"], one["percent_in_gamut"]);
        EXPECT_EQ(entry["caption"], one["text"]);
        renderings.push_back(pixels_of(out / names[i]));
        EXPECT_EQ(renderings.back(), pixels_of(single));
        // Every rendering must differ from each earlier one, so five distinct colours really
        // reached the output.
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_NE(renderings[k], renderings[i]) << names[k];
    }
    // Five cells in one row under the title.
    photo_image contact;
    std::string error;
    ASSERT_TRUE(photo_file__read(sheet.string(), contact, error)) << error;
    // The expected size is 5 × 256 + 16 = 1296 pixels wide and 44 + 180 + 46 + 16 = 286 pixels
    // high.
    EXPECT_EQ(contact.generic.width, 5u * (240 + 16) + 16);
    EXPECT_EQ(contact.generic.height, 44u + 180 + 46 + 16);
}

// A palette that cannot be read must make the tool stop before creating the output folder or the
// sheet.
TEST(PaletteTool, APaletteThatCannotBeReadWritesNothing) {
    const fs::path work = quaspect_test::home() / "work";
    fs::create_directories(work);
    ASSERT_EQ(run_tool({"sample", (work / "cloth.lch").string()}).status, 0);
    quaspect_test::write_file(work / "notes.txt", "not a colour file");
    // Two failures are tried: a file that exists but holds plain text, and a path that does not
    // exist.
    for (const char* colours : {"notes.txt", "missing.qtx"}) {
        SCOPED_TRACE(colours);
        const tool_run run = run_tool(
            {"render", (work / "cloth.lch").string(), "--colours", (work / colours).string(),
             "--output-dir", (work / "out").string(), "--sheet", (work / "sheet.png").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("quaspect: "), std::string::npos);
        // Only the two inputs may remain in `work`. An "out" folder or "sheet.png" here would show
        // that output was started before the failure.
        EXPECT_EQ(quaspect_test::folder_names(work),
                  (std::vector<std::string>{"cloth.lch", "notes.txt"}));
    }
}

} // namespace
