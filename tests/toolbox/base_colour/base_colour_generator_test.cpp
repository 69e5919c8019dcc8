/*
 * Tests the base colour generator framework and its four registered methods. It covers
 * registration order, lookup by id and by name, the begin, include and end sequence and its
 * warnings, and the colour each method derives from weighted LCh colours. The fixture registers
 * every method before each test and unregisters them after, so each test starts with the
 * arithmetic mean current and nothing in progress. Calculations go through calculate(), which
 * selects a method, begins over a six-value range, feeds the colours and ends. Misuse is checked
 * either in the warnings printed to stdout or in the error a method throws.
 */
#include "toolbox/base_colour/base_colour_generator.h"

#include "toolbox/base_colour/base_colour_generator_arithmetic_mean.h"
#include "toolbox/base_colour/base_colour_generator_arithmetic_mode.h"
#include "toolbox/base_colour/base_colour_generator_base_colour_histogram_independent.h"
#include "toolbox/base_colour/base_colour_generator_highest_chroma.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Kept as float so the ranges and expected hues have the same type as the float arguments the
// generator takes.
constexpr float pi = std::numbers::pi_v<float>;

// Angle between two hues, whichever side of the seam each was written on.
float hue_distance(float a, float b) {
    // fmod of the absolute difference folds it into 0 .. 2 pi, and the smaller of it and its
    // complement is the short way round. For example, 3.1 and -3.1 differ by 6.2, so their
    // distance is 2 pi - 6.2, about 0.083.
    const float d = std::fmod(std::fabs(a - b), 2.0f * pi);
    return std::min(d, 2.0f * pi - d);
}

// One colour to include: lightness, chroma and hue in radians, with the number of pixels it stands
// for as its weight.
struct included {
    float L, C, h;
    std::uint32_t pixels;
};

class BaseColourGenerator : public testing::Test {
protected:
    // Registering per test and unregistering after keeps a method change or an unfinished
    // calculation in one test from reaching the next.
    void SetUp() override { base_colour_generator__register_all(); }
    void TearDown() override { base_colour_generator__unregister_all(); }

    // Runs one calculation through the framework with the current method over the range.
    static colour_coordinates calculate(std::uint32_t method, std::array<float, 6> range,
                                        const std::vector<included>& colours) {
        // An ASSERT cannot return from a function that yields colour_coordinates, so a refused
        // change is only reported. The calculation then runs with whichever method was current.
        EXPECT_TRUE(base_colour_generator__set_current_method(method));
        // The range is L minimum, L maximum, C minimum, C maximum, hue start and hue end, in that
        // order.
        base_colour_generator__begin_calculating(range[0], range[1], range[2], range[3], range[4],
                                                 range[5]);
        for (const included& c : colours)
            base_colour_generator__include_colour(c.L, c.C, c.h, c.pixels);
        return base_colour_generator__end_calculating();
    }

    // The framework reports misuse by printing warnings rather than throwing, so tests search the
    // captured text.
    static std::string captured(const std::function<void()>& action) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
};

// L and C over 0 .. 100, and one full turn of hue starting at -pi.
constexpr std::array<float, 6> range_0_100{0.0f, 100.0f, 0.0f, 100.0f, -pi, pi};

TEST_F(BaseColourGenerator, RegistrationListsNewestFirstAndLeavesTheMeanCurrent) {
    EXPECT_EQ(base_colour_generator__current_method(), base_colour_arithmetic_mean);
    EXPECT_EQ(base_colour_generator__current_method_name(), "arithmetic_mean");
    EXPECT_TRUE(base_colour_generator__is_installed());
    std::vector<std::uint32_t> ids;
    for (const auto& entry : base_colour_generator__registry())
        ids.push_back(entry.id);
    // With the newest first, methods 3, 1, 2 and 4 were registered in that order.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 2, 1, 3}));
    EXPECT_EQ(base_colour_generator__registry_count(), 4u);

    EXPECT_EQ(base_colour_generator__method_name(1), "arithmetic_mode");
    EXPECT_EQ(base_colour_generator__method_name(4), "histogram_independent");
    EXPECT_EQ(base_colour_generator__method_name(9), "Unknown");
    EXPECT_EQ(base_colour_generator__method_id("highest_chroma"), 2u);
    // Name lookup is exact. A different case gives 0, the same value current_method reports once
    // nothing is registered.
    EXPECT_EQ(base_colour_generator__method_id("Highest_Chroma"), 0u);

    EXPECT_TRUE(base_colour_generator__set_current_method("histogram_independent"));
    EXPECT_EQ(base_colour_generator__current_method(), base_colour_histogram_independent);
    // An id or name with no registered method is refused and leaves the current method as it was.
    EXPECT_FALSE(base_colour_generator__set_current_method(7));
    EXPECT_FALSE(base_colour_generator__set_current_method("median"));
    EXPECT_EQ(base_colour_generator__current_method(), base_colour_histogram_independent);

    // TearDown unregisters again, this time on an already empty registry.
    base_colour_generator__unregister_all();
    EXPECT_EQ(base_colour_generator__current_method(), 0u);
    EXPECT_EQ(base_colour_generator__current_method_name(), std::nullopt);
    EXPECT_FALSE(base_colour_generator__is_installed());
    EXPECT_EQ(base_colour_generator__registry_count(), 0u);
    EXPECT_EQ(base_colour_generator__method_name(1), "Unknown");
}

TEST_F(BaseColourGenerator, MisuseOfTheSequenceWarnsAndLeavesTheStateAsItWas) {
    // End without begin.
    colour_coordinates result{1, 1, 1};
    // The result starts non-zero, so the check below proves end wrote the zero triple.
    std::string out = captured([&] { result = base_colour_generator__end_calculating(); });
    EXPECT_EQ(result, (colour_coordinates{0, 0, 0}));
    EXPECT_NE(out.find("***** WARNING: [base_colour_generator__end_calculating]: 'Not "
                       "ended...base colour calculation NOT in progress'."),
              std::string::npos)
        << out;
    out = captured([] { base_colour_generator__include_colour(50, 10, 0, 1); });
    EXPECT_NE(out.find("[base_colour_generator__include_colour]: 'Not included...base colour "
                       "calculation NOT in progress'"),
              std::string::npos)
        << out;

    // While a calculation runs, a second begin, an install and a change of method are refused.
    base_colour_generator__begin_calculating(0, 100, 0, 100, -pi, pi);
    // This colour and the one after the refused calls both weigh 2, so an intact run gives the
    // plain mean: L (40 + 60) / 2 = 50, C (10 + 30) / 2 = 20, h 1.
    base_colour_generator__include_colour(40, 10, 1, 2);
    // Had this argument-less begin been accepted, it would have restarted with the default range
    // and lost the colour already included.
    out = captured([] { base_colour_generator__begin_calculating(); });
    EXPECT_NE(out.find("[base_colour_generator__begin_calculating]: 'Not started...base colour "
                       "calculation already in progress'"),
              std::string::npos)
        << out;
    bool changed = true;
    out = captured([&] { changed = base_colour_generator__set_current_method(2); });
    EXPECT_FALSE(changed);
    EXPECT_NE(out.find("[base_colour_generator__set_current_method]: 'Not set...base colour "
                       "calculation already in progress'"),
              std::string::npos)
        << out;
    // Installing a method goes through the framework's install step, which refuses while a
    // calculation is in progress.
    out = captured([] { base_colour_generator_highest_chroma__install(); });
    EXPECT_NE(out.find("[base_colour_generator__install_method]: 'Not installed...base colour "
                       "calculation already in progress'"),
              std::string::npos)
        << out;
    // Neither the refused set nor the refused install changed the current method.
    EXPECT_EQ(base_colour_generator__current_method(), base_colour_arithmetic_mean);

    // The calculation that was running is intact: the refused begin did not restart it.
    base_colour_generator__include_colour(60, 30, 1, 2);
    result = base_colour_generator__end_calculating();
    EXPECT_NEAR(result[0], 50.0f, 1e-4);
    EXPECT_NEAR(result[1], 20.0f, 1e-4);
    EXPECT_NEAR(result[2], 1.0f, 1e-4);
    EXPECT_FALSE(base_colour_generator__in_progress());
}

// Each method guards its own sequence too, for callers that reach it without the framework.
TEST_F(BaseColourGenerator, EachMethodRaisesItsOwnErrorsOnMisuse) {
    // Each method's three entry points, called directly so the framework's own checks are skipped,
    // with the prefix its errors carry.
    struct method_functions {
        std::string name;
        void (*begin)();
        void (*include)(float, float, float, std::uint32_t);
        colour_coordinates (*end)();
    };
    const std::vector<method_functions> methods{
        {"base_colour_generator_arithmetic_mode",
         base_colour_generator_arithmetic_mode__begin_calculating,
         base_colour_generator_arithmetic_mode__include_colour,
         base_colour_generator_arithmetic_mode__end_calculating},
        {"base_colour_generator_highest_chroma",
         base_colour_generator_highest_chroma__begin_calculating,
         base_colour_generator_highest_chroma__include_colour,
         base_colour_generator_highest_chroma__end_calculating},
        {"base_colour_generator_arithmetic_mean",
         base_colour_generator_arithmetic_mean__begin_calculating,
         base_colour_generator_arithmetic_mean__include_colour,
         base_colour_generator_arithmetic_mean__end_calculating},
        {"base_colour_generator_base_colour_histogram_independent",
         base_colour_generator_base_colour_histogram_independent__begin_calculating,
         base_colour_generator_base_colour_histogram_independent__include_colour,
         base_colour_generator_base_colour_histogram_independent__end_calculating},
    };
    // Unlike the framework, the methods throw E_tanagrin_error. The helper turns a throw into
    // "function: message", or "nothing raised" if none came, and drops stdout on both paths so
    // nothing printed leaks into the log.
    const auto raised = [](const std::function<void()>& action) -> std::string {
        testing::internal::CaptureStdout();
        try {
            action();
        } catch (const E_tanagrin_error& e) {
            testing::internal::GetCapturedStdout();
            return e.function() + ": " + e.message();
        }
        testing::internal::GetCapturedStdout();
        return "nothing raised";
    };
    for (const method_functions& m : methods) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(raised([&] { m.include(1, 1, 1, 1); }),
                  m.name + "__include_colour: Not calculating a base colour");
        EXPECT_EQ(raised([&] { m.end(); }),
                  m.name + "__end_calculating: Not calculating a base colour");
        // After a good begin, a second begin must throw. The end that follows closes the run, so
        // the next method and the framework start clean.
        m.begin();
        EXPECT_EQ(raised([&] { m.begin(); }),
                  m.name + "__begin_calculating: Already calculating a base colour");
        m.end();
    }

    // Installing a method clears its flag: an abandoned direct begin does not block it.
    base_colour_generator_highest_chroma__begin_calculating();
    // If the install left the flag from the abandoned begin set, the begin below would be refused,
    // so a failure here stops the test.
    ASSERT_TRUE(base_colour_generator__set_current_method(base_colour_highest_chroma));
    base_colour_generator__begin_calculating();
    base_colour_generator__include_colour(50, 20, 1, 1);
    // A single colour of any weight comes back as itself under highest chroma.
    EXPECT_EQ(base_colour_generator__end_calculating(), (colour_coordinates{50, 20, 1}));
}

TEST_F(BaseColourGenerator, HighestChromaKeepsTheFirstOfTheHighestAndIgnoresNeutrals) {
    struct row {
        const char* what;
        std::vector<included> colours;
        colour_coordinates expected;
    };
    // A chroma of 0.0004 still counts as neutral, and 30 against 30.0004 counts as a tie, so the
    // tolerance is larger than 0.0004 in both places.
    const std::vector<row> rows{
        {"neutrals only give no colour, not a grey",
         {{20, 0.0f, 0.5f, 10}, {80, 0.0004f, 1.0f, 500}},
         {0, 0, 0}},
        {"highest chroma wins whatever its pixels",
         {{50, 10, 1, 900}, {40, 35, -2, 1}, {60, 20, 2, 50}},
         {40, 35, -2}},
        {"within the tolerance the first stays",
         {{50, 30, 1, 1}, {70, 30.0004f, 2, 1}},
         {50, 30, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(calculate(base_colour_highest_chroma, range_0_100, r.colours), r.expected);
    }
}

TEST_F(BaseColourGenerator, ModePrefersTheMiddleOfTheLightnessRange) {
    struct row {
        const char* what;
        std::vector<included> colours;
        colour_coordinates expected;
    };
    // Over L 0 .. 100 the middle band is 20 .. 80 with 20 itself inside, while 10, 5 and 95 fall
    // outside. A band colour beats any colour outside it. Within the band the larger pixel count
    // wins and a tie goes to the later colour. Equal coordinates add up: 60 gets 60 + 60 = 120
    // against 100.
    const std::vector<row> rows{
        {"the middle colour beats a larger dark one",
         {{10, 5, 1, 900}, {50, 5, 1, 100}},
         {50, 5, 1}},
        {"in the middle, the larger count wins",
         {{30, 5, 1, 100}, {50, 5, 1, 300}, {70, 5, 1, 200}},
         {50, 5, 1}},
        {"no middle colour: the most pixels", {{10, 5, 1, 900}, {95, 5, 1, 800}}, {10, 5, 1}},
        {"the edges of the middle band belong to it",
         {{5, 5, 1, 900}, {20, 5, 1, 10}, {95, 5, 1, 900}},
         {20, 5, 1}},
        {"equal counts favour the later colour", {{40, 5, 1, 100}, {60, 5, 1, 100}}, {60, 5, 1}},
        {"repeated colours accumulate",
         {{40, 5, 1, 100}, {60, 5, 1, 60}, {60, 5, 1, 60}},
         {60, 5, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(calculate(base_colour_arithmetic_mode, range_0_100, r.colours), r.expected);
    }

    // Without a range the band is 22 .. 88 of the default 0 .. 110.
    ASSERT_TRUE(base_colour_generator__set_current_method(base_colour_arithmetic_mode));
    // An argument-less begin uses the default range. Here 21 lies just below the band and 87 just
    // inside it, so 10 pixels beat 900.
    base_colour_generator__begin_calculating();
    base_colour_generator__include_colour(21, 5, 1, 900);
    base_colour_generator__include_colour(87, 5, 1, 10);
    EXPECT_EQ(base_colour_generator__end_calculating(), (colour_coordinates{87, 5, 1}));
}

TEST_F(BaseColourGenerator, MeanIsWeightedAndCountsHuesRoundFromTheRangeStart) {
    struct row {
        const char* what;
        std::array<float, 6> range;
        std::vector<included> colours;
        colour_coordinates expected;
    };
    // Weighted by pixels, L is (3 × 20 + 60) / 4 = 30, C is (3 × 10 + 30) / 4 = 15 and h is (3 ×
    // 0.5 + 1.5) / 4 = 0.75. Hues are measured as offsets from the range's hue start, within one
    // turn, averaged and added back.
    const std::vector<row> rows{
        {"weighted by pixels",
         range_0_100,
         {{20, 10, 0.5f, 3}, {60, 30, 1.5f, 1}},
         {30, 15, 0.75f}},
        {"a hue just past the start stays there",
         range_0_100,
         {{50, 10, -pi + 0.0001f, 1}},
         {50, 10, -pi + 0.0001f}},
        // 2 pi - 0.001 past the start is pi - 0.001.
        {"a hue just before the start goes one turn round",
         range_0_100,
         {{50, 10, -pi - 0.001f, 1}},
         {50, 10, pi - 0.001f}},
        // From a start hue of 3, hues 3.1 and -3.1 (= 3.183) average to about pi, not to 0.
        {"hues across the seam average across it",
         {0, 100, 0, 100, 3.0f, -3.0f},
         {{50, 10, 3.1f, 1}, {50, 10, -3.1f, 1}},
         {50, 10, pi}},
        {"nothing included", range_0_100, {}, {0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const colour_coordinates result =
            calculate(base_colour_arithmetic_mean, r.range, r.colours);
        EXPECT_NEAR(result[0], r.expected[0], 2e-4);
        EXPECT_NEAR(result[1], r.expected[1], 2e-4);
        // The hue is compared by angular distance, so a result of pi and an expected -pi, or the
        // reverse, count as equal.
        EXPECT_NEAR(hue_distance(result[2], r.expected[2]), 0.0f, 2e-4)
            << result[2] << " against " << r.expected[2];
    }
}

TEST_F(BaseColourGenerator, HistogramTakesEachCoordinateFromItsFullestBin) {
    struct row {
        const char* what;
        std::vector<included> colours;
        colour_coordinates expected;
    };
    // Over L 0 .. 100 and C 0 .. 100 the bins are 10 wide; hue bins are 30 degrees wide.
    const std::vector<row> rows{
        // L 10 lies on the edge between bins 0 and 1 and belongs to bin 0: (2*10 + 5) / 3.
        {"a value on an edge goes into the lower bin",
         {{10, 50, 0.1f, 2}, {5, 50, 0.1f, 1}, {15, 50, 0.1f, 2}},
         {25.0f / 3.0f, 50, 0.1f}},
        {"values above the range go into the last bin",
         {{150, 150, 0.1f, 1}, {95, 95, 0.1f, 1}, {50, 50, 0.1f, 1}},
         {122.5f, 122.5f, 0.1f}},
        {"values below the range go into the first bin",
         {{-5, -5, 0.1f, 1}, {5, 5, 0.1f, 1}, {50, 50, 0.1f, 1}},
         {0, 0, 0.1f}},
        // Bins are independent: L and h come from other colours than C. C 80 would sit on an
        // edge, so 72 and 78 share bin 7.
        {"each coordinate has its own winner",
         {{42, 10, 2.0f, 5}, {44, 72, 2.05f, 5}, {90, 78, -1.0f, 6}},
         {43, (5 * 72 + 6 * 78) / 11.0f, 2.025f}},
        // Hues -3.1 and 3.1 fall into the first and last 30-degree bins from -pi; 3.1 and
        // 3.12 share the last one, whose mean offset from -pi gives the result.
        {"hue bins count round from the range start",
         {{50, 50, -3.1f, 1}, {50, 50, 3.1f, 1}, {50, 50, 3.12f, 1}},
         {50, 50, 3.11f}},
    };
    // Each coordinate's result is the pixel-weighted mean of the values in its fullest bin, with
    // clamped values keeping their own size. So 150 and 95 share the last bin and give 122.5, and
    // -5 and 5 share the first and give 0. In the winner row, hues 2.0 and 2.05 both lie about 9.8
    // to 9.9 bin widths past -pi, so they share bin 9 with a weight of 10.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const colour_coordinates result =
            calculate(base_colour_histogram_independent, range_0_100, r.colours);
        // Plain per-coordinate comparison is enough here, because no expected hue lies near the
        // seam.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(result[i], r.expected[i], 2e-4) << "coordinate " << i;
    }
}

} // namespace
