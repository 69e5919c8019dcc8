/*
 * Tests spectral curve handling in three parts. Step changes filter to a coarser grid with 1/4,
 * 1/2, 1/4 weights, take means or a spline for a finer grid, thin 1 and 2 nm data to multiples of
 * the new step, and align the first wavelength to the new grid. Curve records cover initialisation
 * with the bandpass default, disposal, source names and equality within a tolerance.
 * Specifications are read from a file into a list sorted largest first; counts missing from the
 * list are derived from a neighbour, and curves can be fitted to a listed grid. The helpers build
 * exactly representable curves and check that grid and source carry over.
 */
#include "tests/support/library_error.h"
#include "toolbox/colour/curve.h"

#include "tests/support/test_home.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A curve whose values are whole numbers divisible by 4, so that every mean and every 1/4, 1/2,
// 1/4 filter value is exact in single precision and the tests can compare exactly.
spectral_curve test_curve(std::int32_t first, std::int32_t step, std::int32_t points) {
    spectral_curve curve;
    curve.first_wavelength = first;
    curve.wavelength_step_size = step;
    for (std::int32_t i = 0; i < points; ++i)
        curve.data.push_back(static_cast<float>(4 * ((i * 7) % 13)));
    curve.source_kind = curve_source_measured;
    curve.source_number = 42;
    curve.source_text = "d/8, SCI";
    curve.bandpass_corrected = true;
    return curve;
}

// The value of `curve` at a wavelength on its grid.
float at(const spectral_curve& curve, std::int32_t wavelength) {
    // Integer division, so the wavelength must lie on the grid; data.at throws for any index
    // outside the curve.
    const std::int32_t index = (wavelength - curve.first_wavelength) / curve.wavelength_step_size;
    return curve.data.at(static_cast<std::size_t>(index));
}

void expect_grid(const spectral_curve& curve, std::int32_t first, std::int32_t step,
                 std::int32_t points) {
    EXPECT_EQ(curve.first_wavelength, first);
    EXPECT_EQ(curve.wavelength_step_size, step);
    EXPECT_EQ(curve.points(), points);
}

void expect_same_source(const spectral_curve& result, const spectral_curve& source) {
    EXPECT_EQ(result.source_kind, source.source_kind);
    EXPECT_EQ(result.source_number, source.source_number);
    EXPECT_EQ(result.source_text, source.source_text);
    EXPECT_EQ(result.bandpass_corrected, source.bandpass_corrected);
}

using quaspect_test::expect_error;

// ---- Step changes -----------------------------------------------------------------------------

TEST(CurveStep, TenToTwentyFiltersOntoTheAlignedGridWithEndValuesStandingIn) {
    // 31 points from 400 to 700 nm in 10 nm steps become 16 points in 20 nm steps. Each new value
    // is 1/4, 1/2, 1/4 of the old value and its two neighbours.
    const spectral_curve curve = test_curve(400, 10, 31);
    const spectral_curve result = colour__change_wavelength_step(curve, 20);
    expect_grid(result, 400, 20, 16);
    expect_same_source(result, curve);
    // At the ends the missing neighbour is the end value itself.
    EXPECT_EQ(at(result, 400), 0.75f * at(curve, 400) + 0.25f * at(curve, 410));
    EXPECT_EQ(at(result, 700), 0.25f * at(curve, 690) + 0.75f * at(curve, 700));
    for (std::int32_t w = 420; w < 700; w += 20) {
        SCOPED_TRACE(w);
        EXPECT_EQ(at(result, w),
                  0.25f * at(curve, w - 10) + 0.5f * at(curve, w) + 0.25f * at(curve, w + 10));
    }
    // Spot values: v(400..430) = 0, 28, 4, 32.
    EXPECT_EQ(result.data[0], 7.0f);
    EXPECT_EQ(result.data[1], 0.25f * 28 + 0.5f * 4 + 0.25f * 32);
}

TEST(CurveStep, TenToFiveKeepsTheOldValuesAndPutsMeansBetween) {
    const spectral_curve curve = test_curve(400, 10, 31);
    // Halving the step keeps each old value at an even index and puts the mean of two neighbours
    // at each odd index, so 31 points become 61.
    const spectral_curve result = colour__change_wavelength_step(curve, 5);
    expect_grid(result, 400, 5, 61);
    expect_same_source(result, curve);
    for (std::size_t i = 0; i < 61; ++i) {
        SCOPED_TRACE(i);
        const float expected =
            i % 2 == 0 ? curve.data[i / 2] : (curve.data[i / 2] + curve.data[i / 2 + 1]) * 0.5f;
        EXPECT_EQ(result.data[i], expected);
    }
}

TEST(CurveStep, FiveNanometreDataFrom405StartAt410) {
    const spectral_curve curve = test_curve(405, 5, 60); // 405 .. 700
    // The 10 nm grid starts at 410, the first multiple of 10 in the data. The points from 410 to
    // 700 make 30.
    const spectral_curve result = colour__change_wavelength_step(curve, 10);
    expect_grid(result, 410, 10, 30);
    expect_same_source(result, curve);
    // 405 is a neighbour that exists; 700 is an aligned end.
    EXPECT_EQ(at(result, 410),
              0.25f * at(curve, 405) + 0.5f * at(curve, 410) + 0.25f * at(curve, 415));
    EXPECT_EQ(at(result, 700), 0.25f * at(curve, 695) + 0.75f * at(curve, 700));

    // An unaligned end is dropped: 405 .. 705 keeps 410 .. 700, and 700 now has a right neighbour.
    const spectral_curve longer = test_curve(405, 5, 61);
    // 61 points run from 405 to 705. 705 is off the 10 nm grid and is dropped, and it serves as
    // 700's right neighbour in the full filter.
    const spectral_curve trimmed = colour__change_wavelength_step(longer, 10);
    expect_grid(trimmed, 410, 10, 30);
    EXPECT_EQ(at(trimmed, 700),
              0.25f * at(longer, 695) + 0.5f * at(longer, 700) + 0.25f * at(longer, 705));
}

TEST(CurveStep, StepsWithoutAMethodAreCopiedUnchanged) {
    // Source steps of 3, 4, 7 or 40 nm have no method, so every target returns the curve
    // unchanged.
    for (std::int32_t from : {3, 4, 7, 40}) {
        const spectral_curve curve = test_curve(400, from, 20);
        for (std::int32_t to : {1, 2, 5, 10, 20, 3}) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            EXPECT_EQ(colour__change_wavelength_step(curve, to), curve);
        }
    }
    // 5, 10 and 20 nm data to a step they have no method for.
    for (std::int32_t from : {5, 10, 20}) {
        SCOPED_TRACE(from);
        const spectral_curve curve = test_curve(400, from, 16);
        EXPECT_EQ(colour__change_wavelength_step(curve, 15), curve);
        EXPECT_EQ(colour__change_wavelength_step(curve, from), curve);
    }
}

TEST(CurveStep, TwentyNanometreDataHalveOnceOrTwice) {
    const spectral_curve curve = test_curve(400, 20, 16);
    // Doubling the grid from 20 nm places the mean of the two neighbours at each new midpoint.
    const spectral_curve ten = colour__change_wavelength_step(curve, 10);
    expect_grid(ten, 400, 10, 31);
    EXPECT_EQ(at(ten, 410), (at(curve, 400) + at(curve, 420)) * 0.5f);
    const spectral_curve five = colour__change_wavelength_step(curve, 5);
    expect_grid(five, 400, 5, 61);
    // Going straight to 5 nm gives the same curve as going to 10 nm and then to 5 nm.
    EXPECT_EQ(five, colour__change_wavelength_step(ten, 5));
    expect_same_source(five, curve);
}

TEST(CurveStep, FiveToTwentyDoublesTwice) {
    const spectral_curve curve = test_curve(400, 5, 61);
    const spectral_curve twenty = colour__change_wavelength_step(curve, 20);
    expect_grid(twenty, 400, 20, 16);
    // Likewise, 5 to 20 nm equals 5 to 10 to 20 nm.
    EXPECT_EQ(twenty,
              colour__change_wavelength_step(colour__change_wavelength_step(curve, 10), 20));
}

TEST(CurveStep, OneAndTwoNanometreDataAreThinnedToTheMultiplesOfTheNewStep) {
    spectral_curve one = test_curve(395, 1, 311); // 395 .. 705
    // From 395 to 705 at 1 nm, only the values at multiples of 10 between 400 and 700 are kept,
    // with no filtering.
    const spectral_curve ten = colour__change_wavelength_step(one, 10);
    expect_grid(ten, 400, 10, 31);
    expect_same_source(ten, one);
    for (std::int32_t w = 400; w <= 700; w += 10)
        EXPECT_EQ(at(ten, w), at(one, w));

    // 2 nm data are halved to 1 nm first, so an odd target finds the means.
    const spectral_curve two = test_curve(400, 2, 151); // 400 .. 700
    const spectral_curve five = colour__change_wavelength_step(two, 5);
    expect_grid(five, 400, 5, 61);
    EXPECT_EQ(at(five, 400), at(two, 400));
    // 405 nm falls between 2 nm points, so it becomes the mean of 404 and 406.
    EXPECT_EQ(at(five, 405), (at(two, 404) + at(two, 406)) * 0.5f);

    // No multiple of the step inside the range: nothing remains.
    const spectral_curve short_one = test_curve(401, 1, 5); // 401 .. 405
    // 401 to 405 nm contains no multiple of 10, so the result has no data.
    EXPECT_TRUE(colour__change_wavelength_step(short_one, 10).data.empty());
}

TEST(CurveStep, SplineInterpolationPassesThroughTheOldValues) {
    const spectral_curve curve = test_curve(400, 10, 31);
    for (std::int32_t step : {1, 2}) {
        SCOPED_TRACE(step);
        // Spline interpolation to 1 or 2 nm gives 301 or 151 points, and it reproduces the old 10
        // nm values within 1e-4.
        const spectral_curve fine = colour__change_wavelength_step(curve, step);
        expect_grid(fine, 400, step, 300 / step + 1);
        expect_same_source(fine, curve);
        for (std::int32_t w = 400; w <= 700; w += 10)
            EXPECT_NEAR(at(fine, w), at(curve, w), 1e-4f) << w;
    }
    // A first wavelength off the new grid is rounded up to it.
    const spectral_curve odd = test_curve(405, 20, 10); // 405 .. 585
    const spectral_curve two = colour__change_wavelength_step(odd, 2);
    // 405 rounds up to 406. 585 is off the 2 nm grid, so the last point is 584, and (584 - 406) /
    // 2 + 1 = 90.
    expect_grid(two, 406, 2, 90);
}

TEST(CurveStep, EmptyCurvesTooShortDoublingsAndBadTargets) {
    spectral_curve empty;
    empty.first_wavelength = 400;
    empty.wavelength_step_size = 10;
    empty.source_kind = curve_source_measured;
    // A curve with no data yields a default curve; even the grid and the source are cleared.
    EXPECT_EQ(colour__change_wavelength_step(empty, 20), spectral_curve{});

    // Two 10 nm values give a single 20 nm value: no curve.
    EXPECT_EQ(colour__change_wavelength_step(test_curve(400, 10, 2), 20), spectral_curve{});
    // Three 10 nm points (400, 410, 420) give the two 20 nm points 400 and 420.
    expect_grid(colour__change_wavelength_step(test_curve(400, 10, 3), 20), 400, 20, 2);

    const spectral_curve curve = test_curve(400, 1, 10);
    for (std::int32_t step : {0, -10}) {
        SCOPED_TRACE(step);
        // A step of zero or a negative step is refused as out of range.
        expect_error([&] { colour__change_wavelength_step(curve, step); },
                     "colour__change_wavelength_step", "value out of range");
    }
}

// ---- Curve records ----------------------------------------------------------------------------

TEST(Curve, InitialisationDisposalAndSourceNames) {
    // With the default off, a synthetic curve gets bandpass_corrected false and 31 zero values.
    // After the default is switched on, the re-initialised curve gets true and its source number
    // and text are reset.
    curve__set_bandpass_default(false);
    spectral_curve curve;
    init_spectral_data_source(curve, curve_source_synthetic, 31, 400, 10);
    expect_grid(curve, 400, 10, 31);
    EXPECT_EQ(curve.data, std::vector<float>(31, 0.0f));
    EXPECT_FALSE(curve.bandpass_corrected);
    curve__set_bandpass_default(true);
    init_spectral_data_source(curve, curve_source_measured, 16, 400, 20);
    EXPECT_TRUE(curve.bandpass_corrected);
    EXPECT_EQ(curve.source_number, 0u);
    EXPECT_TRUE(curve.source_text.empty());

    // Only the source kinds 1 to 3 are accepted; a negative point count is refused too.
    for (std::int32_t kind : {0, 4, -1}) {
        SCOPED_TRACE(kind);
        expect_error([&] { init_spectral_data_source(curve, kind, 16, 400, 20); },
                     "init_spectral_data_source", "value out of range");
    }
    expect_error([&] { init_spectral_data_source(curve, 1, -5, 400, 20); },
                 "init_spectral_data_source", "value out of range");

    curve.source_text = "details";
    curve__dispose(curve);
    // Disposal returns the record to a default curve.
    EXPECT_EQ(curve, spectral_curve{});
    // Source kind 9 is out of the range that dispose_curve_source_data accepts, so it raises.
    curve.source_kind = 9;
    expect_error([&] { dispose_curve_source_data(curve); }, "dispose_curve_source_data",
                 "kind out of range");

    // Kind 0 is named "Undefined" but reported as "REAL". Kind 4 and above are "Unknown" under
    // both names.
    const struct {
        std::int32_t kind;
        const char* name;
        const char* report;
    } names[] = {{0, "Undefined", "REAL"},
                 {1, "measured", "measured"},
                 {2, "synthetic", "SYNTHETIC"},
                 {3, "designed", "DESIGNED"},
                 {4, "Unknown", "Unknown"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.kind);
        EXPECT_STREQ(curve__source_name(n.kind), n.name);
        EXPECT_STREQ(curve__source_report_name(n.kind), n.report);
    }
}

TEST(Curve, EqualityComparesTheGridAndTheValuesWithinTheTolerance) {
    const spectral_curve a = test_curve(400, 10, 31);
    spectral_curve b = a;
    // The tolerance lies between 0.0004 and 0.0006. The source kind is ignored, but a moved first
    // wavelength or a different length makes the curves unequal.
    b.source_kind = curve_source_designed; // the source takes no part
    b.data[3] += 0.0004f;
    EXPECT_TRUE(curve__equal(a, b));
    b.data[3] += 0.0002f;
    EXPECT_FALSE(curve__equal(a, b));
    spectral_curve shifted = a;
    shifted.first_wavelength = 410;
    EXPECT_FALSE(curve__equal(a, shifted));
    spectral_curve shorter = a;
    shorter.data.pop_back();
    EXPECT_FALSE(curve__equal(a, shorter));
}

// ---- Specifications ---------------------------------------------------------------------------

class CurveSpecifications : public testing::Test {
protected:
    // Ends the specification state after each test.
    void TearDown() override { curve__stop(); }

    void read(const std::string& text) {
        // Writes the text as specify.crv in the test home directory, then reads the list from it.
        const auto path = quaspect_test::home() / "specify.crv";
        quaspect_test::write_file(path, text);
        curve__read_specifications(path.string());
    }
};

TEST_F(CurveSpecifications, TheFileIsReadUpToTheZeroEntryLargestFirst) {
    // Entries are triples of point count, first wavelength and step, separated by any whitespace.
    // Reading stops at 0 0 0, so 99 300 1 is never read. The list is held with the largest count
    // first.
    read("16 400 20\r\n31 400 10\r\n  61\t400 5\r\n0 0 0\r\n99 300 1\r\n");
    EXPECT_EQ(curve__specifications(),
              (std::vector<curve_specification>{{61, 400, 5}, {31, 400, 10}, {16, 400, 20}}));
    EXPECT_EQ(colour__first_wavelength(31), 400);
    EXPECT_EQ(colour__wavelength_step_size(16), 20);

    // A missing file leaves the list empty, and every look-up fails.
    curve__read_specifications((quaspect_test::home() / "none.crv").string());
    EXPECT_TRUE(curve__specifications().empty());
    const std::string output =
        expect_error([] { colour__first_wavelength(31); }, "colour__first_wavelength",
                     "Unknown Curve Specification");
    EXPECT_EQ(output,
              "\n***** ERROR: [colour__first_wavelength]: 'Unknown Curve Specification' [31 "
              "points].\n");
}

TEST_F(CurveSpecifications, TheInstalledFileListsElevenGridsWithinTheVisibleRange) {
    // The path points at the shipped resource file, which is read instead of a file written by the
    // test.
    curve__read_specifications(QUASPECT_RESOURCE_DIR
                               "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                               "curves.res/specify.crv");
    const auto& list = curve__specifications();
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list.front(), (curve_specification{401, 380, 1}));
    EXPECT_EQ(list.back(), (curve_specification{16, 400, 20}));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].points);
        if (i > 0) {
            EXPECT_LT(list[i].points, list[i - 1].points);
        }
        // Every grid covers 400 .. 700 nm and stays within 360 .. 780 nm.
        const std::int64_t last =
            list[i].first_wavelength + (list[i].points - 1) * list[i].wavelength_step_size;
        EXPECT_LE(list[i].first_wavelength, 400);
        EXPECT_GE(list[i].first_wavelength, 360);
        EXPECT_GE(last, 700);
        EXPECT_LE(last, 780);
    }
}

TEST_F(CurveSpecifications, UnknownCountsAreDerivedFromTheirNeighbour) {
    // 33 points are not listed, so the count is derived from the 31-point entry by adding points
    // alternately below and above: 390, then 710. That gives 33 points from 390 to 710 in 10 nm
    // steps, and a warning is printed once.
    read("31 400 10 0 0 0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(colour__first_wavelength(33), 390);
    const std::string notice = testing::internal::GetCapturedStdout();
    EXPECT_EQ(notice, "\n***** WARNING: [insert_new_curve_specification]: 'Interpolated New "
                      "Curve Specification' [New:  33 points from 390 nm, every  10 nm].\n");
    // The new count is now known: no second notice.
    testing::internal::CaptureStdout();
    EXPECT_EQ(colour__wavelength_step_size(33), 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A second read replaces the list with two entries.
    read("16 400 20 31 400 10 0 0 0");
    testing::internal::CaptureStdout();
    // Between two entries: from the smaller one, placed before it. 16 points of 20 nm span
    // 400 .. 700, so the four extra points alternate: 380, 720, 360, 740.
    EXPECT_EQ(colour__first_wavelength(20), 360);
    // Below every entry: nothing to extend, appended at the end.
    EXPECT_EQ(colour__first_wavelength(10), 400);
    // Above every entry: a new head from the largest (390 below, 710 above, 380 below).
    EXPECT_EQ(colour__first_wavelength(34), 380);
    // The notices printed by the three derivations are discarded.
    testing::internal::GetCapturedStdout();
    // Each derived entry sits in count order: 34 at the head, 20 between 31 and 16, and 10 at the
    // end, with the 20 nm step of the smallest entry.
    EXPECT_EQ(curve__specifications(),
              (std::vector<curve_specification>{
                  {34, 380, 10}, {31, 400, 10}, {20, 360, 20}, {16, 400, 20}, {10, 400, 20}}));

    // A count of zero or below is refused rather than derived.
    for (std::int32_t points : {0, -3}) {
        SCOPED_TRACE(points);
        expect_error([&] { colour__wavelength_step_size(points); }, "colour__wavelength_step_size",
                     "Unknown Curve Specification");
    }
}

TEST_F(CurveSpecifications, FittingTakesTheSpecificationGridAndHoldsTheEndValues) {
    read("16 400 20 31 400 10 35 380 10 0 0 0");
    const spectral_curve curve = test_curve(400, 10, 31);
    // Fitting to the curve's own 31-point grid returns the curve unchanged, source included.
    EXPECT_EQ(colour__fit_curve_to_specification(curve, 31, 7), curve);

    // The 35-point grid from 380 to 720 holds the end values. 380 and 390 take the value at 400,
    // and 710 and 720 take the value at 700. The result is marked synthetic with the given source
    // number and empty text.
    const spectral_curve wide = colour__fit_curve_to_specification(curve, 35, 7);
    expect_grid(wide, 380, 10, 35);
    EXPECT_EQ(wide.source_kind, curve_source_synthetic);
    EXPECT_EQ(wide.source_number, 7u);
    EXPECT_TRUE(wide.source_text.empty());
    EXPECT_EQ(at(wide, 380), at(curve, 400));
    EXPECT_EQ(at(wide, 390), at(curve, 400));
    EXPECT_EQ(at(wide, 550), at(curve, 550));
    EXPECT_EQ(at(wide, 720), at(curve, 700));

    // To 16 points: the step change to 20 nm does the work.
    const spectral_curve sixteen = colour__fit_curve_to_specification(curve, 16, 1);
    EXPECT_EQ(sixteen.data, colour__change_wavelength_step(curve, 20).data);

    // Nothing to fit: zeros on the grid.
    const spectral_curve none = colour__fit_curve_to_specification(spectral_curve{}, 16, 1);
    // An empty curve fits to 16 zeros on the listed grid.
    EXPECT_EQ(none.data, std::vector<float>(16, 0.0f));
}

} // namespace
