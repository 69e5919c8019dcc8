/*
 * Renders small LCh images built from runs of pixels and compares the output with an independent
 * computation or with other rendering paths. add_object turns patches into an object through a
 * pixel list, and block makes patches in which every pixel has its own colour.
 * independent_rendering converts each displayed run's absolute colour to XYZ and then to RGB, and
 * paints runs in list order, so later objects cover earlier ones. Further tests cover the record
 * form, gamut marking and percentages, the display-value cache, the unused-colour search, drawing
 * through a callback, the preview, a recoloured sample and the size limits.
 */
#include "toolbox/image/image_LCh_render.h"

#include "image_fixture.h"
#include "samples/sample_image.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_rgb_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A run of pixels of one absolute colour.
struct patch {
    // Absolute L, C and h of the run, its start column and row in the image, and its pixel count.
    float L, C, h;
    std::uint16_t x, y, count;
};

// Returns the new object's id. Building the object also sizes the image to hold it, as the
// three-by-two test checks.
std::uint16_t add_object(LCh_image& image, const std::vector<patch>& patches, const char* name) {
    LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(patches.size()));
    for (const patch& p : patches)
        image_LCh__main_add_LCh_colour_to_colour_map(list, p.L, p.C, p.h, 0, 0, 0, p.x, p.y,
                                                     p.count);
    return image_LCh__build_object(image, list, name, test_illuminant, test_observer, 5, false,
                                   true);
}

// A block of `columns` x `rows` pixels from (left, top), every pixel its own colour.
std::vector<patch> block(float L, float C, float h, std::uint16_t left, std::uint16_t top,
                         std::uint16_t columns, std::uint16_t rows) {
    std::vector<patch> patches;
    // Each pixel becomes one patch of count 1. L rises 2.5 per column, h 0.1 per column and C 3
    // per row, so a 10 x 6 block gives 60 distinct colours.
    for (std::uint16_t y = 0; y < rows; ++y)
        for (std::uint16_t x = 0; x < columns; ++x)
            patches.push_back({L + 2.5f * x, C + 3.0f * y, h + 0.1f * x, std::uint16_t(left + x),
                               std::uint16_t(top + y), 1});
    return patches;
}

// Sets the five settings the tests vary; other fields, such as recompute, keep their defaults.
image_LCh_render_options options_for(std::uint32_t illuminant, std::uint32_t observer,
                                     bool adaptation, bool marking, std::uint32_t render_mode) {
    image_LCh_render_options options;
    options.illuminant = illuminant;
    options.observer = observer;
    options.chromatic_adaptation = adaptation;
    options.marking = marking;
    options.render_mode = render_mode;
    return options;
}

// The rendering worked out independently: every run's absolute colour through the element
// conversions and the Framework's single-colour translation, painted in list order.
std::vector<std::uint16_t> independent_rendering(const LCh_image& image,
                                                 const image_LCh_render_options& options) {
    const std::size_t width = image.image_width;
    // Four 16-bit values per pixel, all zero, so any pixel left unpainted is transparent black.
    std::vector<std::uint16_t> pixels(width * image.image_height * 4, 0);
    // Out-of-gamut pixels turn black only when marking is on and the render mode is 2, which is
    // what the out-of-gamut test expects.
    const bool mark = options.marking && options.render_mode == 2;
    for (const LCh_object& object : image.objects) {
        if (!object.displayed)
            continue;
        for (const absolute_run& run : absolute_runs(object)) {
            const colour_coordinates XYZ =
                translate__LCh_to_XYZ({run.L, run.C, run.h}, options.illuminant, options.observer);
            __RGB_coordinate RGB = framework__translate_XYZ(
                {XYZ[0], XYZ[1], XYZ[2]}, options.illuminant, options.observer,
                options.chromatic_adaptation, static_cast<int>(options.render_mode));
            if (mark && RGB.in_gamut == 0)
                RGB = {0, 0, 0, 0};
            // Runs are relative to the image origin; adding origin_x and origin_y gives buffer
            // coordinates.
            const std::size_t row = run.y + image.origin_y;
            for (std::size_t x = run.x + image.origin_x; x < run.x + image.origin_x + run.length;
                 ++x) {
                std::uint16_t* p = &pixels[(row * width + x) * 4];
                p[0] = RGB.R;
                p[1] = RGB.G;
                p[2] = RGB.B;
                p[3] = 255;
            }
        }
    }
    return pixels;
}

// Allows each value to differ by one code value and stops after five mismatches so that a
// wholesale failure stays readable. Index i splits into column (i / 4) % width, row (i / 4) /
// width and channel i % 4.
void expect_pixels_near(const std::vector<std::uint16_t>& rendered,
                        const std::vector<std::uint16_t>& expected, std::size_t width) {
    ASSERT_EQ(rendered.size(), expected.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < rendered.size() && mismatches < 5; ++i)
        if (std::abs(int{rendered[i]} - int{expected[i]}) > 1) {
            ++mismatches;
            ADD_FAILURE() << "pixel (" << (i / 4) % width << ", " << (i / 4) / width << ") value "
                          << i % 4 << ": " << rendered[i] << " instead of " << expected[i];
        }
}

// Every display value of an object set to (R, G, B).
void set_display_values(LCh_object& object, std::uint16_t R, std::uint16_t G, std::uint16_t B) {
    // Overwriting every entry lets a test tell cached values apart from freshly converted ones.
    for (LCh_lightness_entry& entry : object.map.lightnesses) {
        entry.R = R;
        entry.G = G;
        entry.B = B;
    }
}

class ImageLChRender : public image_started {};

TEST_F(ImageLChRender, ThreeByTwoImageGivesSixPixelsInRowOrder) {
    LCh_image image = image_LCh__new();
    add_object(image, block(30.0f, 20.0f, 0.3f, 0, 0, 3, 2), "six");
    ASSERT_EQ(image.image_width, 3);
    ASSERT_EQ(image.image_height, 2);
    const image_LCh_render_options options = options_for(1, 2, false, true, 5);
    float percent = -1.0f;
    // The positional overload, given the same illuminant, observer and render mode 5 as options.
    const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(
        image, options.illuminant, options.observer, false, false, true, 5, true, percent);
    ASSERT_EQ(pixels.size(), 6u * 4u);
    expect_pixels_near(pixels, independent_rendering(image, options), 3);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(pixels[i * 4 + 3], 255) << "pixel " << i;
    // All six colours lie in the gamut, so the share is 100.
    EXPECT_FLOAT_EQ(percent, 100.0f);
}

// Two overlapping objects and a hidden one, rendered under several conditions and compared
// pixel by pixel with the independent computation.
TEST_F(ImageLChRender, MatchesIndependentComputation) {
    struct condition {
        const char* name;
        std::uint32_t illuminant, observer;
        bool adaptation, marking;
        std::uint32_t render_mode;
    };
    const condition conditions[] = {
        {"D65/10, no adaptation", 1, 2, false, true, 5},
        {"D50/2 with adaptation (base colours change pair)", 2, 1, true, true, 5},
        {"A/10 with adaptation, marking", 3, 2, true, true, 2},
    };
    for (const condition& c : conditions) {
        SCOPED_TRACE(c.name);
        LCh_image image = image_LCh__new();
        add_object(image, block(35.0f, 30.0f, 0.6f, 0, 0, 10, 6), "back");
        add_object(image, block(70.0f, 10.0f, -2.2f, 4, 2, 4, 3), "front");
        const std::uint16_t hidden =
            add_object(image, block(50.0f, 40.0f, 2.0f, 11, 0, 3, 7), "hidden");
        image_LCh__hide_object(image, hidden);
        // New objects go to the front of the list, so front() is the hidden object. Marking it
        // stale shows below that rendering does not convert hidden objects.
        image.objects.front().rgb_stale = true;
        // The width of 14 comes from the hidden object's columns 11..13, so hidden objects still
        // count toward the image size.
        ASSERT_EQ(image.image_width, 14);
        // "back" is last in the list, so it covers "front" where they overlap.
        ASSERT_EQ(image.objects.back().object_name, "back");

        const image_LCh_render_options options =
            options_for(c.illuminant, c.observer, c.adaptation, c.marking, c.render_mode);
        float percent = -1.0f;
        const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(image, options, percent);
        // After rendering, the base colour of "back" carries the render's illuminant.
        EXPECT_EQ(image.objects.back().base_LCh.illuminant, c.illuminant);
        expect_pixels_near(pixels, independent_rendering(image, options), image.image_width);
        // The hidden object stays unpainted and unconverted.
        EXPECT_EQ(pixels[(0 * 14 + 12) * 4 + 3], 0);
        EXPECT_TRUE(image.objects.front().rgb_stale);
        EXPECT_GT(percent, 0.0f);
        EXPECT_LE(percent, 100.0f);
    }
}

// The records form holds the 16-bit buffer's values with the in-gamut byte 1, overlaps and
// hidden objects included.
TEST_F(ImageLChRender, RecordsHoldWhatTheBufferHolds) {
    LCh_image image = image_LCh__new();
    add_object(image, block(35.0f, 30.0f, 0.6f, 0, 0, 7, 4), "back");
    add_object(image, block(70.0f, 10.0f, -2.2f, 2, 1, 3, 4), "front");
    const std::uint16_t hidden = add_object(image, block(50.0f, 40.0f, 2.0f, 8, 0, 2, 5), "hidden");
    image_LCh__hide_object(image, hidden);
    const image_LCh_render_options options =
        options_for(test_illuminant, test_observer, false, true, 2);
    float buffer_percent = -1.0f;
    const std::vector<std::uint16_t> pixels =
        image_LCh__render_RGBA(image, options, buffer_percent);
    const std::size_t count = pixels.size() / 4;
    // The records start filled with 0xEE, so any byte the render fails to write would show.
    std::vector<std::byte> records(count * image_LCh_RGBA_record_size, std::byte{0xEE});
    float records_percent = -1.0f;
    image_LCh__render_RGBA_records(image, options, records.data(), records_percent);
    EXPECT_EQ(records_percent, buffer_percent);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t values[4];
        // A record's first 8 bytes are the four 16-bit values, and byte 8 is the in-gamut flag.
        std::memcpy(values, &records[i * image_LCh_RGBA_record_size], sizeof values);
        SCOPED_TRACE("pixel " + std::to_string(i));
        EXPECT_TRUE(std::equal(values, values + 4, &pixels[i * 4]));
        EXPECT_EQ(records[i * image_LCh_RGBA_record_size + 8], std::byte{1});
    }
}

// Runs of every length from 1 to 17 pixels at shifting columns, partly covered by a later
// object: each pixel of a run, and no byte beside it, takes the run's colour, in the buffer and
// in the records (whose in-gamut byte is 1 and padding byte 0 everywhere, background included).
TEST_F(ImageLChRender, RunsOfEveryLengthFillExactlyTheirPixels) {
    LCh_image image = image_LCh__new();
    std::vector<patch> runs;
    // The run of length n sits on row n - 1 from column n % 3. Length 17 therefore spans columns
    // 2..18, giving the width of 19, and the "over" block at columns 5..6 of rows 3..8 covers part
    // of the runs.
    for (std::uint16_t length = 1; length <= 17; ++length)
        runs.push_back({30.0f + 2.0f * length, 25.0f, 0.4f + 0.1f * length,
                        static_cast<std::uint16_t>(length % 3),
                        static_cast<std::uint16_t>(length - 1), length});
    add_object(image, runs, "runs");
    add_object(image, block(60.0f, 10.0f, 1.0f, 5, 3, 2, 6), "over");
    ASSERT_EQ(image.image_width, 19);
    const image_LCh_render_options options =
        options_for(test_illuminant, test_observer, false, true, 5);
    float percent = -1.0f;
    const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(image, options, percent);
    expect_pixels_near(pixels, independent_rendering(image, options), image.image_width);

    const std::size_t count = pixels.size() / 4;
    std::vector<std::byte> records(count * image_LCh_RGBA_record_size, std::byte{0xEE});
    image_LCh__render_RGBA_records(image, options, records.data(), percent);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        std::uint16_t values[4];
        std::memcpy(values, &records[i * image_LCh_RGBA_record_size], sizeof values);
        EXPECT_TRUE(std::equal(values, values + 4, &pixels[i * 4]));
        EXPECT_EQ(records[i * image_LCh_RGBA_record_size + 8], std::byte{1});
        // Byte 9 is padding and must be 0 for every pixel.
        EXPECT_EQ(records[i * image_LCh_RGBA_record_size + 9], std::byte{0});
    }
}

TEST_F(ImageLChRender, AllObjectsHiddenGivesTransparentBlack) {
    LCh_image image = image_LCh__new();
    add_object(image, block(35.0f, 30.0f, 0.6f, 0, 0, 4, 3), "a");
    add_object(image, block(60.0f, 10.0f, 1.6f, 1, 1, 2, 2), "b");
    image_LCh__hide_all_shown(image);
    float percent = -1.0f;
    const std::vector<std::uint16_t> pixels =
        image_LCh__render_RGBA(image, options_for(1, 2, false, true, 5), percent);
    ASSERT_EQ(pixels.size(), 4u * 3u * 4u);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 0) << "value " << i;
    // With nothing displayed the share is 0.
    EXPECT_EQ(percent, 0.0f);
}

// A click on a pixel names the object the render shows there, and the principal object is the
// one painted last among the displayed ones.
TEST_F(ImageLChRender, ObjectAtAndPrincipalFollowThePaintingOrder) {
    LCh_image image = image_LCh__new();
    const std::uint16_t a = add_object(image, block(35.0f, 30.0f, 0.6f, 0, 0, 4, 3), "a");
    const std::uint16_t b = add_object(image, block(60.0f, 10.0f, 1.6f, 1, 1, 2, 2), "b");
    // Later objects of the list paint over earlier ones.
    const std::uint16_t top = image.objects.back().object_id;
    // Pixels (1, 1) and (2, 2) lie in both blocks, so the object painted last names them. (0, 0)
    // and (3, 2) lie only in a, while (4, 0) and (0, 3) lie outside both.
    const std::uint16_t under = top == a ? b : a;
    EXPECT_EQ(image_LCh__object_at(image, 1, 1), top);
    EXPECT_EQ(image_LCh__object_at(image, 2, 2), top);
    EXPECT_EQ(image_LCh__object_at(image, 0, 0), a);
    EXPECT_EQ(image_LCh__object_at(image, 3, 2), a);
    EXPECT_EQ(image_LCh__object_at(image, 4, 0), std::nullopt);
    EXPECT_EQ(image_LCh__object_at(image, 0, 3), std::nullopt);
    EXPECT_EQ(image_LCh__principal_object(image), top);

    // A hidden object is neither painted nor principal.
    image_LCh__hide_object(image, top);
    EXPECT_EQ(image_LCh__object_at(image, 1, 1), under);
    EXPECT_EQ(image_LCh__principal_object(image), under);
    // With every object hidden nothing is under a pixel and the last object is principal.
    image_LCh__hide_all_shown(image);
    EXPECT_EQ(image_LCh__object_at(image, 0, 0), std::nullopt);
    EXPECT_EQ(image_LCh__principal_object(image), top);
}

// Two colours well inside sRGB (4 pixels) and one far outside it (2 pixels).
TEST_F(ImageLChRender, OutOfGamutMarking) {
    struct row {
        bool marking;
        std::uint32_t render_mode;
        bool black;
    };
    // Only marking together with render mode 2 turns out-of-gamut pixels black.
    const row rows[] = {{true, 2, true}, {false, 2, false}, {true, 5, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("marking ") + (r.marking ? "on" : "off") + ", mode " +
                     std::to_string(r.render_mode));
        LCh_image image = image_LCh__new();
        // Columns 0..1 of both rows are in gamut, and column 2 of each row, at C 130, is not: 4 of
        // 6 pixels, or 66.67 percent.
        add_object(image,
                   {{60.0f, 5.0f, 0.5f, 0, 0, 2},
                    {40.0f, 8.0f, 2.0f, 0, 1, 2},
                    {50.0f, 130.0f, 0.7f, 2, 0, 1},
                    {50.0f, 130.0f, 0.7f, 2, 1, 1}},
                   "mixed");
        float percent = -1.0f;
        const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(
            image, options_for(1, 2, false, r.marking, r.render_mode), percent);
        EXPECT_NEAR(percent, 4.0f / 6.0f * 100.0f, 1e-3f);
        EXPECT_NEAR(image.objects.front().percent_in_gamut, 4.0f / 6.0f * 100.0f, 1e-3f);
        for (std::size_t y = 0; y < 2; ++y) {
            // (y * 3 + 2) * 4 is the column-2 pixel of row y in the 3-wide image.
            const std::uint16_t* out = &pixels[(y * 3 + 2) * 4];
            const bool black = out[0] == 0 && out[1] == 0 && out[2] == 0;
            EXPECT_EQ(black, r.black) << "row " << y;
            EXPECT_EQ(out[3], 255);
            const std::uint16_t* in = &pixels[(y * 3 + 0) * 4];
            EXPECT_GT(in[0] + in[1] + in[2], 0) << "row " << y;
        }
    }
}

TEST_F(ImageLChRender, ImagePercentageTruncatesEachObjectsShare) {
    struct object_share {
        std::uint32_t pixels;
        float percent;
        bool displayed;
    };
    struct row {
        const char* name;
        std::vector<object_share> objects;
        float expected;
    };
    // Each displayed object counts pixel_count * percent / 100 pixels in gamut, truncated, and the
    // image share is their sum over the displayed pixel total. 3 pixels at 50 % count as 1, giving
    // 1 of 3, and two such objects give 2 of 6. 100 at 100 % plus 50 at 50 % gives 125 of 150.
    const row rows[] = {
        {"100 at 100 % and 50 at 50 %", {{100, 100.0f, true}, {50, 50.0f, true}}, 125.0f / 1.5f},
        {"half of 3 pixels is 1", {{3, 50.0f, true}}, 100.0f / 3.0f},
        {"fractions lost at every object", {{3, 50.0f, true}, {3, 50.0f, true}}, 200.0f / 6.0f},
        {"hidden objects do not count", {{10, 0.0f, false}, {10, 70.0f, true}}, 70.0f},
        {"no pixels", {{0, 0.0f, true}}, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        LCh_image image = image_LCh__new();
        for (const object_share& share : r.objects) {
            LCh_object object;
            object.statistics.pixel_count = share.pixels;
            object.percent_in_gamut = share.percent;
            object.displayed = share.displayed;
            image.objects.push_back(std::move(object));
        }
        EXPECT_NEAR(image_LCh__percent_in_gamut(image), r.expected, 1e-4f);
    }
}

TEST_F(ImageLChRender, ObjectWithoutPixelsHasNoShareInGamut) {
    // Built by hand: one hue, one chroma and one lightness entry, with no runs, so nothing is
    // painted.
    LCh_object object;
    object.base_colour = colour__build_LCh({50.0f, 20.0f, 1.0f}, test_illuminant, test_observer);
    object.base_LCh = colour__copy(object.base_colour);
    object.map.hues.push_back({0.0f, 0, 1});
    object.map.chromas.push_back({0.0f, 0, 1});
    object.map.lightnesses.push_back({0.0f, 0, 0, 0, 0, 0, 0});
    object.rgb_stale = true;
    image_LCh__convert_object_RGB(object,
                                  options_for(test_illuminant, test_observer, false, true, 5));
    // With no pixels the share is 0.
    EXPECT_EQ(object.percent_in_gamut, 0.0f);
    EXPECT_FALSE(object.rgb_stale);
    // The one colour was still converted.
    EXPECT_GT(object.map.lightnesses[0].R + object.map.lightnesses[0].G, 0);
}

// Cached display values are reused while the conditions hold and recomputed when they change.
TEST_F(ImageLChRender, CacheRuleDecidesWhatIsConverted) {
    LCh_image image = image_LCh__new();
    add_object(image, block(45.0f, 25.0f, -1.0f, 0, 0, 3, 2), "cached");
    image_LCh_render_options options = options_for(test_illuminant, test_observer, false, true, 5);
    float percent = 0.0f;
    const std::vector<std::uint16_t> fresh = image_LCh__render_RGBA(image, options, percent);
    LCh_object& object = image.objects.front();
    // Staleness depends on illuminant, observer and mode: mode 5 matches the render and mode 2
    // does not.
    EXPECT_FALSE(image_LCh__rgb_is_stale(object, test_illuminant, test_observer, 5));
    EXPECT_TRUE(image_LCh__rgb_is_stale(object, test_illuminant, test_observer, 2));
    EXPECT_EQ(object.render_mode, 5u);

    // A sentinel written into every entry shows whether the next render converted again or reused
    // the cache.
    const std::uint16_t sentinel = 1000;
    set_display_values(object, sentinel, sentinel, sentinel);
    options.recompute = false;
    EXPECT_EQ(image_LCh__render_RGBA(image, options, percent)[0], sentinel)
        << "same conditions: the cache is used";

    options.recompute = true;
    // Recompute forces conversion, so the result equals the first render.
    EXPECT_EQ(image_LCh__render_RGBA(image, options, percent), fresh) << "recompute asked";

    set_display_values(object, sentinel, sentinel, sentinel);
    options.recompute = false;
    options.render_mode = 2;
    EXPECT_NE(image_LCh__render_RGBA(image, options, percent)[0], sentinel)
        << "render mode changed";
    EXPECT_EQ(object.render_mode, 2u);

    set_display_values(object, sentinel, sentinel, sentinel);
    image_LCh__force_RGB_recalculation(image, options);
    EXPECT_NE(object.map.lightnesses[0].R, sentinel) << "forced";
}

TEST_F(ImageLChRender, FindUnusedRGB) {
    const image_LCh_render_options options =
        options_for(test_illuminant, test_observer, false, true, 5);
    LCh_image image = image_LCh__new();
    add_object(image, block(45.0f, 25.0f, -1.0f, 0, 0, 2, 1), "used");
    float percent = 0.0f;
    image_LCh__render_RGBA(image, options, percent);
    LCh_object& object = image.objects.front();
    ASSERT_EQ(object.map.lightnesses.size(), 2u);

    using triple = std::array<std::uint16_t, 3>;
    // With (254, 254, 254) and (254, 254, 253) in use, the search answers (254, 254, 252).
    object.map.lightnesses[0].R = 254;
    object.map.lightnesses[0].G = 254;
    object.map.lightnesses[0].B = 254;
    object.map.lightnesses[1].R = 254;
    object.map.lightnesses[1].G = 254;
    object.map.lightnesses[1].B = 253;
    EXPECT_EQ(image_LCh__find_unused_RGB(image, options), (triple{254, 254, 252}));

    // A stale object is converted before it is searched, so its old values no longer count.
    object.rgb_stale = true;
    // After reconversion neither entry holds (254, 254, 254), so that colour is free again.
    EXPECT_EQ(image_LCh__find_unused_RGB(image, options), (triple{254, 254, 254}));
    EXPECT_FALSE(object.rgb_stale);

    // A hidden object's values do not count, so (254, 254, 254) is free even though that object
    // holds it.
    image_LCh__hide_all_shown(image);
    set_display_values(object, 254, 254, 254);
    EXPECT_EQ(image_LCh__find_unused_RGB(image, options), (triple{254, 254, 254}));
}

struct drawn_run {
    std::uint32_t x, y, length;
    std::uint16_t R, G, B;
};

// Callback for the draw functions: context is the vector of drawn_run that each run is appended
// to.
void collect_run(void* context, std::uint32_t x, std::uint32_t y, std::uint32_t length,
                 std::uint16_t R, std::uint16_t G, std::uint16_t B) {
    static_cast<std::vector<drawn_run>*>(context)->push_back({x, y, length, R, G, B});
}

TEST_F(ImageLChRender, DrawingThroughACallbackPaintsWhatTheBufferHolds) {
    LCh_image image = image_LCh__new();
    add_object(image, block(35.0f, 30.0f, 0.6f, 0, 0, 5, 3), "back");
    const std::uint16_t front = add_object(image, block(70.0f, 10.0f, -2.2f, 2, 1, 2, 3), "front");
    image_LCh_render_options options = options_for(test_illuminant, test_observer, false, true, 5);
    float percent = 0.0f;
    const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(image, options, percent);

    image.objects.front().rgb_stale = true; // drawing converts it again
    std::vector<drawn_run> runs;
    image_LCh__draw(image, options, collect_run, &runs);
    EXPECT_FALSE(image.objects.front().rgb_stale);
    // Repaints the reported runs into a buffer of the render's layout with alpha 255. Equality
    // with the render means the runs cover exactly the painted pixels in the same colours, and the
    // background stays zero.
    std::vector<std::uint16_t> drawn(pixels.size(), 0);
    for (const drawn_run& run : runs)
        for (std::uint32_t x = run.x; x < run.x + run.length; ++x) {
            std::uint16_t* p = &drawn[(run.y * image.image_width + x) * 4];
            p[0] = run.R;
            p[1] = run.G;
            p[2] = run.B;
            p[3] = 255;
        }
    EXPECT_EQ(drawn, pixels);

    std::vector<drawn_run> front_runs;
    image_LCh__draw_object(image, front, options, collect_run, &front_runs);
    std::uint32_t front_pixels = 0;
    for (const drawn_run& run : front_runs)
        front_pixels += run.length;
    // The front object is 2 x 3 = 6 pixels, all of which image_LCh__draw_object reports.
    EXPECT_EQ(front_pixels, 6u);
}

TEST_F(ImageLChRender, PreviewAgreesWithTheListConversion) {
    LCh_image image = image_LCh__new();
    add_object(image,
               {{60.0f, 5.0f, 0.5f, 0, 0, 2},
                {40.0f, 30.0f, 2.0f, 0, 1, 2},
                {50.0f, 130.0f, 0.7f, 2, 0, 1},
                {80.0f, 20.0f, -1.5f, 2, 1, 1}},
               "preview");
    const image_LCh_render_options options =
        options_for(test_illuminant, test_observer, false, false, 5);
    // The duplicate, converted through the list path, is the reference. The preview must match it
    // within one code value per entry and in gamut share to 1e-4.
    LCh_image listed = image_LCh__duplicate(image);
    image_LCh__force_RGB_recalculation(listed, options);
    image_LCh__calculate_preview_RGB(image, colour_RGB_device, options);
    const LCh_object& a = image.objects.front();
    const LCh_object& b = listed.objects.front();
    ASSERT_EQ(a.map.lightnesses.size(), b.map.lightnesses.size());
    for (std::size_t i = 0; i < a.map.lightnesses.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_NEAR(a.map.lightnesses[i].R, b.map.lightnesses[i].R, 1);
        EXPECT_NEAR(a.map.lightnesses[i].G, b.map.lightnesses[i].G, 1);
        EXPECT_NEAR(a.map.lightnesses[i].B, b.map.lightnesses[i].B, 1);
    }
    EXPECT_NEAR(a.percent_in_gamut, b.percent_in_gamut, 1e-4f);
    // The C 130 colour keeps the share below 100, so the comparison includes an out-of-gamut
    // entry.
    EXPECT_LT(a.percent_in_gamut, 100.0f);
    // The preview leaves the cached values valid for mode 5.
    EXPECT_FALSE(image_LCh__rgb_is_stale(a, test_illuminant, test_observer, 5));
}

// The demo's sample, recoloured as the image method recolours it (the last displayed object, with
// its links), against the independent computation: every pixel within 1 code value.
TEST_F(ImageLChRender, TheRecolouredSampleMatchesAnIndependentRendering) {
    const std::string path = path_in_home("sample.lch");
    sample_image__write(path);
    std::optional<LCh_image> image = image_LCh__open(path, 1, 1, true, 5, true);
    ASSERT_TRUE(image);
    // The principal object is the last displayed one in list order, the same rule the
    // painting-order test checks for image_LCh__principal_object.
    std::uint16_t principal = 0;
    for (const LCh_object& object : image->objects)
        if (object.displayed)
            principal = object.object_id;
    ASSERT_NE(principal, 0);
    image_LCh__recolour_to_XYZ(*image, principal, {10.6f, 14.5f, 19.0f}, 1, 1, true, 5, true);
    const image_LCh_render_options options = options_for(1, 1, false, true, 5);
    float percent = 0;
    const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(*image, options, percent);
    expect_pixels_near(pixels, independent_rendering(*image, options), image->image_width);
    // The recoloured sample stays almost entirely within the gamut.
    EXPECT_GT(percent, 99.0f);
}

} // namespace

// Sizes come from the file's header: an image without pixels or beyond the limit is refused,
// naming the size, before anything is converted or allocated.
TEST_F(ImageLChRender, SizesWithoutPixelsOrBeyondTheLimitAreRefused) {
    const struct {
        std::uint16_t width, height;
        const char* message;
        const char* size;
    } cases[] = {
        {0, 5, "image has no pixels", "0 x 5 pixels"},
        {7, 0, "image has no pixels", "7 x 0 pixels"},
        {65495, 65532, "image too large to render", "65495 x 65532 pixels"},
        {16385, 16384, "image too large to render", "16385 x 16384 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        LCh_image image = image_LCh__new();
        add_object(image, block(30.0f, 20.0f, 0.3f, 0, 0, 3, 2), "small");
        // The 3 x 2 object stays as built; only the recorded size changes.
        image.image_width = c.width;
        image.image_height = c.height;
        float percent = 0.0f;
        // Ten bytes hold at most one record, so the refusal has to come before anything is
        // written.
        std::vector<std::byte> records(10);
        // Both entry points, the buffer and the records, must refuse with the same message.
        for (const bool into_records : {false, true}) {
            testing::internal::CaptureStdout();
            try {
                if (into_records)
                    image_LCh__render_RGBA_records(image, options_for(1, 2, false, true, 5),
                                                   records.data(), percent);
                else
                    image_LCh__render_RGBA(image, options_for(1, 2, false, true, 5), percent);
                ADD_FAILURE() << "rendered";
            } catch (const E_tanagrin_error& error) {
                EXPECT_EQ(error.message(), c.message);
            }
            // The message names the size.
            EXPECT_NE(testing::internal::GetCapturedStdout().find(c.size), std::string::npos);
        }
    }
    // The limit itself still renders (only checked, not painted, here: 2^28 pixels).
    LCh_image at_limit = image_LCh__new();
    at_limit.image_width = 16384;
    at_limit.image_height = 16384;
    EXPECT_NO_THROW(image_LCh__check_render_size(at_limit, "test"));
}
