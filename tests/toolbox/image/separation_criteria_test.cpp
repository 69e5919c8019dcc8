/*
 * Checks the separation criteria through tables of cases. Each table asks whether a pixel lies in
 * an area, or whether an LCh colour passes a colour criterion and what it becomes afterwards. The
 * constructors are checked to turn axis-aligned polygon outlines into rectangles or squares and to
 * drop repeated points. The polygon-edges setting is global state that separation_criteria__start
 * turns off, so the test that switches it on calls start before and after. Mask areas read a
 * separation_mask raster handed to the call, and pixels off that raster count as outside.
 */
#include "toolbox/image/separation_criteria.h"

#include "toolbox/colour/difference_formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Custom area callback: the context points to an int32 column bound and the row is ignored. With
// the bound at 20, x 19 passes and x 20 does not.
bool in_left_half(void* context, std::int32_t x, std::int32_t) {
    return x < *static_cast<std::int32_t*>(context);
}

// One row of the area table: the area, the pixel to probe, and the answer area_passes must give.
struct area_case {
    std::string name;
    separation_area area;
    std::int64_t x, y;
    bool passes;
};

// Squares and rectangles include both ends. A square at (10, 10) of size 5 covers 10 to 15, so 15
// passes and 16 fails. A rectangle from 0 with width 4 and height 2 includes row 2 but not row 3.
TEST(SeparationCriteria, AreaKindsSelectTheirPixelsWithBothEndsIncluded) {
    std::int32_t half = 20;
    const separation_polygon triangle{{0, 0}, {10, 0}, {0, 10}};
    // A five-pointed star drawn in one stroke: its centre is wound round twice, so the nonzero
    // rule holds it where an even-odd rule would not.
    const separation_polygon star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    // The L shape has a notch at its inner corner, so (7, 7) lies inside its bounding box but
    // outside the shape itself.
    const separation_polygon L_shape{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    // In these cases polygon_pair with 1 tests the second polygon alone, so a point inside only
    // the triangle fails. The object mask fails because every call below passes nullptr as the
    // mask. no_area passes any pixel.
    const std::vector<area_case> cases = {
        {"square left edge", separation_criteria__square(10, 10, 5), 10, 10, true},
        {"square far corner", separation_criteria__square(10, 10, 5), 15, 15, true},
        {"square past right", separation_criteria__square(10, 10, 5), 16, 15, false},
        {"square before top", separation_criteria__square(10, 10, 5), 12, 9, false},
        {"square inverted", separation_criteria__square(10, 10, 5, separation_area_invert), 16, 15,
         true},
        {"negative left", separation_criteria__rectangle(-5, 0, 3, 9), -5, 9, true},
        {"rectangle below", separation_criteria__rectangle(0, 0, 4, 2), 4, 3, false},
        {"rectangle corner", separation_criteria__rectangle(0, 0, 4, 2), 4, 2, true},
        {"triangle inside", separation_criteria__polygon(triangle), 2, 2, true},
        {"triangle outside", separation_criteria__polygon(triangle), 6, 6, false},
        {"star centre", separation_criteria__polygon(star), 50, 50, true},
        {"star point", separation_criteria__polygon(star), 50, 5, true},
        {"outside star", separation_criteria__polygon(star), 5, 80, false},
        {"L-shape notch", separation_criteria__polygon(L_shape), 7, 7, false},
        {"L-shape arm", separation_criteria__polygon(L_shape), 2, 7, true},
        {"pair tests second", separation_criteria__polygon_pair(1, triangle, star), 50, 50, true},
        {"pair ignores first", separation_criteria__polygon_pair(1, triangle, star), 2, 2, false},
        {"point listed", separation_criteria__point_set({{3, 4}, {-7, 2}}), -7, 2, true},
        {"point not listed", separation_criteria__point_set({{3, 4}, {-7, 2}}), 4, 3, false},
        {"custom yes", separation_criteria__custom_area(in_left_half, &half), 19, 0, true},
        {"custom no", separation_criteria__custom_area(in_left_half, &half), 20, 0, false},
        {"custom inverted",
         separation_criteria__custom_area(in_left_half, &half, separation_area_invert), 20, 0,
         true},
        {"mask without raster", separation_criteria__object_mask(3), 0, 0, false},
        {"no area", separation_criteria__no_area(), 12345, -9, true},
    };
    // Every case passes nullptr as the mask, so only the object-mask case depends on it.
    for (const area_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(separation_criteria__area_passes(c.area, nullptr, c.x, c.y), c.passes);
    }
}

TEST(SeparationCriteria, ConstructorsNormaliseTheirShapes) {
    // A rectangle with equal width and height comes back as a square. The last argument is kept
    // unchanged as the flags, 9 here.
    const separation_area square = separation_criteria__rectangle(10, 10, 5, 5, 9);
    EXPECT_EQ(square.kind, separation_area_square);
    EXPECT_EQ(square.flags, 9);

    // Outlines of axis-aligned rectangles, in either direction and with a vertex in mid-edge.
    const separation_area outline =
        separation_criteria__polygon({{2, 1}, {2, 8}, {12, 8}, {12, 1}}, separation_area_invert);
    // The outline's bounding box gives left 2 and top 1, width 12 - 2 = 10 and height 8 - 1 = 7.
    // Unequal sides make it a rectangle, and the invert flag is carried over.
    EXPECT_EQ(outline.kind, separation_area_rectangle);
    EXPECT_EQ(std::tie(outline.left, outline.top, outline.width, outline.height),
              std::make_tuple(2, 1, 10u, 7u));
    EXPECT_EQ(outline.flags, separation_area_invert);
    const separation_area mid_edge =
        separation_criteria__polygon({{0, 0}, {3, 0}, {6, 0}, {6, 6}, {0, 6}});
    EXPECT_EQ(mid_edge.kind, separation_area_square);
    EXPECT_EQ(mid_edge.width, 6u);

    // Axis-aligned edges that do not go round the box once stay polygons.
    EXPECT_EQ(separation_criteria__polygon({{0, 0}, {10, 0}, {10, 5}, {10, 0}}).kind,
              separation_area_polygon);
    EXPECT_EQ(
        separation_criteria__polygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}).kind,
        separation_area_polygon);
    EXPECT_EQ(separation_criteria__polygon({{0, 0}, {10, 0}, {10, 5}}).kind,
              separation_area_polygon);

    // Duplicate points are dropped: three points with (1, 1) twice leave two.
    EXPECT_EQ(separation_criteria__point_set({{1, 1}, {2, 2}, {1, 1}}).points.size(), 2u);
}

TEST(SeparationCriteria, PolygonEdgesSettingAddsTheRasterLinesOfTheEdges) {
    // Triangle below the line from (0, 0) to (10, 3): the line's pixel at column 1 is row 0
    // (true row 0.3), which lies outside the exact triangle.
    const separation_polygon triangle{{0, 0}, {10, 3}, {0, 3}};
    // start resets the edges setting to off, so this test does not depend on what earlier tests
    // left.
    separation_criteria__start();
    EXPECT_FALSE(separation_criteria__polygon_edges());
    EXPECT_FALSE(separation_criteria__polygon_contains(triangle, 1, 0));
    // With edges on, pixels on the rasterised edge lines count as inside as well. At column 1 the
    // edge from (0, 0) to (10, 3) is at true row 0.3, which rounds to row 0.
    separation_criteria__set_polygon_edges(true);
    EXPECT_TRUE(separation_criteria__polygon_edges());
    EXPECT_TRUE(separation_criteria__polygon_contains(triangle, 1, 0));
    // Column 5: the true row is 1.5, the raster line takes row 2 (inside anyway); row 1 is
    // neither on the line nor inside.
    EXPECT_FALSE(separation_criteria__polygon_contains(triangle, 5, 1));
    // Row -1 at column 1 is neither on the raster line nor inside, so it fails even with edges on.
    EXPECT_FALSE(separation_criteria__polygon_contains(triangle, 1, -1));
    // A steep edge is rasterised along y: (0, 0) to (2, 9) passes column 1 at rows 3 to 6.
    const separation_polygon steep{{0, 0}, {2, 9}, {-5, 9}};
    EXPECT_TRUE(separation_criteria__polygon_contains(steep, 1, 4));
    // Calling start again turns the setting off, so later tests see the default.
    separation_criteria__start();
    EXPECT_FALSE(separation_criteria__polygon_edges());
    EXPECT_FALSE(separation_criteria__polygon_contains(triangle, 1, 0));
}

TEST(SeparationCriteria, MaskReadOutsideItsRasterCountsAsOutside) {
    // The raster is 2 by 1 at (10, 20), with one inside value per pixel in row order. So (10, 20)
    // is inside and (11, 20) is not.
    separation_mask mask;
    mask.left = 10;
    mask.top = 20;
    mask.width = 2;
    mask.height = 1;
    mask.inside = {1, 0};
    const separation_area area = separation_criteria__object_mask(4);
    EXPECT_TRUE(separation_criteria__area_contains(area, &mask, 10, 20));
    EXPECT_FALSE(separation_criteria__area_contains(area, &mask, 11, 20));
    // Each probe lies just beyond one side of the raster, or far to the left, and must count as
    // outside.
    for (auto [x, y] : {std::pair{9, 20}, {12, 20}, {10, 19}, {10, 21}, {-100000, 20}})
        EXPECT_FALSE(separation_criteria__area_contains(area, &mask, x, y)) << x << ", " << y;
}

// Custom colour callback: it lowers L by the float in the context, then answers whether the hue is
// within 0.5 radians of 0. The colour is changed whether or not it passes.
bool darken_and_keep_reds(void* context, colour_coordinates& LCh) {
    LCh[0] -= *static_cast<float*>(context);
    return std::fabs(LCh[2]) < 0.5f;
}

// One row of the colour table: the criterion, the colour given, the expected answer, and the
// colour expected after the call.
struct colour_case {
    std::string name;
    separation_colour criterion;
    colour_coordinates in;
    bool passes;
    colour_coordinates out;
};

TEST(SeparationCriteria, ColourKindsTestOrChangeTheColour) {
    float darker = 10.0f;
    // base is the reference that relative criteria offset from, and the source replace_components
    // copies from when given no colour.
    const colour_coordinates base{50.0f, 20.0f, 3.0f};
    // The box admits L 40 to 60, C 10 to 30 and h -1 to 1. L 60.0004 still passes and 60.001 does
    // not, so the bounds carry a small tolerance.
    const separation_colour box = separation_criteria__LCh_box({40, 10, -1}, {60, 30, 1});
    // A hue minimum of 3.0 above a maximum of -3.0 selects the hues that wrap round pi. So 3.1 and
    // -3.1 pass while 0 fails.
    const separation_colour wrap = separation_criteria__LCh_box({0, 0, 3.0f}, {100, 100, -3.0f});
    // Relative to base (50, 20, 3.0) the box is L 45 to 55, C 15 to 25 and h 2.8 to 3.2. A hue of
    // -3.1 passes because it wraps to about 3.183, while 2.5 fails.
    const separation_colour relative_box =
        separation_criteria__LCh_box({-5, -5, -0.2f}, {5, 5, 0.2f}, separation_colour_relative);
    // The CIE Lab difference from (50, 10, 0) has tolerance 2. L 51 is 1 away and passes, and L 53
    // is 3 away and fails.
    const separation_colour near =
        separation_criteria__colour_difference({50, 10, 0}, 2.0f, difference_CIE_Lab);
    // In the relative difference case the reference (0, 0, 0) stands for base itself, and (51, 20,
    // 3.0) is 1 away. In snap, L 0.3 falls under its 0.5 threshold and becomes 0, while h -0.2 is
    // beyond 0.1 and stays. The replace cases always pass, even with the invert flag. They copy
    // the chosen components from the given colour, or from base when the colour is empty.
    const std::vector<colour_case> cases = {
        {"box inside", box, {50, 20, 0}, true, {50, 20, 0}},
        {"box edge widened", box, {60.0004f, 20, 0}, true, {60.0004f, 20, 0}},
        {"box beyond edge", box, {60.001f, 20, 0}, false, {60.001f, 20, 0}},
        {"box hue outside", box, {50, 20, 1.5f}, false, {50, 20, 1.5f}},
        {"box inverted",
         separation_criteria__LCh_box({40, 10, -1}, {60, 30, 1}, separation_colour_invert),
         {50, 20, 1.5f},
         true,
         {50, 20, 1.5f}},
        {"wrap near +pi", wrap, {50, 20, 3.1f}, true, {50, 20, 3.1f}},
        {"wrap near -pi", wrap, {50, 20, -3.1f}, true, {50, 20, -3.1f}},
        {"wrap excludes 0", wrap, {50, 20, 0.0f}, false, {50, 20, 0.0f}},
        // Offsets from the base: h 3.0 + 0.183 wraps to -3.1.
        {"relative box", relative_box, {52, 18, -3.1f}, true, {52, 18, -3.1f}},
        {"relative box far", relative_box, {52, 18, 2.5f}, false, {52, 18, 2.5f}},
        {"difference within", near, {51, 10, 0}, true, {51, 10, 0}},
        {"difference beyond", near, {53, 10, 0}, false, {53, 10, 0}},
        {"difference inverted",
         separation_criteria__colour_difference({50, 10, 0}, 2.0f, difference_CIE_Lab,
                                                separation_colour_invert),
         {53, 10, 0},
         true,
         {53, 10, 0}},
        {"difference relative",
         separation_criteria__colour_difference({0, 0, 0}, 2.0f, difference_CIE_Lab,
                                                separation_colour_relative),
         {51, 20, 3.0f},
         true,
         {51, 20, 3.0f}},
        {"snap",
         separation_criteria__snap_to_zero({0.5f, 0, 0.1f}),
         {0.3f, 0.0004f, -0.2f},
         true,
         {0, 0, -0.2f}},
        {"replace by colour",
         separation_criteria__replace_components(true, false, true, colour_coordinates{70, 0, 1}),
         {20, 30, -2},
         true,
         {70, 30, 1}},
        {"replace by base",
         separation_criteria__replace_components(false, true, false, {}),
         {20, 30, -2},
         true,
         {20, 20, -2}},
        {"replace ignores invert",
         separation_criteria__replace_components(false, true, false, {}, separation_colour_invert),
         {20, 30, -2},
         true,
         {20, 20, -2}},
        {"custom",
         separation_criteria__custom_colour(darken_and_keep_reds, &darker),
         {50, 20, 0.2f},
         true,
         {40, 20, 0.2f}},
        {"custom inverted",
         separation_criteria__custom_colour(darken_and_keep_reds, &darker,
                                            separation_colour_invert),
         {50, 20, 0.2f},
         false,
         {40, 20, 0.2f}},
        {"no colour", separation_criteria__no_colour(), {1, 2, 3}, true, {1, 2, 3}},
    };
    // LCh is a copy because colour_passes may change it in place. The result is compared in every
    // case to within 1e-5, including cases that must leave it as it was.
    for (const colour_case& c : cases) {
        SCOPED_TRACE(c.name);
        colour_coordinates LCh = c.in;
        EXPECT_EQ(separation_criteria__colour_passes(c.criterion, LCh, base, 1, 2), c.passes);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(LCh[i], c.out[i], 1e-5) << "component " << i;
    }
}

} // namespace
