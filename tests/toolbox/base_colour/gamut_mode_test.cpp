#include "toolbox/base_colour/gamut_mode.h"

#include "tests/toolbox/base_colour/gamut_fixture.h"
#include "toolbox/colour/difference_formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float pi = std::numbers::pi_v<float>;

using GamutModes = gamut_started;

TEST_F(GamutModes, TheEightModesAreListedNewestFirstAndLookedUpByCode) {
    std::vector<std::uint32_t> codes;
    for (const auto& entry : gamut_mode__registry())
        codes.push_back(entry.code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{8, 3, 4, 6, 7, 2, 1, 5}));
    EXPECT_EQ(gamut_mode__registry_count(), 8u);
    // The registry lives for the process: starting again adds nothing.
    gamut_mode__start();
    EXPECT_EQ(gamut_mode__registry_count(), 8u);

    const std::vector<const char*> names{"Clip Primaries (Hue Shift Possible)",
                                         "Set to Black",
                                         "Adjust Chroma",
                                         "Adjust Lightness",
                                         "Adjust Lightness and Chroma",
                                         "Set to Default Colour",
                                         "Set to Selected Colour",
                                         "Closest dE (Preserving Hue)"};
    for (std::uint32_t code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const gamut_mode_record* record = gamut_mode__lookup(code);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->code, code);
        EXPECT_EQ(record->name, names[code - 1]);
        EXPECT_EQ(gamut_mode__lookup(code), record);
    }
    // Code 4 and unknown codes share one remembered slot; an unknown code must not pick up the
    // record remembered there.
    EXPECT_EQ(gamut_mode__lookup(9), nullptr);
    EXPECT_EQ(gamut_mode__lookup(0), nullptr);
    EXPECT_EQ(gamut_mode__lookup(4)->code, 4u);
}

TEST_F(GamutModes, ColoursInsideComeBackUnchangedAndOnlyTheTestIsCounted) {
    gamut_store store = gamut_store__create(cylinder_test);
    EXPECT_EQ(gamut_store__percentage_adjusted(store), 0.0f);
    const colour_coordinates inside{50.0f, 30.0f, 1.2f};
    for (std::uint32_t code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(gamut_mode__apply(inside, 1, 1, &store, true, code), inside);
    }
    EXPECT_EQ(store.tests, 8u);
    EXPECT_EQ(store.adjustments, 0u);
    EXPECT_TRUE(store.gamuts.empty());

    // Nothing is applied, nor counted, without a mode, a store or the enable flag.
    const colour_coordinates outside{50.0f, 90.0f, 1.2f};
    EXPECT_EQ(gamut_mode__apply(outside, 1, 1, &store, true, 9), outside);
    EXPECT_EQ(gamut_mode__apply(outside, 1, 1, &store, false, 3), outside);
    EXPECT_EQ(gamut_mode__apply(outside, 1, 1, nullptr, true, 3), outside);
    EXPECT_EQ(store.tests, 8u);

    // One outside in four tests, then reset.
    gamut_store__reset_statistics(store);
    for (int i = 0; i < 3; ++i)
        gamut_mode__apply(inside, 1, 1, &store, true, 1);
    gamut_mode__apply(outside, 1, 1, &store, true, 1);
    EXPECT_EQ(store.adjustments, 1u);
    EXPECT_FLOAT_EQ(gamut_store__percentage_adjusted(store), 25.0f);
    gamut_store__reset_statistics(store);
    EXPECT_EQ(gamut_store__percentage_adjusted(store), 0.0f);
}

// Against the cylinder 20 <= L <= 80, C <= 40 every boundary is known.
TEST_F(GamutModes, EachModeMovesAnOutsideColourToItsBoundaryOfTheCylinder) {
    const colour selected = colour__build_LCh({60.0f, 20.0f, 0.5f}, 1, 1);
    gamut_mode__set_selected_colour(selected);
    const colour_coordinates default_LCh =
        translate__XYZ_to_LCh(translate__xyY_to_XYZ({0.313f, 0.329f, 15.344f}), 1, 1);
    const float h = 1.2f;
    struct row {
        std::uint32_t code;
        colour_coordinates in, expected;
    };
    const std::vector<row> rows{
        {1, {50, 60, h}, {50, 60, h}},    {2, {50, 60, h}, {0, 0.001f, h}},
        {3, {50, 60, h}, {50, 40, h}},    {3, {90, 60, h}, {80, 40, h}},
        {3, {90, 30, h}, {80, 30, h}}, // the clamped lightness alone brings it inside
        {4, {90, 30, h}, {80, 30, h}},    {4, {10, 30, h}, {20, 30, h}},
        {4, {50, 60, h}, {20, 40, h}}, // no level holds C 60: the first nearest boundary
        {5, {90, 60, h}, {80, 40, h}},    {5, {50, 60, h}, {50, 40, h}},
        {5, {10, 35, h}, {20, 40, h}},    {6, {50, 60, h}, default_LCh},
        {7, {50, 60, h}, {60, 20, 0.5f}}, {8, {50, 60, h}, {50, 40, h}},
        {8, {95, 45, h}, {80, 40, h}},
    };
    gamut_store store = gamut_store__create(cylinder_test);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << r.code << " on " << r.in[0] << ", " << r.in[1]);
        const colour_coordinates out = gamut_mode__apply(r.in, 1, 1, &store, true, r.code);
        // Boundaries are learnt to 1e-4; level L values carry float rounding.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], r.expected[i], 2e-3) << "coordinate " << i;
    }
    EXPECT_EQ(store.adjustments, rows.size());
    // All colours shared one hue: one gamut, one built slice.
    ASSERT_EQ(store.gamuts.size(), 1u);
    const gamut& g = store.gamuts.begin()->second;
    EXPECT_EQ(std::count_if(g.slices.begin(), g.slices.end(),
                            [](const gamut_hue_slice& s) { return s.built; }),
              1);
}

TEST_F(GamutModes, HuesAtTheSeamUseTheEndSlicesAndAnEmptyGamutGivesBlack) {
    gamut_store store = gamut_store__create(cylinder_test);
    gamut& g = gamut_store__gamut(store, 1, 1);
    ASSERT_EQ(g.slices.size(), 721u);
    EXPECT_EQ(gamut_store__slice_index(g, pi), 720u);
    EXPECT_EQ(gamut_store__slice_index(g, -pi), 0u);
    EXPECT_EQ(gamut_store__slice_index(g, 0.0f), 360u);
    EXPECT_EQ(gamut_store__slice_index(g, std::nanf("")), 0u);
    gamut_mode__apply({50, 60, pi}, 1, 1, &store, true, 3);
    EXPECT_TRUE(g.slices[720].built);
    EXPECT_FALSE(g.slices[0].built);
    EXPECT_NEAR(g.slices[720].hue, pi, 1e-5);

    // A test that accepts nothing leaves the slice unbuilt and the colour black.
    gamut_store nothing = gamut_store__create(
        [](const colour_coordinates&, std::uint32_t, std::uint32_t) { return false; });
    EXPECT_EQ(gamut_mode__apply({50, 60, 1.0f}, 1, 1, &nothing, true, 5),
              (colour_coordinates{0, 0, 0}));
    EXPECT_EQ(nothing.adjustments, 1u);
}

// The largest chroma inside the monitor at L along hue h, found by bisection on the test.
float true_C_max(float L, float h) {
    if (!monitor_test({L, 0.0f, h}, 1, 1))
        return -1.0f;
    float in = 0.0f, out = 200.0f;
    while (out - in > 1e-3f) {
        const float mid = 0.5f * (in + out);
        (monitor_test({L, mid, h}, 1, 1) ? in : out) = mid;
    }
    return in;
}

// The sRGB monitor of the Framework, learnt slice by slice: every adjusted colour is inside the
// device afterwards, the modes keep what they promise, and "Adjust Lightness and Chroma" finds
// the nearest point of the true boundary among the slice's lightness levels.
TEST_F(GamutModes, AdjustedColoursLieInsideTheMonitorGamut) {
    gamut_store store = gamut_store__create(monitor_test);
    gamut& g = gamut_store__gamut(store, 1, 1);
    colour__set_working_colour_difference_method(difference_CIE_Lab);
    // Red, yellow, green, cyan, blue and magenta, each on a slice's own hue.
    for (const float wanted : {0.7f, 1.6f, 2.4f, -2.6f, -1.0f, -0.3f}) {
        const gamut_hue_slice& slice = g.slices[gamut_store__slice_index(g, wanted)];
        const float h = slice.hue;
        for (const colour_coordinates in :
             {colour_coordinates{50, 150, h}, colour_coordinates{92, 90, h},
              colour_coordinates{15, 70, h}}) {
            SCOPED_TRACE(testing::Message() << "hue " << h << " L " << in[0] << " C " << in[1]);
            ASSERT_FALSE(monitor_test(in, 1, 1));
            std::vector<colour_coordinates> results;
            for (const std::uint32_t code : {3u, 4u, 5u, 8u}) {
                SCOPED_TRACE(testing::Message() << "mode " << code);
                const colour_coordinates out = gamut_mode__apply(in, 1, 1, &store, true, code);
                EXPECT_EQ(out[2], h);
                // Adjust Chroma interpolates the boundary between levels a quarter unit of L
                // apart, which can overshoot a curved boundary by a few hundredths.
                const float allowance = code == 3 ? 0.05f : 0.0f;
                EXPECT_TRUE(monitor_test({out[0], out[1] - allowance, h}, 1, 1))
                    << out[0] << ", " << out[1] << " against " << true_C_max(out[0], h);
                results.push_back(out);
            }
            // Adjust Chroma keeps a lightness that lies in the gamut's range.
            EXPECT_EQ(results[0][0], in[0]);
            // The nearest true boundary point at the slice's levels (the neutral axis is the
            // lower boundary of the monitor's gamut).
            float nearest = 1e9f;
            ASSERT_TRUE(slice.built);
            for (std::uint32_t i = 0; i <= slice.n; ++i) {
                const float L = gamut_slice__level_L(slice, i);
                if (const float C = true_C_max(L, h); C >= 0.0f)
                    nearest = std::min(
                        {nearest, std::hypot(L - in[0], C - in[1]), std::hypot(L - in[0], in[1])});
            }
            const float found = std::hypot(results[2][0] - in[0], results[2][1] - in[1]);
            EXPECT_NEAR(found, nearest, 5e-3f);
            // At one hue CIE Lab Delta E is the distance in the L-C plane: mode 8 agrees.
            EXPECT_NEAR(results[3][0], results[2][0], 1e-3f);
            EXPECT_NEAR(results[3][1], results[2][1], 1e-3f);
        }
    }
}

} // namespace

namespace {

// The cylinder, or (once strict) nothing at all: a store test that rejects a colour its built
// slice holds.
class strict_cylinder : public gamut_test_object {
public:
    bool is_in_gamut(const colour_coordinates& LCh, std::uint32_t illuminant,
                     std::uint32_t observer) override {
        return !strict && cylinder_test(LCh, illuminant, observer);
    }
    bool strict = false;
};

// Every mode repeats the slice's inside test: a colour the slice holds comes back unchanged,
// whatever the store's test said.
TEST_F(GamutModes, EveryModeKeepsAColourItsSliceHolds) {
    strict_cylinder test;
    gamut_store store = gamut_store__create(test);
    const float h = 1.2f;
    // Builds the slice of this hue while the test still accepts the cylinder.
    gamut_mode__apply({50, 60, h}, 1, 1, &store, true, 3);
    test.strict = true;
    for (std::uint32_t code = 1; code <= 8; ++code) {
        SCOPED_TRACE(testing::Message() << "mode " << code);
        const colour_coordinates inside{50, 30, h};
        EXPECT_EQ(gamut_mode__apply(inside, 1, 1, &store, true, code), inside);
    }
}

} // namespace
