/*
 * Tests object separation. Each test builds an object from one-pixel runs with textured_object,
 * asks image_LCh__separate_object or one of its automatic or whole-image variants for new objects,
 * and checks every result pixel against the source's own runs through pixels_of. Area criteria are
 * rectangles, squares or another object's mask, in object or image positions, optionally inverted
 * or keeping the outside. Colour criteria are LCh boxes, colour differences, component replacement
 * or automatic clustering by tolerance. Results join the same image under fresh ids while the
 * source keeps its pixels, and expect_valid_map checks the ordering of each new colour map.
 * Several tests also check that the global current base colour generator method is the same after
 * a separation as before, even when the separation fails.
 */
#include "toolbox/image/image_LCh_separate.h"

#include "image_fixture.h"
#include "tests/support/library_error.h"
#include "toolbox/base_colour/base_colour_generator_arithmetic_mean.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/ms89.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using position = std::pair<std::uint32_t, std::uint32_t>;
using pixel_colours = std::map<position, colour_coordinates>;

// An object of width x height pixels, one run per pixel, coloured by colour_of(x, y); placed at
// (0, 0) so that the new image's origin is 0.
std::uint16_t textured_object(LCh_image& image, std::uint16_t width, std::uint16_t height,
                              const std::function<colour_coordinates(int, int)>& colour_of) {
    // width * height runs, one per pixel, with the count formed in 32 bits.
    LCh_pixel_list list = LCh_pixel_list__create(std::uint32_t{width} * height);
    for (std::uint16_t y = 0; y < height; ++y)
        for (std::uint16_t x = 0; x < width; ++x) {
            const colour_coordinates c = colour_of(x, y);
            // Each pixel becomes a run of length 1 at (x, y), carrying the LCh from colour_of.
            image_LCh__main_add_LCh_colour_to_colour_map(
                list, c[0], c[1], c[2], static_cast<std::uint16_t>(c[0]), 7, 9, x, y, 1);
        }
    // Returns the id of the new object, which each test then uses for every later call.
    return image_LCh__build_object(image, list, "texture", test_illuminant, test_observer, 5, false,
                                   true);
}

// Lightness is 40, 45 or 50 by column modulo 3, hue is 0.5 or 0.8 by row parity, and chroma is
// fixed at 20, which makes six colours. For example, pixel (4, 1) gets L 45, h 0.8.
colour_coordinates three_colour_texture(int x, int y) {
    return {40.0f + 5.0f * static_cast<float>(x % 3), 20.0f,
            0.5f + 0.3f * static_cast<float>(y % 2)};
}

// Four vertical regions 6, 10, 11 and 13 columns wide over 30 rows, their colours at least 40
// apart in CIE Lab; within a region four shades no more than 2 apart.
constexpr int region_edges[] = {0, 6, 16, 27, 40};
const colour_coordinates region_colours[] = {
    {30.0f, 10.0f, 0.5f}, {70.0f, 10.0f, 0.5f}, {50.0f, 60.0f, 2.0f}, {50.0f, 60.0f, -1.5f}};

// x must be below 40, the last edge. The scan stops at the first edge above x, so x = 16 gives
// region 2 and x = 15 gives region 1.
int region_of(std::uint32_t x) {
    int r = 0;
    while (static_cast<int>(x) >= region_edges[r + 1])
        ++r;
    return r;
}

// Each region's colour gets one of four shades, chosen by (x + 2y) mod 4. Lightness moves by -0.8,
// -0.3, +0.3 or +0.8, and chroma by -0.5 on even shades and +0.5 on odd ones. Pixel (1, 1) gets
// shade 3, so in region 0 it is L 30.8, C 10.5.
colour_coordinates four_regions(int x, int y) {
    const colour_coordinates& c = region_colours[region_of(static_cast<std::uint32_t>(x))];
    const int shade = (x + 2 * y) % 4;
    const float dL[] = {-0.8f, -0.3f, 0.3f, 0.8f};
    return {c[0] + dL[shade], c[1] + (shade % 2 ? 0.5f : -0.5f), c[2]};
}

// Expands each run into one entry per pixel, keyed by the position absolute_runs reports. The
// tests compare these keys with image positions.
pixel_colours pixels_of(const LCh_object& object) {
    pixel_colours pixels;
    for (const absolute_run& run : absolute_runs(object))
        for (std::uint32_t i = 0; i < run.length; ++i)
            pixels[{run.x + i, run.y}] = {run.L, run.C, run.h};
    return pixels;
}

void expect_same_colour(const colour_coordinates& a, const colour_coordinates& b) {
    // Three decimals are kept; base colour exchanges add float noise well below that.
    EXPECT_NEAR(a[0], b[0], 2e-3);
    EXPECT_NEAR(a[1], b[1], 2e-3);
    EXPECT_NEAR(hue_difference(a[2], b[2]), 0.0f, 2e-3);
}

// Every (hue, chroma, lightness) triple once, in ascending order at every level.
void expect_valid_map(const LCh_object& object) {
    const LCh_colour_map& map = object.map;
    // Neighbouring offsets must differ by more than 0.000499, so they stay distinct at three
    // decimals. Hues are checked across the whole list, chromas within each hue and lightnesses
    // within each chroma.
    for (std::size_t i = 1; i < map.hues.size(); ++i)
        EXPECT_GT(map.hues[i].offset - map.hues[i - 1].offset, 0.000499f);
    for (const LCh_hue_entry& hue : map.hues)
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            // The chromas of one hue lie together from first_chroma, and the lightnesses of one
            // chroma from first_lightness.
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            if (c > 0) {
                EXPECT_GT(chroma.offset - map.chromas[hue.first_chroma + c - 1].offset, 0.000499f);
            }
            for (std::uint32_t l = 1; l < chroma.lightness_count; ++l)
                EXPECT_GT(map.lightnesses[chroma.first_lightness + l].offset -
                              map.lightnesses[chroma.first_lightness + l - 1].offset,
                          0.000499f);
        }
}

std::vector<std::uint16_t> separate(LCh_image& image, std::uint16_t id,
                                    const separation_request& request) {
    // Fixes the illuminant, the observer and the trailing arguments, so each test states only the
    // object and the request.
    return image_LCh__separate_object(image, id, request, test_illuminant, test_observer, false, 5);
}

std::vector<std::uint16_t> automatic(LCh_image& image, std::uint16_t id, float tolerance_value,
                                     std::uint32_t formula = difference_CIE_Lab,
                                     const separation_area& area = separation_criteria__no_area()) {
    // Defaults to CIE Lab differences over the whole object.
    return image_LCh__automatic_separation(tolerance_value, formula, image, id, area,
                                           test_illuminant, test_observer, false, 5);
}

std::set<std::uint16_t> ids_of(const LCh_image& image) {
    std::set<std::uint16_t> ids;
    for (const LCh_object& object : image.objects)
        ids.insert(object.object_id);
    return ids;
}

class ImageLChSeparation : public image_started {};

TEST_F(ImageLChSeparation, RectangleSelectsItsSquareAndTheInverseTheRest) {
    LCh_image image = image_LCh__new();
    const std::uint16_t source_id = textured_object(image, 40, 30, three_colour_texture);
    // The source lies at (3, 2) of the image.
    LCh_object& source = image_LCh__get_object(image, source_id);
    // Moving the source by hand needs the image size widened to match: 40 + 3 by 30 + 2.
    source.x = 3;
    source.y = 2;
    image.image_width = 43;
    image.image_height = 32;
    const pixel_colours before = pixels_of(source);
    const LCh_colour_map map_before = source.map;

    struct row {
        const char* name;
        std::uint8_t flags;
        std::uint32_t pixels;
        std::function<bool(std::uint32_t, std::uint32_t)> selected; // image positions
    };
    auto in_square = [](std::uint32_t x, std::uint32_t y, std::uint32_t from) {
        return x >= from && x <= from + 5 && y >= from && y <= from + 5;
    };
    // rectangle(10, 10, 5, 5) covers positions 10 to 15 both ways, a 6 by 6 square of 36 pixels;
    // inverted, it keeps 1200 - 36 = 1164. In object positions the square sits at image columns
    // 13..18 and rows 12..17, which the lambdas undo by subtracting the source's (3, 2).
    const std::vector<row> rows = {
        {"object positions", 0, 36,
         [&](std::uint32_t x, std::uint32_t y) { return in_square(x - 3, y - 2, 10); }},
        {"inverted", separation_area_invert, 1164,
         [&](std::uint32_t x, std::uint32_t y) { return !in_square(x - 3, y - 2, 10); }},
        {"image positions", separation_area_image_coordinates, 36,
         [&](std::uint32_t x, std::uint32_t y) { return in_square(x, y, 10); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::set<std::uint16_t> ids_before = ids_of(image);
        separation_request request;
        request.area = separation_criteria__rectangle(10, 10, 5, 5, r.flags);
        EXPECT_EQ(request.area.kind, separation_area_square);
        // Every pass separates the same source again and adds a new object, so the image ends with
        // the source plus three results.
        const std::vector<std::uint16_t> made = separate(image, source_id, request);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_FALSE(ids_before.contains(made[0]));
        const LCh_object& result = image_LCh__get_object(image, made[0]);
        EXPECT_EQ(result.statistics.pixel_count, r.pixels);
        const pixel_colours pixels = pixels_of(result);
        EXPECT_EQ(pixels.size(), r.pixels);
        // Every result pixel must exist in the source at the same position and keep its stored
        // colour.
        for (const auto& [at, colour] : pixels) {
            EXPECT_TRUE(r.selected(at.first, at.second)) << at.first << ", " << at.second;
            ASSERT_TRUE(before.contains(at));
            expect_same_colour(colour, before.at(at));
        }
        // Nothing was recoloured, so the result needs no RGB refresh.
        EXPECT_FALSE(result.rgb_stale);
        expect_valid_map(result);
    }
    // Separation copies pixels out and leaves the source's map untouched.
    EXPECT_TRUE(image_LCh__get_object(image, source_id).map == map_before);
    EXPECT_EQ(image.objects.size(), 4u);
}

TEST_F(ImageLChSeparation, AreaSeparationKeepsThePassingPartOfARunWhole) {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(4);
    for (std::uint16_t y = 0; y < 4; ++y)
        image_LCh__main_add_LCh_colour_to_colour_map(list, 50, 10, 1, 1, 2, 3, 0, y, 20);
    const std::uint16_t id = image_LCh__build_object(image, list, "rows", test_illuminant,
                                                     test_observer, 5, false, true);
    separation_request request;
    // Rows 0 to 3 each hold one 20-long run from column 0. The rectangle covers columns 5..9 and
    // rows 1..3.
    request.area = separation_criteria__rectangle(5, 1, 4, 2);
    const std::vector<std::uint16_t> made = separate(image, id, request);
    ASSERT_EQ(made.size(), 1u);
    const LCh_object& result = image_LCh__get_object(image, made[0]);
    EXPECT_EQ(
        std::tie(result.x, result.y, result.width, result.height),
        std::make_tuple(std::uint16_t{5}, std::uint16_t{1}, std::uint16_t{5}, std::uint16_t{3}));
    // Runs are relative to the result's origin (5, 1). Each row keeps one run of 5 rather than
    // five single pixels.
    const std::vector<LCh_run> expected = {{0, 0, 5}, {0, 1, 5}, {0, 2, 5}};
    EXPECT_EQ(result.map.runs, expected);
}

TEST_F(ImageLChSeparation, HueBoxWrappingThroughPiSelectsTheHuesNearPi) {
    LCh_image image = image_LCh__new();
    const float hues[] = {3.1f, -3.1f, 0.0f, 1.5f};
    // Columns 0..4 get hue 3.1, columns 5..9 hue -3.1, columns 10..14 hue 0 and columns 15..19 hue
    // 1.5.
    const std::uint16_t id = textured_object(image, 20, 6, [&](int x, int) {
        return colour_coordinates{50.0f, 30.0f, hues[x / 5]};
    });
    separation_request request;
    // The hue bounds run from 3.0 up through π to -3.0, so only 3.1 and -3.1 pass: 10 columns by 6
    // rows, 60 pixels.
    request.colour = separation_criteria__LCh_box({0, 0, 3.0f}, {100, 100, -3.0f});
    const std::vector<std::uint16_t> made = separate(image, id, request);
    ASSERT_EQ(made.size(), 1u);
    const LCh_object& result = image_LCh__get_object(image, made[0]);
    EXPECT_EQ(result.statistics.pixel_count, 60u);
    for (const auto& [at, colour] : pixels_of(result)) {
        EXPECT_LT(at.first, 10u);
        EXPECT_GT(std::fabs(colour[2]), 3.0f);
    }
}

TEST_F(ImageLChSeparation, ReplacedComponentsRecolourTheAreaAndKeepOutsideKeepsTheRest) {
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, three_colour_texture);
    const pixel_colours before = pixels_of(image_LCh__get_object(image, id));
    for (bool keep_outside : {true, false}) {
        SCOPED_TRACE(keep_outside ? "keep outside" : "inside only");
        separation_request request;
        // The square covers 0..9 both ways, 100 pixels. With keep_outside the result holds all
        // 1200 pixels, but only the square is recoloured.
        request.area = separation_criteria__square(
            0, 0, 9, keep_outside ? separation_area_keep_outside : std::uint8_t{0});
        // Only lightness is replaced, by 70; chroma and hue keep their stored values.
        request.colour = separation_criteria__replace_components(true, false, false,
                                                                 colour_coordinates{70, 0, 0});
        // Both passes separate from the same unchanged source, so before stays the reference for
        // each.
        const std::vector<std::uint16_t> made = separate(image, id, request);
        ASSERT_EQ(made.size(), 1u);
        const LCh_object& result = image_LCh__get_object(image, made[0]);
        // The colours changed, so the result's RGB must be recomputed.
        EXPECT_TRUE(result.rgb_stale);
        EXPECT_EQ(result.statistics.pixel_count, keep_outside ? 1200u : 100u);
        expect_valid_map(result);
        for (const auto& [at, colour] : pixels_of(result)) {
            colour_coordinates expected = before.at(at);
            if (at.first <= 9 && at.second <= 9)
                expected[0] = 70.0f;
            expect_same_colour(colour, expected);
        }
    }
}

TEST_F(ImageLChSeparation, ASelectionOfNoPixelsMakesAnObjectWithoutColours) {
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 8, 4, three_colour_texture);
    image_LCh__get_object(image, id).x = 2;
    image_LCh__get_object(image, id).y = 1;
    const std::uint16_t width = image.image_width, height = image.image_height;
    separation_request outside;
    // One request selects an area beyond the 8 by 4 object, and the other asks for lightness 90 or
    // more where the texture stops at 50. Neither selects any pixel.
    outside.area = separation_criteria__square(100, 100, 5);
    separation_request no_colour;
    no_colour.colour = separation_criteria__LCh_box({90, 0, -3.2f}, {100, 100, 3.2f});
    for (const separation_request& request : {outside, no_colour}) {
        const std::vector<std::uint16_t> made = separate(image, id, request);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(image_LCh__object_colour_count(image, made[0]), 0u);
        EXPECT_EQ(image_LCh__object_pixel_count(image, made[0]), 0u);
        // The empty result keeps the source's position, and the image keeps its size.
        EXPECT_EQ(image_LCh__get_object(image, made[0]).x, 2u);
        EXPECT_EQ(std::tie(image.image_width, image.image_height), std::tie(width, height));
    }
    // The source plus one empty result per request.
    EXPECT_EQ(image.objects.size(), 3u);
}

TEST_F(ImageLChSeparation, ColourCriteriaSeeTheStoredColoursUnderAnyIlluminant) {
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, three_colour_texture);
    const pixel_colours before = pixels_of(image_LCh__get_object(image, id));
    constexpr std::uint32_t illuminant_A = 3;
    // Lightness 40 as stored: every third column.
    const separation_colour L_40 =
        separation_criteria__LCh_box({39.9f, 0, -3.2f}, {40.1f, 100, 3.2f});
    struct row {
        const char* name;
        separation_area area;
    };
    const row rows[] = {{"colour only", separation_criteria__no_area()},
                        {"area and colour", separation_criteria__square(0, 0, 100)}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        separation_request request;
        request.area = r.area;
        request.colour = L_40;
        // Selection works on the stored LCh, so passing a different illuminant must not change
        // which pixels pass. That leaves 14 of the 40 columns (0, 3, ..., 39) over 30 rows.
        const std::vector<std::uint16_t> made =
            image_LCh__separate_object(image, id, request, illuminant_A, test_observer, false, 5);
        ASSERT_EQ(made.size(), 1u);
        const pixel_colours pixels = pixels_of(image_LCh__get_object(image, made[0]));
        EXPECT_EQ(pixels.size(), 14u * 30);
        for (const auto& [at, colour] : pixels) {
            EXPECT_EQ(at.first % 3, 0u);
            expect_same_colour(colour, before.at(at));
        }
    }
}

TEST_F(ImageLChSeparation, NoCriterionDuplicatesUnderAFreshId) {
    LCh_image image = image_LCh__new();
    const std::uint16_t first = textured_object(image, 8, 4, three_colour_texture);
    const std::uint16_t second = textured_object(image, 5, 5, three_colour_texture);
    // The counter points at a live object, as after the 16-bit counter wrapped.
    image.next_object_id = first;
    // An empty request selects every pixel and makes a copy. Its id must avoid both live objects,
    // even though the counter points at one of them.
    const std::vector<std::uint16_t> made = separate(image, second, separation_request{});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0], first);
    EXPECT_NE(made[0], second);
    EXPECT_EQ(ids_of(image).size(), 3u);
    const LCh_object& copy = image_LCh__get_object(image, made[0]);
    const LCh_object& original = image_LCh__get_object(image, second);
    EXPECT_TRUE(copy.map == original.map);
    EXPECT_TRUE(colour__equal(copy.base_LCh, original.base_LCh));
    // The copy is placed at the front of the object list.
    EXPECT_EQ(image.objects.front().object_id, made[0]);
}

TEST_F(ImageLChSeparation, ColourDifferenceAppliesTheSameRequestToEveryObject) {
    LCh_image image = image_LCh__new();
    // Object a varies lightness by column and chroma by row, b varies lightness by column and hue
    // slightly by row, and the third is a single grey.
    const std::uint16_t a = textured_object(image, 12, 5, [](int x, int y) {
        return colour_coordinates{40.0f + x, 20.0f + y, 0.5f};
    });
    const std::uint16_t b = textured_object(image, 12, 5, [](int x, int y) {
        return colour_coordinates{70.0f + x, 10.0f, -2.0f + 0.01f * y};
    });
    const std::uint16_t empty_source = textured_object(image, 3, 3, [](int, int) {
        return colour_coordinates{50.0f, 0.0f, 0.0f};
    });
    // Colours within 3 of each object's own base colour, and the rest.
    for (std::uint8_t invert : {std::uint8_t{0}, separation_colour_invert}) {
        SCOPED_TRACE(invert ? "inverted" : "within");
        separation_request request;
        request.colour = separation_criteria__colour_difference(
            {0, 0, 0}, 3.0f, difference_CIE_Lab, separation_colour_relative | invert);
        const std::size_t objects_before = image.objects.size();
        const std::vector<std::uint16_t> made = image_LCh__separate_objects(
            image, {a, b, empty_source}, request, test_illuminant, test_observer, false, 5);
        // The grey object lies within 3 of its own base when not inverted, and has no colour
        // beyond it when inverted: that result is left out of the answer but stays in the image.
        EXPECT_EQ(made.size(), invert ? 2u : 3u);
        // Every source yields a result object, whether it is returned or not, so the image grows
        // by 3 on each pass.
        EXPECT_EQ(image.objects.size(), objects_before + 3);
        // Only a and b are checked; made[0] and made[1] are their results, in the order their ids
        // were passed.
        for (std::size_t i = 0; i < 2; ++i) {
            const LCh_object& source = image_LCh__get_object(image, i == 0 ? a : b);
            std::uint32_t expected = 0;
            for (const auto& [at, colour] : pixels_of(source)) {
                const float d =
                    colour__difference_LCh(difference_CIE_Lab, source.base_LCh.coordinates, colour,
                                           test_illuminant, test_observer);
                // The 0.000499 allowance matches three-decimal storage. Comparing against invert
                // counts the pixels beyond 3 instead of within it.
                expected += (d <= 3.0f + 0.000499f) != (invert != 0);
            }
            // Guards against a vacuous match in which both counts are 0.
            EXPECT_GT(expected, 0u);
            EXPECT_EQ(image_LCh__object_pixel_count(image, made[i]), expected);
        }
    }
}

TEST_F(ImageLChSeparation, ObjectMaskSelectsThePixelsUnderAnotherObject) {
    LCh_image image = image_LCh__new();
    const std::uint16_t source = textured_object(image, 20, 10, three_colour_texture);
    image_LCh__get_object(image, source).x = 2;
    image_LCh__get_object(image, source).y = 1;
    const std::uint16_t cover = textured_object(image, 10, 10, three_colour_texture);
    // The source covers image columns 2..21 and rows 1..10; the cover covers columns 15..24 and
    // rows 5..14.
    image_LCh__get_object(image, cover).x = 15;
    image_LCh__get_object(image, cover).y = 5;
    separation_request request;
    request.area = separation_criteria__object_mask(cover, separation_area_image_coordinates);
    const std::vector<std::uint16_t> made = separate(image, source, request);
    ASSERT_EQ(made.size(), 1u);
    // Columns 15..21 and rows 5..10 of the source's 2..21 x 1..10.
    const pixel_colours pixels = pixels_of(image_LCh__get_object(image, made[0]));
    // The overlap is 7 columns by 6 rows, 42 pixels.
    EXPECT_EQ(pixels.size(), 42u);
    for (const auto& [at, colour] : pixels)
        EXPECT_TRUE(at.first >= 15 && at.first <= 21 && at.second >= 5 && at.second <= 10);

    // A mask that names no object makes the separation fail in the object lookup.
    request.area.mask_object = 999;
    quaspect_test::expect_error([&] { separate(image, source, request); }, "image_LCh__get_object",
                                "object not found");
}

TEST_F(ImageLChSeparation, AutomaticSeparationFindsTheFourRegions) {
    // Each cluster must record this method, and the method must still be current afterwards.
    ASSERT_TRUE(base_colour_generator__set_current_method("highest_chroma"));
    struct row {
        float tolerance;
        std::function<int(int, int)> cluster_of; // the expected cluster of pixel (x, y)
    };
    // Tolerance 5 splits the regions, which lie at least 40 apart, but keeps their shades, which
    // lie at most 2 apart. Tolerance 1000 merges all 1200 pixels, and tolerance 0 gives one
    // cluster per distinct colour, 16 in all.
    const std::vector<row> rows = {
        {5.0f, [](int x, int) { return region_of(static_cast<std::uint32_t>(x)); }},
        {1000.0f, [](int, int) { return 0; }},
        // One object per distinct colour: four shades in each region.
        {0.0f,
         [](int x, int y) {
             return 4 * region_of(static_cast<std::uint32_t>(x)) + (x + 2 * y) % 4;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tolerance);
        LCh_image image = image_LCh__new();
        const std::uint16_t id = textured_object(image, 40, 30, four_regions);
        const std::vector<std::uint16_t> made = automatic(image, id, r.tolerance);
        EXPECT_EQ(base_colour_generator__current_method(), base_colour_highest_chroma);
        std::multiset<std::uint32_t> counts;
        for (std::uint16_t new_id : made) {
            const LCh_object& cluster = image_LCh__get_object(image, new_id);
            counts.insert(cluster.statistics.pixel_count);
            EXPECT_EQ(cluster.generator_method, base_colour_highest_chroma);
            // At tolerance 1000 all regions share one cluster, so the one-region check applies
            // only to the smaller tolerances.
            if (r.tolerance < 100.0f) {
                std::set<int> regions;
                for (const auto& [at, colour] : pixels_of(cluster))
                    regions.insert(region_of(at.first));
                EXPECT_EQ(regions.size(), 1u);
            }
        }
        // Expected sizes come from counting pixels per cluster key. For tolerance 5 they are 180,
        // 300, 330 and 390: the region widths times 30 rows.
        std::map<int, std::uint32_t> sizes;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ++sizes[r.cluster_of(x, y)];
        std::multiset<std::uint32_t> expected;
        for (const auto& [cluster, size] : sizes)
            expected.insert(size);
        EXPECT_EQ(counts, expected);
        // Separation only adds clusters, and the source keeps its 1200 pixels.
        EXPECT_EQ(image.objects.size(), made.size() + 1);
        EXPECT_EQ(image_LCh__object_pixel_count(image, id), 1200u);
    }
}

TEST_F(ImageLChSeparation, AutomaticColourCriterionSeparatesOnlyTheArea) {
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, four_regions);
    separation_request request;
    // Columns 0..15 take the 6-wide and 10-wide regions whole, giving 180 and 300 pixels over rows
    // 0..29.
    request.area = separation_criteria__rectangle(0, 0, 15, 29); // regions 1 and 2
    // Only pixels inside the area are clustered, and the CMC difference at tolerance 5 still
    // splits the two regions.
    request.colour = separation_criteria__automatic(5.0f, difference_CMC_2_1);
    const std::vector<std::uint16_t> made = separate(image, id, request);
    ASSERT_EQ(made.size(), 2u);
    std::multiset<std::uint32_t> counts;
    for (std::uint16_t new_id : made)
        counts.insert(image_LCh__object_pixel_count(image, new_id));
    EXPECT_EQ(counts, (std::multiset<std::uint32_t>{180, 300}));
}

TEST_F(ImageLChSeparation, AutomaticSeparationTakesEveryFormula) {
    // The difference_MS89 row below is checked with MS89 disabled.
    ASSERT_FALSE(ms89__is_enabled());
    // One lightness and chroma; hue 0 on half the pixels, +1 and -1 on a quarter each.
    const auto three_hues = [](int x, int) {
        return colour_coordinates{50.0f, 20.0f, x < 20 ? 0.0f : x < 30 ? 1.0f : -1.0f};
    };
    struct row {
        std::uint32_t formula;
        std::multiset<std::uint32_t> clusters; // pixel counts
    };
    // Under CIE Lab the three hues give 600, 300 and 300 pixels: columns 0..19, 20..29 and 30..39
    // over 30 rows.
    const std::vector<row> rows = {
        {difference_CIE_Lab, {600, 300, 300}},
        // Signed Delta H from hue 0: -19.2 for hue -1 lies within 5, +19.2 for hue +1 does not.
        {difference_CIE_Lab_hue, {900, 300}},
        // Differences that are always 0: every colour in one cluster.
        {difference_CMC_l_c, {1200}},
        {difference_MS89, {1200}},
        {99, {1200}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.formula);
        LCh_image image = image_LCh__new();
        const std::uint16_t id = textured_object(image, 40, 30, three_hues);
        std::multiset<std::uint32_t> clusters;
        for (std::uint16_t made : automatic(image, id, 5.0f, r.formula))
            clusters.insert(image_LCh__object_pixel_count(image, made));
        EXPECT_EQ(clusters, r.clusters);
    }
}

TEST_F(ImageLChSeparation, AutomaticSeparationRefusesANegativeTolerance) {
    struct row {
        float tolerance;
        const char* warning;
    };
    // NaN is refused as well; its row matches only the start of the warning.
    const std::vector<row> rows = {
        {-1.0f, "the tolerance must be a number of 0 or more"},
        {std::numeric_limits<float>::quiet_NaN(), "the tolerance must be"},
    };
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, four_regions);
    for (const row& r : rows) {
        SCOPED_TRACE(r.tolerance);
        testing::internal::CaptureStdout();
        const std::vector<std::uint16_t> made = automatic(image, id, r.tolerance);
        const std::string out = testing::internal::GetCapturedStdout();
        // A refused tolerance prints a warning naming the function, returns nothing and adds no
        // object.
        EXPECT_TRUE(made.empty());
        EXPECT_NE(out.find("image_LCh__automatic_separation"), std::string::npos) << out;
        EXPECT_NE(out.find(r.warning), std::string::npos) << out;
        EXPECT_EQ(image.objects.size(), 1u);
        // The current method is still arithmetic mean after the refusal.
        EXPECT_EQ(base_colour_generator__current_method(), base_colour_arithmetic_mean);
    }
}

// A method registered as "arithmetic_mode" that answers a colour none of the given ones is near.
void stray_install() {
    // Every hook but the base colour answer does nothing, and that answer is lightness 200, far
    // from any colour the test textures make.
    base_colour_generator__install_method(
        base_colour_arithmetic_mode, "arithmetic_mode", [] {}, [] {}, [] {},
        [](float, float, float, float, float, float) {}, [](float, float, float, std::uint32_t) {},
        [] {
            return colour_coordinates{200.0f, 0.0f, 0.0f};
        });
}

TEST_F(ImageLChSeparation, AutomaticSeparationStopsWhenAPassTakesNoColour) {
    // Leaves exactly two methods registered: arithmetic mean, which is made current, and the stray
    // method under arithmetic_mode.
    base_colour_generator__unregister_all();
    base_colour_generator__register_method(base_colour_arithmetic_mean, "arithmetic_mean", "",
                                           base_colour_generator_arithmetic_mean__install);
    base_colour_generator__register_method(base_colour_arithmetic_mode, "arithmetic_mode", "",
                                           stray_install);
    ASSERT_TRUE(base_colour_generator__set_current_method("arithmetic_mean"));
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, four_regions);
    testing::internal::CaptureStdout();
    const std::vector<std::uint16_t> made = automatic(image, id, 5.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(made.empty());
    // 16 is the number of distinct colours four_regions makes, four shades in each of four
    // regions, so no colour was taken.
    EXPECT_NE(out.find("no colour lies within the tolerance of the next base colour; separation "
                       "stopped with 16 colours left"),
              std::string::npos)
        << out;
    // The current method is back to arithmetic mean after the stopped separation.
    EXPECT_EQ(base_colour_generator__current_method(), base_colour_arithmetic_mean);
}

TEST_F(ImageLChSeparation, RunningOutOfIdsUndoesTheSeparationAndRestoresTheMethod) {
    ASSERT_TRUE(base_colour_generator__set_current_method("highest_chroma"));
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, four_regions);
    // Every id but one is taken: the first cluster gets it, the second finds none.
    LCh_object filler;
    // Ids 2 to 0xFFFE make 65533 fillers; with the source the image holds 0xFFFE objects, which
    // leaves 0xFFFF as the one free id.
    for (std::uint32_t other = 2; other < 0xFFFF; ++other) {
        filler.object_id = static_cast<std::uint16_t>(other);
        image.objects.push_back(filler);
    }
    quaspect_test::expect_error([&] { automatic(image, id, 5.0f); },
                                "image_LCh__automatic_separation",
                                "no object id left: the image holds 65535 objects");
    // The failure removes the first cluster again, so the image is back to its 0xFFFE objects.
    EXPECT_EQ(image.objects.size(), 0xFFFEu);
    EXPECT_FALSE(image_LCh__has_object(image, 0xFFFF));
    EXPECT_EQ(base_colour_generator__current_method(), base_colour_highest_chroma);
    // The generator is neither left mid-run nor switched to another method.
    EXPECT_FALSE(base_colour_generator__in_progress());

    // Taking the last free id makes even a plain copy fail, and the image stays unchanged.
    filler.object_id = 0xFFFF;
    image.objects.push_back(filler);
    quaspect_test::expect_error([&] { separate(image, id, separation_request{}); },
                                "image_LCh__separate_object",
                                "no object id left: the image holds 65535 objects");
    EXPECT_EQ(image.objects.size(), 0xFFFFu);
}

TEST_F(ImageLChSeparation, ImageSeparatedByColourShowsItsClustersInsteadOfTheSource) {
    LCh_image image = image_LCh__new();
    const std::uint16_t id = textured_object(image, 40, 30, four_regions);
    const std::vector<std::uint16_t> made =
        image_LCh__separate_image_by_colour(image, 5.0f, test_illuminant, test_observer, false, 5);
    // Tolerance 5 separates the four regions, as in the automatic separation test.
    ASSERT_EQ(made.size(), 4u);
    // The source is hidden and only the four clusters are shown.
    EXPECT_FALSE(image_LCh__object_displayed(image, id));
    EXPECT_EQ(image_LCh__count_shown(image), 4u);
    // The principal object (the last one shown) is the first cluster found: the most frequent
    // colour in the middle of the lightness range.
    EXPECT_EQ(image_LCh__shown_objects(image).back(), made.front());
    std::uint32_t total = 0;
    for (std::uint16_t new_id : made)
        total += image_LCh__object_pixel_count(image, new_id);
    EXPECT_EQ(total, 1200u);

    // Nothing to split: nothing is hidden.
    testing::internal::CaptureStdout();
    // A negative tolerance yields no clusters, and the warning it prints is captured.
    EXPECT_TRUE(
        image_LCh__separate_image_by_colour(image, -1.0f, test_illuminant, test_observer, false, 5)
            .empty());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(image_LCh__count_shown(image), 4u);
}

} // namespace
