/*
 * Tests the synthetic-primaries code: the fixed table of curve triples, the basis set of one box
 * curve plus rounded Gaussians, the inverse matrices compiled for each grid and
 * illuminant/observer pair, and the correction search that synthetic__correct and
 * synthetic__adjust_curve run over those inverses. Basis sets and compilations are cached, so
 * tests that ask twice get the same object. The solver tests compare the library against brute
 * force and against search_plainly, a plain rewrite of the search whose choice and values the
 * library must match exactly. synthetic__last_primaries reports the chosen triple reversed, as c,
 * b, a.
 */
#include "toolbox/synthetic/synthetic_primaries.h"

#include "toolbox/colour/tolerance.h"
#include "toolbox/synthetic/synthetic_settings.h"

#include "synthetic_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace {

// Fixture for the TEST_F cases; it adds nothing to synthetic_started, which gives every case its
// setup and helpers.
class primaries : public synthetic_started {};

TEST(PrimariesTables, TriplesComeInTableOrderWithoutRepeatedCurves) {
    const std::vector<synthetic_triple>& triples = synthetic__triples();
    ASSERT_EQ(triples.size(), 21113u);
    // With the same a and b, the next entry differs only in c, so c varies fastest.
    EXPECT_EQ(triples.front(), (synthetic_triple{0, 37, 56}));
    EXPECT_EQ(triples[1], (synthetic_triple{0, 37, 57}));
    // The last a (40), the last b other than 40 (72), the last c other than both (50).
    EXPECT_EQ(triples.back(), (synthetic_triple{40, 72, 50}));

    std::set<std::tuple<int, int, int>> seen;
    // Index of value within the table; a value that is not in the table yields the table's size.
    const auto position = [](std::span<const std::uint8_t> table, std::uint8_t value) {
        return std::find(table.begin(), table.end(), value) - table.begin();
    };
    for (std::size_t t = 0; t < triples.size(); ++t) {
        const synthetic_triple& triple = triples[t];
        // The three curves of a triple must differ.
        ASSERT_TRUE(triple.a != triple.b && triple.a != triple.c && triple.b != triple.c) << t;
        // c must be a valid index into a basis set's curves.
        ASSERT_LT(triple.c, synthetic_basis_count);
        // Triples are compared as ordered tuples, so the same three curves in another order are
        // not a repeat.
        ASSERT_TRUE(seen.emplace(triple.a, triple.b, triple.c).second) << "repeated at " << t;
        if (t > 0) {
            // Lexicographic in table positions: a, then b, then c.
            const synthetic_triple& before = triples[t - 1];
            const auto key = [&](const synthetic_triple& x) {
                return std::tuple(position(synthetic__primaries_table_A(), x.a),
                                  position(synthetic__primaries_table_B(), x.b),
                                  position(synthetic__primaries_table_C(), x.c));
            };
            // A strictly smaller key also rules out two entries with equal table positions.
            ASSERT_LT(key(before), key(triple)) << "out of order at " << t;
        }
    }
}

TEST_F(primaries, BasisCurvesAreTheBoxAndTheRoundedGaussians) {
    // Each grid size is checked: the usual 35, a coarse 16 and a fine 401.
    for (std::int32_t points : {35, 16, 401}) {
        SCOPED_TRACE(testing::Message() << points << " points");
        const synthetic_basis_set& set = synthetic__basis_set(points);
        ASSERT_EQ(set.curves.size(), synthetic_basis_count);
        const std::int32_t first = colour__first_wavelength(points);
        const std::int32_t step = colour__wavelength_step_size(points);
        for (std::size_t n = 0; n < set.curves.size(); ++n) {
            const spectral_curve& curve = set.curves[n];
            ASSERT_EQ(curve.points(), points);
            EXPECT_EQ(curve.first_wavelength, first);
            EXPECT_EQ(curve.wavelength_step_size, step);
            EXPECT_EQ(curve.source_kind, curve_source_synthetic);
            // Only the box curve carries source number 15, the same as the flat curve; every
            // Gaussian has 0.
            EXPECT_EQ(curve.source_number, n == 0 ? 15u : 0u);
            EXPECT_TRUE(curve.bandpass_corrected);
        }
        for (std::int32_t i = 0; i < points; ++i) {
            const double wavelength = first + i * step;
            // Curve 0 is a box: for example, on the 35-point grid from 380 nm in 10 nm steps, 400
            // to 700 nm give 100 and the other points give 0.
            EXPECT_EQ(set.curves[0].data[std::size_t(i)],
                      wavelength >= 400 && wavelength < 701 ? 100.0f : 0.0f)
                << wavelength;
            // Curve 1 + 16 * level + k is a Gaussian with centre 400 + 20k (400 to 700 nm) and
            // width 420 / 2^level (420, 210, 105, 52.5 and 26.25 nm).
            for (int level = 0; level < 5; ++level)
                for (int k = 0; k < 16; ++k) {
                    const double centre = 400 + 20 * k;
                    const double width = 420 / std::pow(2.0, level);
                    const double expected =
                        100 *
                        std::exp(-3.14159265358979 * std::pow((wavelength - centre) / width, 2));
                    const float value =
                        set.curves[std::size_t(1 + 16 * level + k)].data[std::size_t(i)];
                    // Three decimals, and single-precision evaluation.
                    ASSERT_NEAR(value, expected, 0.0006 + 1e-5 * expected)
                        << "width " << width << " centre " << centre << " at " << wavelength;
                    // Every stored value lies within 0.01 of a whole number of thousandths.
                    ASSERT_NEAR(value * 1000, std::round(value * 1000), 0.01);
                }
        }
        EXPECT_EQ(set.flat.points(), points);
        EXPECT_EQ(set.flat.source_number, 15u);
    }
    // A Gaussian's peak is exactly 100 where its centre lies on the grid.
    EXPECT_EQ(synthetic__basis_set(35).curves[1 + 16 * 4 + 5].data[(500 - 380) / 10], 100.0f);
    // A basis set is built once per point count and returned by reference afterwards.
    EXPECT_EQ(&synthetic__basis_set(35), &synthetic__basis_set(35));
    // Zero, negative counts and one past synthetic_max_points are all rejected with the same
    // error.
    for (std::int32_t bad : {0, -35, std::int32_t(synthetic_max_points) + 1}) {
        SCOPED_TRACE(testing::Message() << bad << " points");
        expect_error([&] { synthetic__basis_set(bad); }, "synthetic__basis_set",
                     "value out of range");
    }
}

TEST_F(primaries, CompiledInversesUndoTheColourMatrixOfTheirTriple) {
    for (const test_pair pair : {D65_10, A_2}) {
        SCOPED_TRACE(testing::Message() << "pair " << pair.illuminant << "/" << pair.observer);
        const synthetic_compiled_primaries& compiled =
            synthetic__compiled_primaries(35, pair.illuminant, pair.observer);
        const synthetic_basis_set& set = synthetic__basis_set(35);
        EXPECT_EQ(compiled.illuminant, pair.illuminant);
        EXPECT_EQ(compiled.observer, pair.observer);
        // Curves 0, 16, 32, 48, 64 and 80 are sampled. Each stored XYZ must equal a fresh
        // integration exactly.
        for (std::size_t n = 0; n < synthetic_basis_count; n += 16)
            EXPECT_EQ(compiled.XYZ[n],
                      tristimulus__integrate(set.curves[n], pair.illuminant, pair.observer));

        const std::vector<synthetic_triple>& triples = synthetic__triples();
        ASSERT_EQ(compiled.inverses.size(), triples.size());
        // Every 997th triple is sampled, and each sampled one is expected to have an inverse.
        for (std::size_t t = 0; t < triples.size(); t += 997) {
            ASSERT_TRUE(compiled.invertible[t]) << t;
            const std::array<std::uint8_t, 3> columns = {triples[t].a, triples[t].b, triples[t].c};
            // m is stored row-major. Row i times the XYZ of the triple's j-th curve must give the
            // identity within 2e-4.
            const std::array<float, 9>& m = compiled.inverses[t];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const colour_coordinates& XYZ = compiled.XYZ[columns[std::size_t(j)]];
                    const float product = m[std::size_t(3 * i)] * XYZ[0] +
                                          m[std::size_t(3 * i + 1)] * XYZ[1] +
                                          m[std::size_t(3 * i + 2)] * XYZ[2];
                    EXPECT_NEAR(product, i == j ? 1.0f : 0.0f, 2e-4) << "triple " << t;
                }
        }
    }
    // Kept per pair: asking again finds the same compilation, whatever was asked in between.
    const auto* first = &synthetic__compiled_primaries(35, D65_10.illuminant, D65_10.observer);
    synthetic__compiled_primaries(16, A_2.illuminant, A_2.observer);
    EXPECT_EQ(&synthetic__compiled_primaries(35, D65_10.illuminant, D65_10.observer), first);
}

// The spread the solver assigns to a full candidate, with its own comparison rules.
float spread(const std::vector<float>& values) {
    // low is the plain minimum. high only moves when a value exceeds it by more than tolerance, so
    // values 2, 7 and 7 + tolerance/2 give 7 - 2 = 5. An empty vector returns -20000.
    float low = 10000, high = -10000;
    for (float v : values) {
        low = std::min(low, v);
        if (v - high > tolerance)
            high = v;
    }
    return high - low;
}

// Builds the candidate curve for a triple. The weights are the rows of the inverse applied to the
// residual r, in the order a, b, c. Each point is the weighted sum of the three curves, in the
// same float order the exact comparisons below rely on.
std::vector<float> combination(const synthetic_basis_set& set, const synthetic_triple& triple,
                               const std::array<float, 9>& m, const colour_coordinates& r) {
    const float wa = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
    const float wb = m[3] * r[0] + m[4] * r[1] + m[5] * r[2];
    const float wc = m[6] * r[0] + m[7] * r[1] + m[8] * r[2];
    std::vector<float> values(std::size_t(set.points));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = set.curves[triple.a].data[i] * wa + set.curves[triple.b].data[i] * wb +
                    set.curves[triple.c].data[i] * wc;
    return values;
}

// Uses the 35-point grid with illuminant 1 and observer 2. The residuals are two large ones and
// one small one.
TEST_F(primaries, SolverFindsTheLeastSpreadCombinationDespiteItsEarlyStop) {
    const synthetic_compiled_primaries& compiled = synthetic__compiled_primaries(35, 1, 2);
    synthetic_basis_set& set = synthetic__basis_set(35);
    const std::vector<synthetic_triple>& triples = synthetic__triples();
    const colour_coordinates residuals[] = {
        {4.0f, -1.0f, -9.0f}, {-6.5f, 0.0f, 12.0f}, {0.3f, 0.2f, -0.1f}};
    for (const colour_coordinates& r : residuals) {
        SCOPED_TRACE(testing::Message() << "residual " << r[0] << ", " << r[1] << ", " << r[2]);
        const std::vector<float> result = synthetic__correct(r, set, compiled);
        ASSERT_EQ(result.size(), 35u);

        float least = std::numeric_limits<float>::max();
        // A brute-force minimum over every invertible triple, with no early stop.
        for (std::size_t t = 0; t < triples.size(); ++t)
            if (compiled.invertible[t])
                least =
                    std::min(least, spread(combination(set, triples[t], compiled.inverses[t], r)));
        // The solver may stop a candidate early, but its choice must still be within tolerance of
        // the true least spread.
        EXPECT_LE(spread(result) - least, tolerance);

        // The result is the chosen triple's combination and has the residual's XYZ.
        const auto chosen = synthetic__last_primaries();
        ASSERT_TRUE(chosen.has_value());
        // last_primaries reports the triple as c, b, a, so it is reversed here to look up the
        // table entry.
        const synthetic_triple triple{(*chosen)[2], (*chosen)[1], (*chosen)[0]};
        const auto found = std::find(triples.begin(), triples.end(), triple);
        ASSERT_NE(found, triples.end());
        // Exact equality: the solver must form the weights and sums exactly as combination does.
        EXPECT_EQ(result, combination(set, triple,
                                      compiled.inverses[std::size_t(found - triples.begin())], r));
        // The flat curve serves as a template for the grid and metadata. Integrating the
        // correction must reproduce the residual.
        spectral_curve curve = set.flat;
        curve.data = result;
        const colour_coordinates XYZ = tristimulus__integrate(curve, 1, 2);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(XYZ[std::size_t(k)], r[std::size_t(k)], 2e-3);
    }
}

TEST_F(primaries, SolverKeepsTheEarliestOfEqualSpreadsAndSkipsTriplesWithoutInverse) {
    const std::vector<synthetic_triple>& triples = synthetic__triples();
    const auto index = [&](synthetic_triple triple) {
        return std::size_t(std::find(triples.begin(), triples.end(), triple) - triples.begin());
    };
    // The same three curves in two orders make the same candidate.
    const std::size_t earlier = index({0, 37, 38});
    // Both orders must be in the table, with the first order coming earlier.
    const std::size_t later = index({0, 38, 37});
    ASSERT_LT(earlier, later);
    ASSERT_LT(later, triples.size());

    synthetic_basis_set& set = synthetic__basis_set(35);
    // A copy, so the edits below leave the cached compilation untouched.
    synthetic_compiled_primaries only_two = synthetic__compiled_primaries(35, 3, 1);
    // Only the two orders of the same three curves remain usable.
    std::fill(only_two.invertible.begin(), only_two.invertible.end(), 0);
    only_two.invertible[earlier] = only_two.invertible[later] = 1;
    const colour_coordinates r = {2.0f, 1.0f, -3.0f};
    const std::vector<float> result = synthetic__correct(r, set, only_two);
    // {38, 37, 0} is the earlier triple {0, 37, 38} reversed. Equal spreads never replace an
    // earlier choice.
    EXPECT_EQ(synthetic__last_primaries(), (std::array<std::uint8_t, 3>{38, 37, 0}));
    EXPECT_EQ(result, combination(set, triples[earlier], only_two.inverses[earlier], r));

    // An inverse that overflowed is no candidate; the next usable triple is chosen. The search's
    // bounds, derived from the old inverse, are dropped with the change.
    only_two.inverses[earlier].fill(std::numeric_limits<float>::infinity());
    only_two.magnitudes.clear();
    synthetic__correct(r, set, only_two);
    // {37, 38, 0} is the later triple {0, 38, 37} reversed.
    EXPECT_EQ(synthetic__last_primaries(), (std::array<std::uint8_t, 3>{37, 38, 0}));

    // Without any usable triple the correction is all zeros and nothing is read out of range.
    std::fill(only_two.invertible.begin(), only_two.invertible.end(), 0);
    // The all-zero result still has one value per grid point.
    EXPECT_EQ(synthetic__correct(r, set, only_two), std::vector<float>(35, 0.0f));
}

// Copies the flat curve for its grid and metadata, then sets every point to value.
spectral_curve on_grid(std::int32_t points, float value) {
    spectral_curve curve = synthetic__basis_set(points).flat;
    std::fill(curve.data.begin(), curve.data.end(), value);
    return curve;
}

TEST_F(primaries, NeutralGivesTheFlatCurveAndAStandardOnTheGridComesBackUnchanged) {
    for (const test_pair pair : {D65_10, A_2})
        for (float v : {0.0f, 3.5f, 18.4f, 50.0f, 100.0f}) {
            SCOPED_TRACE(testing::Message()
                         << "pair " << pair.illuminant << "/" << pair.observer << ", flat " << v);
            const colour_coordinates XYZ =
                tristimulus__integrate(on_grid(35, v), pair.illuminant, pair.observer);
            const spectral_curve curve =
                synthetic__adjust_curve(XYZ, pair.illuminant, pair.observer, 35, nullptr);
            // Flat at the target's Y, which is v up to the rounding of the integration.
            EXPECT_EQ(curve.data, std::vector<float>(35, XYZ[1]));
            // The tolerance is relative, with a floor of 1 so that v = 0 still gets a nonzero
            // bound.
            EXPECT_NEAR(XYZ[1], v, 2e-5f * std::max(v, 1.0f));
            EXPECT_EQ(curve.source_kind, curve_source_synthetic);
            EXPECT_EQ(curve.source_number, 15u);
            EXPECT_TRUE(curve.bandpass_corrected);
        }

    // A smooth designed curve on the grid of 35 points, asked for its own XYZ.
    spectral_curve standard = on_grid(35, 0);
    for (std::size_t i = 0; i < standard.data.size(); ++i)
        standard.data[i] = std::round(1000.0f * (30.0f + 25.0f * std::sin(0.2f * float(i)))) / 1000;
    standard.source_kind = curve_source_designed;
    for (const test_pair pair : {D65_10, A_2}) {
        const colour_coordinates XYZ =
            tristimulus__integrate(standard, pair.illuminant, pair.observer);
        // Given its own XYZ, a standard on the grid must come back bit for bit.
        EXPECT_EQ(synthetic__adjust_curve(XYZ, pair.illuminant, pair.observer, 35, &standard).data,
                  standard.data);
    }
}

TEST_F(primaries, SynthesisedCurvesGiveBackTheirXYZ) {
    // A fixed seed keeps the random curves the same on every run.
    std::mt19937 random(20240611);
    expect_smooth_curves_come_back(random, 18); // no database: the generic primaries

    // A standard off the grid (31 points from 400 nm) asked for another colour: the ends are
    // carried out to the grid, and the result still reproduces the target.
    const spectral_curve standard = random_smooth_curve(random);
    const colour_coordinates target = tristimulus__integrate(random_smooth_curve(random), 1, 2);
    const spectral_curve adjusted = synthetic__adjust_curve(target, 1, 2, 35, &standard);
    EXPECT_LT(delta_E(tristimulus__integrate(adjusted, 1, 2), target, D65_10), 0.01f);
}

// The correction search written out plainly: every usable triple in triple order, its values
// in grid order with the stop once the running spread cannot beat the best, and the earliest of
// equal spreads kept. The library's search must choose exactly as this one does.
struct plain_search {
    // The chosen combination, or all zeros when no triple was usable.
    std::vector<float> values;
    // Reversed as c, b, a to compare directly with synthetic__last_primaries.
    std::optional<std::array<std::uint8_t, 3>> chosen;
};

// Tries each invertible triple whose three weights are finite. The running spread uses the same
// rules as spread above. Because low only falls and high only rises, the spread never shrinks.
// Once a candidate's partial spread comes within tolerance of best, it cannot win, so its loop
// stops. The leftover values in candidate are never copied.
plain_search search_plainly(const colour_coordinates& r, const synthetic_basis_set& set,
                            const synthetic_compiled_primaries& compiled) {
    const std::vector<synthetic_triple>& triples = synthetic__triples();
    const std::size_t points = std::size_t(set.points);
    plain_search found{std::vector<float>(points, 0.0f), std::nullopt};
    std::vector<float> candidate(points);
    // best starts as a sentinel. accepted makes the first usable triple win whatever its spread.
    float best = 10000;
    bool accepted = false;
    for (std::size_t t = 0; t < triples.size(); ++t) {
        if (!compiled.invertible[t])
            continue;
        const std::array<float, 9>& m = compiled.inverses[t];
        const float wa = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
        const float wb = m[3] * r[0] + m[4] * r[1] + m[5] * r[2];
        const float wc = m[6] * r[0] + m[7] * r[1] + m[8] * r[2];
        // Overflowed inverses give non-finite weights, and such triples are skipped as if not
        // invertible.
        if (!std::isfinite(wa) || !std::isfinite(wb) || !std::isfinite(wc))
            continue;
        const std::vector<float>& a = set.curves[triples[t].a].data;
        const std::vector<float>& b = set.curves[triples[t].b].data;
        const std::vector<float>& c = set.curves[triples[t].c].data;
        float low = 10000, high = -10000, range = -10000;
        for (std::size_t i = 0; i < points; ++i) {
            // For example, with best = 5, a partial range of 5 - tolerance/2 gives best - range =
            // tolerance/2, and the triple is dropped.
            if (accepted && best - range <= tolerance)
                break;
            candidate[i] = a[i] * wa + b[i] * wb + c[i] * wc;
            if (candidate[i] < low)
                low = candidate[i];
            if (candidate[i] - high > tolerance)
                high = candidate[i];
            range = high - low;
        }
        // A later triple must beat best by more than tolerance, which keeps the earliest of equal
        // spreads.
        if (best - range > tolerance || !accepted) {
            found.values = candidate;
            found.chosen = std::array<std::uint8_t, 3>{triples[t].c, triples[t].b, triples[t].a};
            best = range;
            accepted = true;
        }
    }
    return found;
}

TEST_F(primaries, SearchChoosesExactlyAsThePlainSearch) {
    std::mt19937 random(5081);
    int searches = 0;
    const struct {
        test_pair pair;
        std::int32_t points;
        int targets;
    } cases[] = {{D65_10, 35, 150}, {A_2, 35, 150}, {A_2, 16, 40}};
    for (const auto& [pair, points, targets] : cases) {
        SCOPED_TRACE(testing::Message() << "pair " << pair.illuminant << "/" << pair.observer
                                        << ", " << points << " points");
        const synthetic_compiled_primaries& compiled =
            synthetic__compiled_primaries(points, pair.illuminant, pair.observer);
        synthetic_basis_set& set = synthetic__basis_set(points);

        // Whole syntheses of smooth reflectances: the flat offset leaves a residual with almost
        // no Y, in every chromatic direction.
        for (int n = 0; n < targets; ++n) {
            const colour_coordinates target =
                tristimulus__integrate(random_smooth_curve(random), pair.illuminant, pair.observer);
            // Recorded so a neutral target can be shown to leave the last choice unchanged.
            const auto before = synthetic__last_primaries();
            const spectral_curve curve =
                synthetic__adjust_curve(target, pair.illuminant, pair.observer, points, nullptr);

            // The residual is rebuilt as the later assertions expect synthetic__adjust_curve to
            // form it: the target minus the XYZ of a flat curve at the target's Y.
            spectral_curve flat = set.flat;
            std::fill(flat.data.begin(), flat.data.end(), target[1]);
            const colour_coordinates flat_XYZ =
                tristimulus__integrate(flat, pair.illuminant, pair.observer);
            const colour_coordinates r = {target[0] - flat_XYZ[0], target[1] - flat_XYZ[1],
                                          target[2] - flat_XYZ[2]};
            // Only when every component is under tolerance is the target treated as neutral.
            if (std::fabs(r[0]) < tolerance && std::fabs(r[1]) < tolerance &&
                std::fabs(r[2]) < tolerance) {
                // A neutral needs no correction and searches nothing.
                ASSERT_EQ(curve.data, flat.data) << "target " << n;
                ASSERT_EQ(synthetic__last_primaries(), before) << "target " << n;
                continue;
            }
            const plain_search plain = search_plainly(r, set, compiled);
            ++searches;
            ASSERT_TRUE(plain.chosen.has_value());
            ASSERT_EQ(synthetic__last_primaries(), plain.chosen) << "target " << n;
            // The expected curve is the plain search's correction plus the flat offset at the
            // target's Y.
            std::vector<float> expected(plain.values);
            for (float& v : expected)
                v += target[1];
            ASSERT_EQ(curve.data, expected) << "target " << n;
        }

        // Residuals of any size and direction, also with much Y, along single axes and at the
        // ends of the half turn of directions.
        std::uniform_real_distribution<float> component(-1, 1);
        std::uniform_real_distribution<float> exponent(-3, 3);
        // The fixed residuals cover single axes, a negative zero and components far smaller than
        // the others.
        std::vector<colour_coordinates> residuals = {
            {0, 5, 0},     {0, 0, -2},         {3, 0, 0},    {-3, 0, 0},
            {1e-3f, 0, 0}, {-2, 1e-4f, -0.0f}, {40, -25, 60}};
        for (int n = 0; n < 60; ++n) {
            // Sizes are log-uniform from 0.001 to 1000, and each component is scaled in [-1, 1].
            const float size = std::pow(10.0f, exponent(random));
            residuals.push_back(
                {size * component(random), size * component(random), size * component(random)});
        }
        for (const colour_coordinates& r : residuals) {
            SCOPED_TRACE(testing::Message() << "residual " << r[0] << ", " << r[1] << ", " << r[2]);
            const std::vector<float> values = synthetic__correct(r, set, compiled);
            const plain_search plain = search_plainly(r, set, compiled);
            ++searches;
            ASSERT_EQ(synthetic__last_primaries(), plain.chosen);
            ASSERT_EQ(values, plain.values);
        }
    }
    // Reports how many searches were compared in the test's output properties.
    RecordProperty("searches", std::to_string(searches));
}

} // namespace
