/*
 * Tests the LCh image model: objects built from pixel lists or from grouped colour runs, writing
 * and reading formats 7 and 6, saving and reopening, recolouring along links, mirroring and
 * rectangle copies, link and display rules, statistics, size classes, and the checks made when
 * duplicating. The helpers shaded_patch and two_object_image build the content that most fixture
 * tests share. bytes_of writes an image and returns the file's bytes, so an image read back can be
 * written again and compared byte for byte. Tests on the image_started fixture build real objects,
 * while the plain TEST cases work on hand-made objects.
 */
#include "toolbox/image/image_LCh.h"

#include "image_fixture.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Float pi, so hue inputs such as 3 * pi and expected values such as 3.2f - 2 * pi are worked out
// in the same float type that the stored hues use.
constexpr float pi = std::numbers::pi_v<float>;

// A shaded patch: `colours` lightness steps of one hue, `rows` rows, each colour one run per
// row, placed from column `left`.
LCh_pixel_list shaded_patch(float L, float C, float h, std::uint16_t left, std::uint16_t rows,
                            int colours) {
    // The list is sized for exactly one entry per run added below, rows * colours; the pixel list
    // refuses entries past its capacity, as AddsRoundsAndRefuses shows. For the first patch of
    // two_object_image that is 6 * 5 = 30.
    LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(rows * colours));
    // Colour i is a run of 4 pixels from column left + 4i, so a patch spans 4 * colours columns.
    // Lightness rises by 3 and hue by 0.05 per colour, chroma is 1.5 higher on odd rows, and 20i,
    // 100, 200 are the RGB arguments. With left 0 and 5 colours the patch covers columns 0 to 19,
    // so the second patch, from column 20, does not overlap it.
    for (std::uint16_t y = 0; y < rows; ++y)
        for (int i = 0; i < colours; ++i)
            image_LCh__main_add_LCh_colour_to_colour_map(
                list, L + 3.0f * i, C + 1.5f * (y % 2), h + 0.05f * i,
                static_cast<std::uint16_t>(20 * i), 100, 200,
                static_cast<std::uint16_t>(left + 4 * i), y, 4);
    return list;
}

// Two objects, the first built becoming the last of the list.
LCh_image two_object_image() {
    LCh_image image = image_LCh__new();
    LCh_pixel_list first = shaded_patch(40.0f, 25.0f, 0.5f, 0, 6, 5);
    LCh_pixel_list second = shaded_patch(70.0f, 10.0f, -2.0f, 20, 4, 3);
    image_LCh__build_object(image, first, "cloth", test_illuminant, test_observer, 5, false, true);
    image_LCh__build_object(image, second, "button", test_illuminant, test_observer, 5, false,
                            true);
    return image;
}

// Writes the image in the chosen format to a file under the home directory and returns that file's
// bytes; each format has its own file name. A failed write is only reported, so the caller still
// compares whatever bytes are read back.
std::string bytes_of(const LCh_image& image, bool version_6) {
    const std::string path = path_in_home(version_6 ? "image6.lch" : "image7.lch");
    EXPECT_TRUE(version_6 ? image_LCh__write_version_6(path, image)
                          : image_LCh__write(path, image));
    return quaspect_test::read_file(path);
}

// Compares the parts a round trip must keep. Objects are matched by position, so the reader must
// keep the written order. The size check is an ASSERT because the loop indexes both lists. Image
// and file names are left to the caller.
void expect_same_objects(const LCh_image& read, const LCh_image& written) {
    ASSERT_EQ(read.objects.size(), written.objects.size());
    EXPECT_EQ(read.image_width, written.image_width);
    EXPECT_EQ(read.image_height, written.image_height);
    EXPECT_EQ(read.next_object_id, written.next_object_id);
    for (std::size_t i = 0; i < read.objects.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const LCh_object& a = read.objects[i];
        const LCh_object& b = written.objects[i];
        EXPECT_EQ(a.object_id, b.object_id);
        EXPECT_EQ(a.object_name, b.object_name);
        EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height), std::tie(b.x, b.y, b.width, b.height));
        EXPECT_TRUE(colour__equal_named(a.base_colour, b.base_colour, false));
        EXPECT_TRUE(colour__equal(a.base_LCh, b.base_LCh));
        EXPECT_EQ(a.linked_objects, b.linked_objects);
        EXPECT_EQ(a.statistics.pixel_count, b.statistics.pixel_count);
        EXPECT_EQ(a.statistics.hue_start, b.statistics.hue_start);
        EXPECT_TRUE(a.map == b.map);
    }
}

class ImageLChModel : public image_started {};

TEST_F(ImageLChModel, BuiltImageRoundTripsThroughVersions7And6) {
    LCh_image image = two_object_image();
    // Linking 1 to 2 before writing makes the link list part of what each format must carry back.
    ASSERT_TRUE(image_LCh__link(image, 1, 2));
    image.image_name = "two objects";
    for (bool version_6 : {false, true}) {
        SCOPED_TRACE(version_6 ? "version 6" : "version 7");
        const std::string bytes = bytes_of(image, version_6);
        // The reader is fed the written bytes through a memory stream opened on the string's data,
        // not through the file path.
        file_stream stream = file__open_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "rt");
        const auto read =
            image_LCh__read_from_file(stream, test_illuminant, test_observer, false, 5, true);
        // ASSERT, so a failed read ends the case before read is dereferenced.
        ASSERT_TRUE(read);
        expect_same_objects(*read, image);
        EXPECT_EQ(read->image_name, "two objects");
        // With no file path behind the stream, the read image's file name is expected to be
        // "Undefined".
        EXPECT_EQ(read->file_name, "Undefined");
        // Nothing was lost or added: the image written again is the same file.
        EXPECT_EQ(bytes_of(*read, version_6), bytes);
    }
}

TEST_F(ImageLChModel, SaveNormalisesPositionsAndOpenChecksTheCachedRGB) {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = shaded_patch(50.0f, 30.0f, 1.0f, 7, 3, 2);
    // Moves every entry 5 rows down. top and bottom move by the same amount so the list's bounds
    // still enclose its entries.
    for (auto& p : list.entries)
        p.y = static_cast<std::uint16_t>(p.y + 5);
    list.top += 5;
    list.bottom += 5;
    const std::uint16_t id = image_LCh__build_object(image, list, "moved", test_illuminant,
                                                     test_observer, 5, false, true);
    // Before saving, the image keeps where its content lies: origin at the patch's first column 7
    // and its moved first row 5, and a size of 2 colours * 4 pixels = 8 by 3 rows.
    EXPECT_EQ(image.origin_x, 7u);
    EXPECT_EQ(image.origin_y, 5u);
    EXPECT_EQ(image.image_width, 8);
    EXPECT_EQ(image.image_height, 3);

    const std::string path = path_in_home("saved.lch");
    // Saving shifts the content to the corner: the origin returns to 0 and the object's position
    // becomes (0, 0).
    ASSERT_TRUE(image_LCh__save(image, path, false));
    EXPECT_EQ(image.origin_x, 0u);
    EXPECT_EQ(image_LCh__object_x(image, id), 0);
    EXPECT_EQ(image_LCh__object_y(image, id), 0);

    // The stored RGB values hold for the pair and mode they were made for, not for another mode.
    auto same = image_LCh__open(path, test_illuminant, test_observer, false, 5, false);
    ASSERT_TRUE(same);
    EXPECT_FALSE(image_LCh__get_object(*same, id).rgb_stale);
    // Changing only the fourth and fifth open arguments, from false, 5 to true, 2, is enough for
    // the stored RGB to be marked stale.
    auto other_mode = image_LCh__open(path, test_illuminant, test_observer, true, 2, false);
    ASSERT_TRUE(other_mode);
    EXPECT_TRUE(image_LCh__get_object(*other_mode, id).rgb_stale);
    // Under another illuminant the base LCh is taken again from the base colour.
    auto other_pair = image_LCh__open(path, 3, 1, false, 5, false);
    ASSERT_TRUE(other_pair);
    EXPECT_EQ(image_LCh__object_base_LCh(*other_pair, id).illuminant, 3u);
    EXPECT_TRUE(image_LCh__get_object(*other_pair, id).rgb_stale);
}

TEST_F(ImageLChModel, BuildingMergesRunsAndTakesTheBaseFromTheGenerator) {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(10);
    // Two runs of one colour that touch become one; another colour in the same row stays apart.
    image_LCh__main_add_LCh_colour_to_colour_map(list, 60, 20, 1, 9, 9, 9, 5, 7, 3);
    image_LCh__main_add_LCh_colour_to_colour_map(list, 60, 20, 1, 9, 9, 9, 8, 7, 2);
    // A different lightness and grey in the same row, columns 10 to 11, stays a separate run and a
    // separate lightness entry: one hue, two lightnesses, 3 + 2 + 2 = 7 pixels and 2 colours.
    image_LCh__main_add_LCh_colour_to_colour_map(list, 30, 20, 1, 1, 1, 1, 10, 7, 2);
    const std::uint16_t id = image_LCh__build_object(image, list, std::nullopt, test_illuminant,
                                                     test_observer, 5, false, true);
    const LCh_object& object = image_LCh__get_object(image, id);
    EXPECT_EQ(object.map.hues.size(), 1u);
    EXPECT_EQ(object.map.lightnesses.size(), 2u);
    EXPECT_EQ(object.statistics.pixel_count, 7u);
    EXPECT_EQ(object.statistics.colour_count, 2u);
    std::vector<absolute_run> runs = absolute_runs(object);
    // The order of runs from absolute_runs is not relied on; sorting by column puts the merged run
    // first.
    std::sort(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.x < b.x; });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::tie(runs[0].x, runs[0].y, runs[0].length), std::make_tuple(5u, 7u, 5u));
    EXPECT_NEAR(runs[0].L, 60.0f, 1e-3);
    EXPECT_NEAR(runs[1].L, 30.0f, 1e-3);
    // The arithmetic mean weighs the colours by their pixels: (5 * 60 + 2 * 30) / 7.
    EXPECT_EQ(object.generator_method, 3u);
    // (300 + 60) / 7 is about 51.43.
    EXPECT_NEAR(object.base_LCh.coordinates[0], (5 * 60.0f + 2 * 30.0f) / 7, 0.05);
    // base_LCh holds the LCh coordinates, while base_colour is expected to be of reflectance kind.
    EXPECT_EQ(object.base_colour.kind, colour_reflectance);
}

TEST_F(ImageLChModel, ColourRunsBuildTheObjectOfTheirPixelList) {
    // One colour run as passed to the pixel list: its LCh, a single grey used for all three RGB
    // arguments, and its column, row and length.
    struct run {
        float L, C, h;
        std::uint16_t grey, x, y, length;
    };
    // Runs by colour: colours break where L, C or h change.
    const std::vector<std::pair<const char*, std::vector<run>>> cases = {
        {"in list order, touching runs",
         {{40, 10, 1, 4, 2, 1, 3},
          {40, 10, 1, 4, 5, 1, 2},
          {40, 10, 1, 4, 0, 3, 4},
          {70, 10, 1, 8, 9, 2, 1},
          {50, 25, 2, 6, 3, 0, 5}}},
        {"colours out of order", {{50, 25, 2, 6, 3, 0, 5}, {40, 10, 1, 4, 2, 1, 3}}},
        {"runs out of row order", {{40, 10, 1, 4, 2, 3, 3}, {40, 10, 1, 4, 2, 1, 3}}},
        {"one value held as two colours",
         {{40, 10, 1, 4, 0, 1, 2}, {40, 10, 1, 4, 0, 3, 2}, {40.0001f, 10, 1, 9, 0, 2, 2}}},
    };
    // Each case builds one object twice, once from a pixel list and once from hand-grouped colour
    // runs, and both must agree in map, bounds, statistics and image size. In the last case
    // 40.0001 rounds to the same L as 40, but its grey 9 differs, so it still forms a colour of
    // its own.
    for (const auto& [name, runs] : cases) {
        SCOPED_TRACE(name);
        LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(runs.size()));
        LCh_colour_runs by_colour;
        for (const run& r : runs) {
            image_LCh__main_add_LCh_colour_to_colour_map(list, r.L, r.C, r.h, r.grey, r.grey,
                                                         r.grey, r.x, r.y, r.length);
            // Runs are grouped on their kept values, the same rounding the pixel list applies, so
            // this grouping matches what the list stores.
            const LCh_pixel kept = LCh_pixel__kept(r.L, r.C, r.h, r.grey, r.grey, r.grey);
            // A new colour starts only when the kept L, C, h or red value differs from the
            // previous colour's. The grey is tested through R, so equal LCh with another grey
            // still starts a colour.
            if (by_colour.colours.empty() || by_colour.colours.back().L != kept.L ||
                by_colour.colours.back().C != kept.C || by_colour.colours.back().h != kept.h ||
                by_colour.colours.back().R != kept.R) {
                by_colour.colours.push_back(kept);
                // first_run[k] is the index in runs of colour k's first run.
                by_colour.first_run.push_back(by_colour.runs.size());
            }
            by_colour.runs.push_back({r.x, r.y, r.length});
        }
        // The closing entry makes colour k's runs the range first_run[k] up to first_run[k + 1],
        // the last colour included. The first case gives 0, 3, 4 and the closing 5.
        by_colour.first_run.push_back(by_colour.runs.size());
        LCh_image from_list = image_LCh__new();
        LCh_image from_runs = image_LCh__new();
        // Both objects are taken by reference into their own images. Those images are not changed
        // afterwards, so the references stay valid for the comparisons.
        const LCh_object& expected = image_LCh__get_object(
            from_list, image_LCh__build_object(from_list, list, std::nullopt, test_illuminant,
                                               test_observer, 5, false, true));
        const LCh_object& built = image_LCh__get_object(
            from_runs, image_LCh__build_object_from_colour_runs(from_runs, by_colour,
                                                                test_illuminant, test_observer, 5));
        EXPECT_TRUE(built.map == expected.map);
        EXPECT_EQ(std::tie(built.x, built.y, built.width, built.height),
                  std::tie(expected.x, expected.y, expected.width, expected.height));
        EXPECT_EQ(std::tie(built.statistics.lightness_min, built.statistics.lightness_max,
                           built.statistics.chroma_min, built.statistics.chroma_max,
                           built.statistics.pixel_count),
                  std::tie(expected.statistics.lightness_min, expected.statistics.lightness_max,
                           expected.statistics.chroma_min, expected.statistics.chroma_max,
                           expected.statistics.pixel_count));
        EXPECT_EQ(std::tie(from_runs.image_width, from_runs.image_height),
                  std::tie(from_list.image_width, from_list.image_height));
        // The run builder is expected to empty the runs it was given.
        EXPECT_TRUE(by_colour.runs.empty());
    }
}

TEST_F(ImageLChModel, ExchangingTheBaseColourKeepsEveryPixel) {
    LCh_image image = two_object_image();
    // Absolute runs of object 1 before any exchange; each target below is compared with this same
    // snapshot.
    const auto before = absolute_runs(image_LCh__get_object(image, 1));
    // One target is given in LCh and one in XYZ. Whatever the target's form, each pixel's absolute
    // L, C and h are expected to stay unchanged.
    for (const colour& target :
         {colour__build_LCh({20.0f, 60.0f, 3.1f}, test_illuminant, test_observer),
          colour__build_XYZ({30.0f, 20.0f, 60.0f}, test_illuminant, test_observer)}) {
        image_LCh__exchange_base_colour(image, 1, target, test_illuminant, test_observer, false, 5);
        const auto after = absolute_runs(image_LCh__get_object(image, 1));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i));
            EXPECT_NEAR(after[i].L, before[i].L, 1e-3);
            EXPECT_NEAR(after[i].C, before[i].C, 1e-3);
            // Hues go through hue_difference, so values either side of the +-pi seam still compare
            // as equal.
            EXPECT_NEAR(hue_difference(after[i].h, before[i].h), 0.0f, 1e-3);
        }
    }
    // After both exchanges the base colour is expected to be a reflectance again, whatever form
    // the target had.
    EXPECT_EQ(image_LCh__object_base_colour(image, 1).kind, colour_reflectance);
}

TEST_F(ImageLChModel, RecolouringCarriesTheLinks) {
    LCh_image image = image_LCh__new();
    std::vector<std::uint16_t> ids;
    for (std::uint16_t i = 0; i < 3; ++i) {
        // Three patches at columns 0, 10 and 20, each 2 colours * 4 = 8 wide, so they do not
        // overlap; their lightness starts at 40, 50 and 60.
        LCh_pixel_list list = shaded_patch(40.0f + 10 * i, 20.0f, 0.5f, 10 * i, 3, 2);
        ids.push_back(image_LCh__build_object(image, list, std::nullopt, test_illuminant,
                                              test_observer, 5, false, true));
    }
    const std::uint16_t principal = ids[0], same = ids[1], differs = ids[2];
    // The linked object with the same base, and one whose base differs by a known amount.
    image_LCh__get_object(image, same).base_LCh = image_LCh__object_base_LCh(image, principal);
    image_LCh__get_object(image, differs).base_LCh.coordinates =
        image_LCh__object_base_LCh(image, principal).coordinates;
    image_LCh__get_object(image, differs).base_LCh.coordinates[0] += 8.0f;
    image_LCh__get_object(image, differs).base_LCh.coordinates[2] += 0.3f;
    // The chain principal -> same -> differs: recolouring the principal must reach differs through
    // same.
    ASSERT_TRUE(image_LCh__link(image, principal, same));
    ASSERT_TRUE(image_LCh__link(image, same, differs));
    // The map of differs is kept to check that recolouring moves only its base, not its pixel
    // offsets.
    const auto offsets_before = image_LCh__get_object(image, differs).map;

    image_LCh__recolour_to_XYZ(image, principal, {20.0f, 25.0f, 40.0f}, test_illuminant,
                               test_observer, false, 5, true);
    // target is read after recolouring, so it is the principal's new base, not the XYZ passed in.
    const colour_coordinates target = image_LCh__object_base_LCh(image, principal).coordinates;
    EXPECT_TRUE(image_LCh__get_object(image, principal).rgb_stale);
    const colour_coordinates received = image_LCh__object_base_LCh(image, same).coordinates;
    // same had exactly the principal's base, so it is expected to receive the new base exactly.
    EXPECT_EQ(received, target);
    const colour_coordinates shifted = image_LCh__object_base_LCh(image, differs).coordinates;
    // differs keeps its distance from the principal: target L + 8, the same chroma, and target h +
    // 0.3. The hue is checked through hue_difference because the sum may pass pi.
    EXPECT_NEAR(shifted[0], target[0] + 8.0f, 1e-3);
    EXPECT_NEAR(shifted[1], target[1], 1e-3);
    EXPECT_NEAR(hue_difference(shifted[2], target[2] + 0.3f), 0.0f, 1e-3);
    EXPECT_TRUE(image_LCh__get_object(image, differs).rgb_stale);
    EXPECT_TRUE(image_LCh__get_object(image, differs).map == offsets_before);

    // Recolouring to the object's own base changes nothing but the stale mark.
    LCh_image again = two_object_image();
    LCh_object& object = image_LCh__get_object(again, 2);
    // The colour and the coordinates are copied before recolouring, so the checks compare against
    // values from before the call rather than reading them through object.
    const colour own = colour__copy(object.base_colour);
    const colour_coordinates base = object.base_LCh.coordinates;
    image_LCh__recolour_to_colour(again, 2, own, test_illuminant, test_observer, false, 5, false);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(image_LCh__get_object(again, 2).base_LCh.coordinates[k], base[k], 1e-3);
    // Even a recolour that moves nothing marks the RGB stale.
    EXPECT_TRUE(image_LCh__get_object(again, 2).rgb_stale);
}

TEST_F(ImageLChModel, MirroringAndRectanglesKeepColoursAtTheirNewPlaces) {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(4);
    // Row 0 has L 50 over columns 0 to 2; row 1 has L 20 over columns 0 to 9, which sets the image
    // width to 10.
    image_LCh__main_add_LCh_colour_to_colour_map(list, 50, 10, 1, 5, 5, 5, 0, 0, 3);
    image_LCh__main_add_LCh_colour_to_colour_map(list, 20, 10, 1, 6, 6, 6, 0, 1, 10);
    const std::uint16_t id = image_LCh__build_object(image, list, "shape", test_illuminant,
                                                     test_observer, 5, false, true);
    ASSERT_EQ(image.image_width, 10);

    const auto mirrored =
        image_LCh__mirror_objects(image, {id}, true, test_illuminant, test_observer, 5);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(image_LCh__object_name(image, mirrored[0]), "shape");
    // The mirrored object has an id of its own. The original id is still used below, so the
    // original stays in the image.
    auto runs = absolute_runs(image_LCh__get_object(image, mirrored[0]));
    std::sort(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.y < b.y; });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::tie(runs[0].x, runs[0].length), std::make_tuple(7u, 3u));
    EXPECT_NEAR(runs[0].L, 50.0f, 1e-3);
    EXPECT_EQ(std::tie(runs[1].x, runs[1].length), std::make_tuple(0u, 10u));

    // Columns 2..4 of every row: inside keeps the cut pieces; outside splits the long run in two.
    LCh_image single = image_LCh__new();
    // single holds only a copy of the original object, with the same image size, so the rectangles
    // see that object and not the mirrored one.
    single.objects.push_back(image_LCh__get_object(image, id));
    single.image_width = image.image_width;
    single.image_height = image.image_height;
    // Inside: row 0 keeps column 2 (1 pixel) and row 1 keeps columns 2 to 4 (3 pixels), 4 pixels
    // in all. Outside: row 0 keeps columns 0 to 1, and row 1 keeps 0 to 1 and 5 to 9.
    const LCh_image inside = image_LCh__duplicate_rectangle(single, 2, 0, 4, 9, true);
    const LCh_image outside = image_LCh__duplicate_rectangle(single, 2, 0, 4, 9, false);
    struct row {
        const char* what;
        // A reference to inside or outside, which outlive the array.
        const LCh_image& image;
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> runs;
    } rows[] = {
        {"inside", inside, {{2, 0, 1}, {2, 1, 3}}},
        {"outside", outside, {{0, 0, 2}, {0, 1, 2}, {5, 1, 5}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(r.image.objects.size(), 1u);
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> got;
        for (const absolute_run& a : absolute_runs(r.image.objects.front()))
            got.emplace_back(a.x, a.y, a.length);
        // Sorted by row and then by column, to match the order written in rows.
        std::sort(got.begin(), got.end(), [](auto& a, auto& b) {
            return std::tie(std::get<1>(a), std::get<0>(a)) <
                   std::tie(std::get<1>(b), std::get<0>(b));
        });
        EXPECT_EQ(got, r.runs);
    }
    EXPECT_EQ(inside.objects.front().statistics.pixel_count, 4u);
    // The outside copy still spans columns 0 to 9, so it keeps x 0 and width 10.
    EXPECT_EQ(outside.objects.front().x, 0);
    EXPECT_EQ(outside.objects.front().width, 10);
}

TEST_F(ImageLChModel, SingleColourImage) {
    const colour c = colour__build_named(
        colour__build_LCh({55.0f, 30.0f, -1.0f}, test_illuminant, test_observer), "teal");
    // A width of 0 is refused with an empty result.
    EXPECT_FALSE(image_LCh__create_from_single_colour(c, 0, 4, test_illuminant, test_observer, 5));
    const auto image =
        image_LCh__create_from_single_colour(c, 300, 4, test_illuminant, test_observer, 5);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_width, 300);
    EXPECT_EQ(image->image_height, 4);
    const LCh_object& object = image->objects.front();
    // 300 * 4 = 1200 pixels, all of one colour, so there is one lightness entry.
    EXPECT_EQ(object.statistics.pixel_count, 1200u);
    EXPECT_EQ(object.map.lightnesses.size(), 1u);
    // The name given to the colour is kept on the base colour.
    EXPECT_EQ(colour__get_name(object.base_colour), "teal");
    for (const absolute_run& r : absolute_runs(object)) {
        EXPECT_NEAR(r.L, 55.0f, 1e-3);
        EXPECT_NEAR(r.C, 30.0f, 1e-3);
        EXPECT_NEAR(hue_difference(r.h, -1.0f), 0.0f, 1e-3);
    }
}

TEST(ImageLChPixelList, AddsRoundsAndRefuses) {
    LCh_pixel_list list = LCh_pixel_list__create(2);
    // Capacity 2. For the first entry, L 50.00049 is kept as 50, hue 3 pi wraps to pi and is kept
    // as 3.142, and a run from column 4 of count 6 sets right to 4 + 6 - 1 = 9.
    image_LCh__main_add_LCh_colour_to_colour_map(list, 50.00049f, 10, 3 * pi, 1, 2, 3, 4, 5, 6);
    EXPECT_FLOAT_EQ(list.entries[0].L, 50.0f);
    EXPECT_NEAR(list.entries[0].h, 3.142f, 1e-6); // 3 pi wraps to pi, kept to three decimals
    EXPECT_EQ(list.right, 9u);

    testing::internal::CaptureStdout();
    // This entry fills the second and last slot, so the next one is refused with a warning.
    image_LCh__main_add_LCh_colour_to_colour_map(list, 1, 1, 1, 0, 0, 0, 0, 0, 1);
    image_LCh__main_add_LCh_colour_to_colour_map(list, 1, 1, 1, 0, 0, 0, 0, 0, 1);
    image_LCh__main_add_LCh_colour_to_colour_map(list, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(list.entries.size(), 2u);
    std::size_t warnings = 0;
    // Counts every occurrence by searching again from one past the last match.
    for (std::size_t at = output.find("Extra Pixels Ignored"); at != std::string::npos;
         at = output.find("Extra Pixels Ignored", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << "a count of 0 adds nothing, not even a warning";
}

TEST(ImageLChHueRange, ShortestArcHoldingEveryHue) {
    struct row {
        std::vector<float> hues;
        float start, end;
    } rows[] = {
        {{3.0f, -3.0f}, 3.0f, -3.0f}, // wraps across +-pi
        {{-1.0f, 0.5f, 1.0f}, -1.0f, 1.0f},
        {{0.2f}, 0.2f, 0.2f},
        // Offsets of a damaged file that do not compare: no gap is found, nothing is read
        // outside the entries.
        {{std::nanf(""), std::nanf("")}, std::nanf(""), std::nanf("")},
    };
    // Each row gives hues and the expected start and end of the shortest arc that holds them all.
    // For {3, -3}, that arc runs from 3 across the seam to -3, about 2 pi - 6 = 0.28 long, not the
    // arc of 6 from -3 to 3.
    for (const row& r : rows) {
        LCh_object object;
        for (float h : r.hues)
            object.map.hues.push_back({h, 0, 0});
        // The object holds only hue entries, with 0 in their other two fields.
        image_LCh__find_hue_range(object);
        EXPECT_TRUE(object.statistics.hue_range_known);
        // Bit patterns are compared so the NaN rows can match, since NaN never equals itself as a
        // float.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(object.statistics.hue_start),
                  std::bit_cast<std::uint32_t>(r.start));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(object.statistics.hue_end),
                  std::bit_cast<std::uint32_t>(r.end));
    }
}

// Objects with links but no colours, enough for the link, display and deletion rules.
LCh_image linked_shells(int count) {
    // Ids run from count down to 1, so the list holds them in reverse id order, the order that
    // objects built one after another take.
    LCh_image image = image_LCh__new();
    for (int i = count; i >= 1; --i) {
        LCh_object object;
        object.object_id = static_cast<std::uint16_t>(i);
        image.objects.push_back(object);
    }
    return image;
}

TEST(ImageLChLinks, RefusalsReachabilityDisplayAndDeletion) {
    LCh_image image = linked_shells(4);
    // Linking an object to itself is refused.
    EXPECT_FALSE(image_LCh__link(image, 1, 1));
    EXPECT_TRUE(image_LCh__link(image, 1, 2));
    EXPECT_FALSE(image_LCh__link(image, 1, 2)) << "already linked directly";
    EXPECT_FALSE(image_LCh__link(image, 2, 1)) << "1 is reachable from 2's target";
    EXPECT_TRUE(image_LCh__link(image, 2, 3));
    EXPECT_FALSE(image_LCh__link(image, 3, 1)) << "a cycle through 2";
    // A second path to 3, beside the one through 2, is neither a direct duplicate nor a cycle, so
    // it is accepted.
    EXPECT_TRUE(image_LCh__link(image, 1, 3));
    // The newer link comes first: 3 was linked after 2.
    EXPECT_EQ(image_LCh__get_object(image, 1).linked_objects, (std::vector<std::uint16_t>{3, 2}));
    EXPECT_TRUE(image_LCh__is_linked(image, 1, 3, false));
    EXPECT_FALSE(image_LCh__is_linked(image, 2, 4, true));
    // The result here starts with 1 itself, then 3 and 2 in link order.
    EXPECT_EQ(image_LCh__reachable_objects(image, 1, true), (std::vector<std::uint16_t>{1, 3, 2}));
    // The objects with a path to 3 are 2, directly, and 1, directly and through 2; each is listed
    // once.
    EXPECT_EQ(image_LCh__objects_reaching(image, 3), (std::vector<std::uint16_t>{2, 1}));
    EXPECT_EQ(image_LCh__count_objects_reaching(image, 3), 2);

    // Hiding from 2 hides 2 and the object it links to, 3, which leaves 1 and 4 shown.
    image_LCh__hide_linked_objects(image, 2);
    EXPECT_EQ(image_LCh__hidden_objects(image), (std::vector<std::uint16_t>{3, 2}));
    EXPECT_EQ(image_LCh__count_shown(image), 2);
    image_LCh__show_all_hidden(image);
    EXPECT_EQ(image_LCh__count_hidden(image), 0);

    image_LCh__unlink(image, 1, 4); // absent: nothing happens
    // Deleting 3 also removes it from the link lists of 1 and 2.
    image_LCh__delete_object(image, 3);
    EXPECT_EQ(image_LCh__object_count(image), 3);
    EXPECT_EQ(image_LCh__get_object(image, 1).linked_objects, (std::vector<std::uint16_t>{2}));
    EXPECT_TRUE(image_LCh__get_object(image, 2).linked_objects.empty());
    // A deleted id is no longer found, and looking it up raises the named error.
    expect_error([&] { image_LCh__get_object(image, 3); }, "image_LCh__get_object",
                 "object not found");
    // Object 4 holds no pixels, so it is deleted as empty.
    EXPECT_TRUE(image_LCh__delete_object_if_empty(image, 4));
}

TEST(ImageLChSizeClass, ByTheTotalOfPixels) {
    struct row {
        std::uint32_t pixels;
        image_LCh_size_class size_class;
    } rows[] = {{99999, image_size_small},
                {100000, image_size_medium},
                {999999, image_size_medium},
                {1000000, image_size_large},
                {5000000, image_size_huge}};
    // The class follows the total pixels: below 100000 is small, 100000 to 999999 is medium,
    // 1000000 is large, and 5000000 is huge.
    for (const row& r : rows) {
        SCOPED_TRACE(r.pixels);
        LCh_image image = linked_shells(2);
        // The total is split over two objects, so the class must come from their sum. The odd
        // pixel goes to the second, as in 99999 = 49999 + 50000.
        image.objects[0].statistics.pixel_count = r.pixels / 2;
        image.objects[1].statistics.pixel_count = r.pixels - r.pixels / 2;
        EXPECT_EQ(image_LCh__size_class(image), r.size_class);
    }
}

} // namespace

namespace {

// Means over a hand-made map: hue 0.1 with chroma entries 2 (lightness 10 of 3 pixels) and 4
// (lightness 20 of 1 pixel, lightness 30 of 4 pixels), on the base (50, 10, 3.1).
TEST(ImageLChStatistics, MeanColourWeighsByPixelsAndRunningMeansFavourLaterEntries) {
    LCh_image image = image_LCh__new();
    LCh_object object;
    object.object_id = 1;
    // Illuminant 3 and observer 1 for the base, so the mean's illuminant can be checked against 3.
    object.base_LCh = colour__build_LCh({50.0f, 10.0f, 3.1f}, 3, 1);
    object.map.hues = {{0.1f, 0, 2}};
    // Chroma 2 points at 1 lightness entry from index 0, and chroma 4 at 2 entries from index 1.
    // The fifth field of a lightness entry is its pixel count.
    object.map.chromas = {{2.0f, 0, 1}, {4.0f, 1, 2}};
    object.map.lightnesses = {
        {10.0f, 0, 0, 0, 3, 0, 0}, {20.0f, 0, 0, 0, 1, 0, 0}, {30.0f, 0, 0, 0, 4, 0, 0}};
    image.objects.push_back(object);

    const colour mean = image_LCh__object_mean_colour(image, 1);
    EXPECT_EQ(mean.kind, colour_CIE_LCh);
    EXPECT_EQ(mean.illuminant, 3u);
    // Offsets are weighted by pixels and added to the base: 50 + (30 + 20 + 120) / 8 = 71.25.
    EXPECT_NEAR(mean.coordinates[0], 50.0f + (3 * 10.0f + 20.0f + 4 * 30.0f) / 8, 1e-4);
    // Chroma 2 covers 3 pixels and chroma 4 covers 1 + 4, giving 10 + (6 + 20) / 8 = 13.25.
    EXPECT_NEAR(mean.coordinates[1], 10.0f + (3 * 2.0f + 5 * 4.0f) / 8, 1e-4);
    // 3.2 lies beyond pi: the mean hue is normalised.
    EXPECT_NEAR(mean.coordinates[2], 3.2f - 2 * pi, 1e-4);

    // Each running mean averages the value so far with the next entry, so later entries weigh
    // more: chroma (2 + 4) / 2 = 3, and lightness ((10 + 20) / 2 + 30) / 2 = 22.5, where 30 counts
    // for half.
    EXPECT_FLOAT_EQ(image_LCh__object_running_mean_chroma(image, 1), (2.0f + 4.0f) / 2);
    EXPECT_FLOAT_EQ(image_LCh__object_running_mean_lightness(image, 1),
                    ((10.0f + 20.0f) / 2 + 30.0f) / 2);
}

} // namespace

namespace {

// Duplicating refuses what it cannot copy faithfully: an object of a version the library does
// not know, and a colour map holding more than its entries announce.
TEST_F(ImageLChModel, DuplicatingRefusesUnknownVersionsAndOverfullMaps) {
    const LCh_image image = two_object_image();
    struct row {
        const char* what;
        // A captureless lambda, held as a plain function pointer, that damages one object.
        void (*damage)(LCh_object&);
        const char* function;
        const char* message;
    } rows[] = {
        {"object version 9", [](LCh_object& o) { o.object_version = 9; },
         "duplicate_image_LCh_object", "Unknown object version"},
        {"object version 0", [](LCh_object& o) { o.object_version = 0; },
         "duplicate_image_LCh_object", "Unknown object version"},
        {"a hue announcing more chromas than the map holds",
         [](LCh_object& o) { o.map.hues.back().chroma_count += 1; },
         "duplicate_image_LCh_object_version_4", "image is bigger than expected"},
        {"a lightness entry whose runs lie beyond the runs held",
         [](LCh_object& o) { o.map.lightnesses.back().first_run += 5; },
         "duplicate_image_LCh_object_version_4", "image is bigger than expected"},
        {"runs held that no lightness entry announces",
         [](LCh_object& o) {
             // A run added at the end with no lightness entry pointing at it.
             o.map.runs.push_back({0, 0, 1});
         },
         "duplicate_image_LCh_object_version_4", "image is bigger than expected"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row damages a fresh copy of the sound image, so one row's damage cannot reach the
        // next.
        LCh_image damaged = image;
        // front() is the object built last, "button".
        r.damage(damaged.objects.front());
        expect_error([&] { image_LCh__duplicate_object(damaged.objects.front()); }, r.function,
                     r.message);
        // Duplicating the whole image reports the same function and message as duplicating the
        // object alone.
        expect_error([&] { image_LCh__duplicate(damaged); }, r.function, r.message);
    }
    // Sound objects of every known version are copied, as version 6.
    LCh_image older = image;
    older.objects.front().object_version = 4;
    // Only version 4 is tried here, and its copy comes out as version 6.
    EXPECT_EQ(image_LCh__duplicate(older).objects.front().object_version, 6);
}

} // namespace
