// Every image the library builds and changes must read back as it was written, in both written
// versions: randomly built images with objects away from the image origin, then shifted,
// mirrored, duplicated and deleted at random.

#include "image_fixture.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/image/image_LCh_write.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

class ImageLChRoundTrip : public image_started {};

// Both bounds are included, so uniform(random, 0, 1) yields 0 or 1; the tests use that as a coin
// toss for boolean arguments.
int uniform(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// The float form draws from the half-open range [low, high), so high itself is never returned.
float uniform(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

// An object of a few colours whose runs lie in a box that starts at (left, top).
void add_object(LCh_image& image, std::mt19937& random, int index) {
    const int left = uniform(random, 0, 300);
    const int top = uniform(random, 0, 200);
    const int colours = uniform(random, 1, 3);
    const int rows = uniform(random, 1, 6);
    // One run per colour per row, so rows * colours entries are reserved; 3 colours of 6 rows need
    // 18.
    LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(rows * colours));
    for (int c = 0; c < colours; ++c) {
        const float L = uniform(random, 20.0f, 80.0f);
        const float C = uniform(random, 5.0f, 40.0f);
        const float h = uniform(random, -3.0f, 3.0f);
        // Colour c takes the rows from top + 7c onward, and no colour has more than 6 rows, so the
        // bands never share a row and runs of different colours cannot overlap. Each run starts 0
        // to 40 columns past left and is 1 to 20 long, so an object at left 300 can reach column
        // 359.
        for (int y = 0; y < rows; ++y)
            image_LCh__main_add_LCh_colour_to_colour_map(
                list, L, C, h, 0, 0, 0, static_cast<std::uint16_t>(left + uniform(random, 0, 40)),
                static_cast<std::uint16_t>(top + y + 7 * c),
                static_cast<std::uint16_t>(uniform(random, 1, 20)));
    }
    // The index gives every object in one image its own name.
    image_LCh__build_object(image, list, "object " + std::to_string(index), test_illuminant,
                            test_observer, 5, false, true);
}

// Picks the id of a random object. The image must hold at least one, because uniform(random, 0,
// -1) has no valid range. random_image guards this: it deletes only while more than one object
// remains and adopts a half image only when that half has objects.
std::uint16_t any_object(const LCh_image& image, std::mt19937& random) {
    return image
        .objects[static_cast<std::size_t>(
            uniform(random, 0, static_cast<int>(image.objects.size()) - 1))]
        .object_id;
}

LCh_image random_image(std::mt19937& random) {
    LCh_image image = image_LCh__new();
    const int objects = uniform(random, 1, 4);
    for (int i = 0; i < objects; ++i)
        add_object(image, random, i);
    // Zero to four random edits, so some seeds write an image exactly as it was built.
    for (int step = uniform(random, 0, 4); step > 0; --step) {
        switch (uniform(random, 0, 4)) {
        case 0:
            // Shifts the base colour of one object by fixed offsets, so the written image carries
            // changed colours.
            image_LCh__shift_base_colour(image, any_object(image, random), 3.0f, -2.0f, 0.5f,
                                         test_illuminant, test_observer, false, 5);
            break;
        case 1:
            // Mirrors one object, with the direction flag chosen by a coin toss.
            image_LCh__mirror_objects(image, {any_object(image, random)},
                                      uniform(random, 0, 1) == 1, test_illuminant, test_observer,
                                      5);
            break;
        case 2:
            // Replaces the image by its duplicate, so duplicated images are round-tripped as well.
            image = image_LCh__duplicate(image);
            break;
        case 3: {
            // Half of the image, in image positions.
            LCh_image kept =
                image_LCh__duplicate_rectangle(image, 0, 0, image.image_width / 2u,
                                               image.image_height, uniform(random, 0, 1) == 1);
            // An empty half is dropped, so any_object always has an object to pick.
            if (!kept.objects.empty())
                image = std::move(kept);
            break;
        }
        default:
            // Value 4 deletes an object, but never the last one.
            if (image.objects.size() > 1)
                image_LCh__delete_object(image, any_object(image, random));
        }
    }
    return image;
}

// Compares the header fields and then each object pairwise by index, so a reader that reorders
// objects fails here even if every object survives.
void expect_same_image(const LCh_image& read, const LCh_image& written) {
    EXPECT_EQ(std::tie(read.image_width, read.image_height, read.origin_x, read.origin_y,
                       read.next_object_id, read.spare_word),
              std::tie(written.image_width, written.image_height, written.origin_x,
                       written.origin_y, written.next_object_id, written.spare_word));
    // ASSERT rather than EXPECT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(read.objects.size(), written.objects.size());
    for (std::size_t i = 0; i < read.objects.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const LCh_object& a = read.objects[i];
        const LCh_object& b = written.objects[i];
        EXPECT_EQ(std::tie(a.object_id, a.object_name, a.x, a.y, a.width, a.height, a.displayed,
                           a.rgb_stale, a.render_mode, a.percent_in_gamut, a.linked_objects),
                  std::tie(b.object_id, b.object_name, b.x, b.y, b.width, b.height, b.displayed,
                           b.rgb_stale, b.render_mode, b.percent_in_gamut, b.linked_objects));
        EXPECT_TRUE(colour__equal_named(a.base_colour, b.base_colour, false));
        EXPECT_TRUE(colour__equal(a.base_LCh, b.base_LCh));
        EXPECT_EQ(std::tie(a.statistics.pixel_count, a.statistics.colour_count,
                           a.statistics.hue_start, a.statistics.hue_end),
                  std::tie(b.statistics.pixel_count, b.statistics.colour_count,
                           b.statistics.hue_start, b.statistics.hue_end));
        // The colour map is compared whole, its runs as well as its hue, chroma and lightness
        // levels.
        EXPECT_TRUE(a.map == b.map);
    }
}

TEST_F(ImageLChRoundTrip, EveryBuiltAndChangedImageReadsBackInBothVersions) {
    image_LCh_render_options options;
    options.illuminant = test_illuminant;
    options.observer = test_observer;
    // Thirty fixed seeds build the same images on every run, and the trace names the seed of any
    // failure.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        LCh_image image = random_image(random);
        // Whatever the operations did, every object lies inside the image it belongs to.
        for (const LCh_object& object : image.objects) {
            // Objects are placed in image positions, never left of or above the image origin.
            ASSERT_GE(object.x, image.origin_x);
            ASSERT_GE(object.y, image.origin_y);
            // An object at x 105 and 10 wide, in an image with origin 100, needs an image width of
            // at least 105 - 100 + 10 = 15.
            ASSERT_LE(object.x - image.origin_x + object.width, image.image_width);
            ASSERT_LE(object.y - image.origin_y + object.height, image.image_height);
        }
        float percent = 0.0f;
        // The reference render and its in-gamut percentage are taken once, before writing; each
        // read-back copy must match both exactly.
        const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(image, options, percent);

        // Each image is written in both formats, with write_version_6 for the older one and
        // image_LCh__write for version 7, and the same reader opens both.
        for (bool version_6 : {false, true}) {
            SCOPED_TRACE(version_6 ? "version 6" : "version 7");
            // Both versions share one file name, and each write replaces the last.
            const std::string path = path_in_home("round_trip.lch");
            ASSERT_TRUE(version_6 ? image_LCh__write_version_6(path, image)
                                  : image_LCh__write(path, image));
            // Whatever the reader prints while opening is captured and discarded.
            testing::internal::CaptureStdout();
            std::optional<LCh_image> read =
                image_LCh__open(path, test_illuminant, test_observer, false, 5, true);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(read);
            expect_same_image(*read, image);
            float read_percent = 0.0f;
            EXPECT_EQ(image_LCh__render_RGBA(*read, options, read_percent), pixels);
            // Exact float equality: the same image rendered with the same options must give the
            // same percentage.
            EXPECT_EQ(read_percent, percent);
        }
    }
}

// An object built away from the corner is drawn at its place in the image: its pixels are
// painted, not pushed outside by the origin being counted twice.
TEST_F(ImageLChRoundTrip, ObjectsAwayFromTheCornerAreDrawnWhereTheyAre) {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(2);
    image_LCh__main_add_LCh_colour_to_colour_map(list, 50, 20, 1, 0, 0, 0, 100, 50, 4);
    image_LCh__main_add_LCh_colour_to_colour_map(list, 60, 20, 1, 0, 0, 0, 102, 51, 3);
    image_LCh__build_object(image, list, "away", test_illuminant, test_observer, 5, false, true);
    // The first object spans columns 100 to 104 (runs 100..103 and 102..104) and rows 50 to 51, so
    // its top left becomes the origin and the image is 5 by 2.
    ASSERT_EQ(std::tie(image.origin_x, image.origin_y), std::make_tuple(100u, 50u));
    ASSERT_EQ(std::tie(image.image_width, image.image_height), std::make_tuple(5, 2));

    // A second object up and left of the first: the image grows to hold both.
    LCh_pixel_list second = LCh_pixel_list__create(1);
    image_LCh__main_add_LCh_colour_to_colour_map(second, 30, 10, -1, 0, 0, 0, 90, 45, 2);
    image_LCh__build_object(image, second, "corner", test_illuminant, test_observer, 5, false,
                            true);
    // A run of 2 at (90, 45) moves the origin there. The image now spans columns 90..104 and rows
    // 45..51, which is 15 by 7.
    EXPECT_EQ(std::tie(image.origin_x, image.origin_y), std::make_tuple(90u, 45u));
    EXPECT_EQ(std::tie(image.image_width, image.image_height), std::make_tuple(15, 7));

    image_LCh_render_options options;
    options.illuminant = test_illuminant;
    options.observer = test_observer;
    float percent = 0.0f;
    const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(image, options, percent);
    // Row-major RGBA, with four 16-bit values per pixel, alpha last, in an image 15 pixels wide.
    auto alpha = [&](std::size_t x, std::size_t y) { return pixels[(y * 15 + x) * 4 + 3]; };
    // Subtracting the origin (90, 45) gives the render positions. (0,0) and (1,0) are the second
    // object. (10,5) and (13,5) are the ends of the run at 100..103 in row 50, and (12,6) and
    // (14,6) are the run at 102..104 in row 51. (2,0), (14,5), (11,6) and (0,1) lie just beside
    // runs and stay transparent.
    const std::tuple<std::size_t, std::size_t, std::uint16_t> expected[] = {
        {0, 0, 255}, {1, 0, 255},  {2, 0, 0},    {10, 5, 255}, {13, 5, 255},
        {14, 5, 0},  {12, 6, 255}, {14, 6, 255}, {11, 6, 0},   {0, 1, 0}};
    for (const auto& [x, y, a] : expected) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_EQ(alpha(x, y), a);
    }
}

} // namespace
