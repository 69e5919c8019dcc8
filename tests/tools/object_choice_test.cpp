// The object to recolour: the object drawn at a pixel, and the principal object moved so that the
// component recolours it, refused where that would change the drawing. Through the tool: --at and
// --object render the chosen object, principal stores the choice for GetImageData.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/image/image_LCh_write.h"
#include "tools/quaspect/object_choice.h"
#include "tools/quaspect/photo_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quaspect_test::run_tool;
using quaspect_test::tool_run;

// An object whose pixels are one run per row of a rectangle, all of one colour.
LCh_object rectangle(std::uint16_t id, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                     std::uint16_t height, bool displayed) {
    LCh_object object;
    object.object_id = id;
    object.x = x;
    object.y = y;
    object.width = width;
    object.height = height;
    object.displayed = displayed;
    object.map.hues = {{0.0f, 0, 1}};
    object.map.chromas = {{0.0f, 0, 1}};
    object.map.lightnesses = {{0.0f, 0, 0, 0, std::uint32_t{width} * height, 0, height}};
    for (std::uint16_t row = 0; row < height; ++row)
        object.map.runs.push_back({0, row, width});
    return object;
}

// 10 x 10 pixels: 1 covers the left half, 2 the right half, 3 (hidden) the middle, 4 a square
// inside the left half drawn over 1. List order is drawing order.
LCh_image four_objects() {
    LCh_image image;
    image.image_width = 10;
    image.image_height = 10;
    image.origin_x = 0;
    image.origin_y = 0;
    image.objects = {rectangle(1, 0, 0, 5, 10, true), rectangle(2, 5, 0, 5, 10, true),
                     rectangle(3, 3, 3, 4, 4, false), rectangle(4, 1, 1, 2, 2, true)};
    return image;
}

std::vector<std::uint16_t> ids_of(const LCh_image& image) {
    std::vector<std::uint16_t> ids;
    for (const LCh_object& object : image.objects)
        ids.push_back(object.object_id);
    return ids;
}

TEST(ObjectChoice, APixelShowsTheDisplayedObjectDrawnLast) {
    const LCh_image image = four_objects();
    const struct {
        std::uint32_t x, y;
        std::optional<std::uint16_t> object;
    } cases[] = {
        {0, 0, 1},
        {7, 9, 2},
        {1, 2, 4},             // 4 is drawn over 1
        {4, 4, 1},             // 3 is hidden
        {10, 0, std::nullopt}, // outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(image_LCh__object_at(image, c.x, c.y), c.object);
    }
    LCh_image holed = four_objects();
    holed.objects[0].map.runs[5].length = 2; // row 5 of object 1 ends after 2 pixels
    EXPECT_EQ(image_LCh__object_at(holed, 3, 5), std::nullopt);

    std::array<std::uint32_t, 2> pixel{};
    std::string error;
    EXPECT_TRUE(object_choice__parse_pixel("12,34", pixel, error));
    EXPECT_EQ(pixel, (std::array<std::uint32_t, 2>{12, 34}));
    for (const char* bad : {"12", "12,", ",3", "1,2,3", "-1,2", "1;2", "a,b"})
        EXPECT_FALSE(object_choice__parse_pixel(bad, pixel, error)) << bad;
}

TEST(ObjectChoice, ThePrincipalMovesLastUnlessADisplayedObjectAfterItCoversIt) {
    std::string error;
    bool moved = false;
    // 1 shares pixels with 4 (displayed, later) and with 3 (hidden, does not count): refused.
    LCh_image image = four_objects();
    EXPECT_FALSE(object_choice__make_principal(image, 1, moved, error));
    EXPECT_NE(error.find("object 1 lies under object 4 (at the pixel 1,1)"), std::string::npos)
        << error;
    EXPECT_EQ(ids_of(image), (std::vector<std::uint16_t>{1, 2, 3, 4}));
    EXPECT_FALSE(moved);
    // 2 touches only the hidden 3 after it: moved to the end, and then the component's choice.
    EXPECT_TRUE(object_choice__make_principal(image, 2, moved, error)) << error;
    EXPECT_TRUE(moved);
    EXPECT_EQ(ids_of(image), (std::vector<std::uint16_t>{1, 3, 4, 2}));
    EXPECT_EQ(image_LCh__principal_object(image), 2);
    // Already the principal: nothing changes.
    EXPECT_TRUE(object_choice__make_principal(image, 2, moved, error));
    EXPECT_FALSE(moved);

    // Hidden objects and missing ones are no choice.
    std::uint16_t id = 0;
    EXPECT_FALSE(object_choice__find(image, {3, {}}, id, error));
    EXPECT_NE(error.find("hidden"), std::string::npos);
    EXPECT_FALSE(object_choice__find(image, {9, {}}, id, error));
    EXPECT_TRUE(object_choice__find(image, {{}, std::array<std::uint32_t, 2>{2, 2}}, id, error));
    EXPECT_EQ(id, 4);
}

std::vector<std::uint8_t> pixels_of(const fs::path& png) {
    photo_image image;
    std::string error;
    EXPECT_TRUE(photo_file__read(png.string(), image, error)) << error;
    return image.generic.pixels;
}

TEST(ObjectChoiceTool, TheChosenObjectIsRecolouredAndPrincipalStoresTheChoice) {
    const fs::path work = quaspect_test::home() / "work";
    fs::create_directories(work);
    const fs::path original = work / "cloth.lch", chosen = work / "chosen.lch";
    ASSERT_EQ(run_tool({"sample", original.string()}).status, 0);
    fs::copy_file(original, chosen);
    auto render = [&](const fs::path& image, std::vector<std::string> choice, const char* name) {
        std::vector<std::string> arguments = {"render",  image.string(), "--srgb",
                                              "#2E8B57", "--output",     (work / name).string()};
        arguments.insert(arguments.end(), choice.begin(), choice.end());
        const tool_run run = run_tool(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        return pixels_of(work / name);
    };
    // The sample's hem band (object 2) lies under the pixel 400,500; the cloth is the principal.
    const auto principal = render(original, {}, "principal.png");
    const auto at = render(original, {"--at", "400,500"}, "at.png");
    const auto by_id = render(original, {"--object", "2"}, "id.png");
    EXPECT_EQ(at, by_id);
    EXPECT_NE(at, principal);

    const tool_run stored = run_tool({"--json", "principal", chosen.string(), "--at", "400,500"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(nlohmann::json::parse(stored.out)["principal"], 2);
    // GetImageData itself now recolours the hem band, and info marks it.
    EXPECT_EQ(render(chosen, {}, "stored.png"), at);
    const tool_run info = run_tool({"--json", "info", chosen.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json described = nlohmann::json::parse(info.out);
    for (const auto& object : described["objects"])
        EXPECT_EQ(object["principal"], object["id"] == 2) << object["id"];
}

TEST(ObjectChoiceTool, ARefusedChoiceLeavesTheFileAsItWas) {
    const fs::path work = quaspect_test::home() / "work";
    fs::create_directories(work);
    const fs::path hidden = work / "cloth.lch", overlapping = work / "overlap.lch";
    ASSERT_EQ(run_tool({"sample", hidden.string()}).status, 0);
    LCh_image image = four_objects();
    for (LCh_object& object : image.objects) {
        object.base_colour = colour__build(colour_CIE_LCh, 1, 1, 50, 20, 1);
        object.base_LCh = object.base_colour;
    }
    ASSERT_TRUE(image_LCh__write(overlapping.string(), image));
    const struct {
        fs::path image;
        std::vector<std::string> choice;
        std::string says;
    } cases[] = {
        {overlapping, {"--object", "1"}, "object 1 lies under object 4"},
        {hidden, {"--object", "3"}, "is hidden"},
        {hidden, {"--at", "5,5000"}, "outside the image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string before = quaspect_test::read_file(c.image);
        std::vector<std::string> arguments = {"principal", c.image.string()};
        arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
        const tool_run run = run_tool(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(quaspect_test::read_file(c.image), before);
    }
    EXPECT_EQ(quaspect_test::folder_names(work),
              (std::vector<std::string>{"cloth.lch", "overlap.lch"}));
}

} // namespace
