#include "toolbox/colour/tristimulus.h"

#include "colour_services_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

spectral_curve make_curve(int points, int first, int step, std::function<float(int)> value) {
    spectral_curve curve;
    init_spectral_data_source(curve, curve_source_designed, points, first, step);
    for (int i = 0; i < points; ++i)
        curve.data[i] = value(first + i * step);
    return curve;
}

framework_weight_curve make_weights(int first, int points, float scale) {
    framework_weight_curve w{first, 10, {}};
    for (int i = 0; i < points; ++i)
        w.values.push_back(scale * (1.0f + float((i * 7) % 11)));
    return w;
}

// The sum of the integration written out in double: 43 wavelengths from 360 nm, each curve
// read at the nearest end where it has no value.
colour_coordinates expected_sum(const spectral_curve& R, const weight_set& W) {
    const auto at = [](const std::vector<float>& v, int first, int wavelength) {
        const int i = std::clamp((wavelength - first) / 10, 0, int(v.size()) - 1);
        return double(v[wavelength < first ? 0 : i]);
    };
    double X = 0, Y = 0, Z = 0, S = 0;
    for (int l = 360; l <= 780; l += 10) {
        const double r = at(R.data, R.first_wavelength, l);
        X += r * at(W.X.values, W.X.first, l);
        Y += r * at(W.Y.values, W.Y.first, l);
        Z += r * at(W.Z.values, W.Z.first, l);
        S += at(W.Y.values, W.Y.first, l);
    }
    return {float(X / S), float(Y / S), float(Z / S)};
}

void expect_near(const colour_coordinates& actual, const colour_coordinates& expected,
                 double tolerance) {
    EXPECT_NEAR(actual[0], expected[0], tolerance);
    EXPECT_NEAR(actual[1], expected[1], tolerance);
    EXPECT_NEAR(actual[2], expected[2], tolerance);
}

class tristimulus : public colour_services {};

TEST_F(tristimulus, CurveEndsAndWeightEndsRepeatOverTheWholeRange) {
    // 31 points from 400 nm: 360 .. 390 nm take the value at 400, 710 .. 780 the one at 700.
    // Distinct values everywhere, so that a value read at the wrong place shows.
    const spectral_curve R =
        make_curve(31, 400, 10, [](int l) { return 5.0f + float((l * 13) % 37); });
    struct row {
        const char* name;
        int first, points;
    };
    for (const row& r : {row{"weights 360 .. 780", 360, 43}, row{"weights from 380", 380, 41},
                         row{"weights to 730", 360, 38}}) {
        SCOPED_TRACE(r.name);
        const weight_set W{make_weights(r.first, r.points, 1.0f),
                           make_weights(r.first, r.points, 0.5f),
                           make_weights(r.first, r.points, 2.0f)};
        expect_near(tristimulus__integrate(R, W), expected_sum(R, W), 2e-4);
    }
    // The Framework's weights for the pair.
    const weight_set& D65 = weights__get_weight_set(1, 1, R.bandpass_corrected, 10);
    const colour_coordinates XYZ = tristimulus__integrate(R, 1, 1);
    expect_near(XYZ, expected_sum(R, D65), 2e-4);
    EXPECT_EQ(XYZ, tristimulus__integrate(R, D65));
}

TEST_F(tristimulus, FiveNanometreDataIsBroughtToTheTenNanometreWeights) {
    // A straight line with +-5 % added alternately at the 5 nm positions: the 1/4, 1/2, 1/4
    // filter takes the alternation out, so the 10 nm curve is the line (its two ends are 3/4 of
    // the end value and 1/4 of its neighbour). Reading the 5 nm values against 10 nm weights,
    // or thinning them, would be off by the 5 %.
    constexpr float d = 5.0f;
    const auto line = [](int l) { return 20.0f + 0.1f * float(l - 380); };
    const spectral_curve five =
        make_curve(81, 380, 5, [&](int l) { return line(l) + (l % 10 == 0 ? -d : d); });
    spectral_curve ten = make_curve(41, 380, 10, line);
    ten.data.front() = 0.75f * (line(380) - d) + 0.25f * (line(385) + d);
    ten.data.back() = 0.75f * (line(780) - d) + 0.25f * (line(775) + d);
    for (const auto& [illuminant, observer] : {std::pair{1u, 1u}, {3u, 2u}}) {
        SCOPED_TRACE(testing::Message() << "pair " << illuminant << "/" << observer);
        const colour_coordinates XYZ = tristimulus__integrate(five, illuminant, observer);
        expect_near(XYZ, tristimulus__integrate(ten, illuminant, observer), 2e-4);
        expect_near(XYZ, expected_sum(ten, weights__get_weight_set(illuminant, observer, true, 10)),
                    2e-4);
    }
}

TEST_F(tristimulus, PerfectWhiteIsTheReferenceWhiteOnAnyGrid) {
    struct grid {
        int points, first, step;
    };
    for (const grid& g : {grid{31, 400, 10}, grid{16, 400, 20}, grid{81, 380, 5}, grid{43, 360, 10},
                          grid{401, 380, 1}}) {
        for (const auto& [illuminant, observer] : {std::pair{1u, 1u}, {3u, 2u}, {9u, 1u}}) {
            for (const bool bandpass : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << g.points << " points from " << g.first << " nm, pair " << illuminant
                             << "/" << observer << ", bandpass " << bandpass);
                spectral_curve R = make_curve(g.points, g.first, g.step, [](int) { return 100.f; });
                R.bandpass_corrected = bandpass;
                const colour_coordinates XYZ = tristimulus__integrate(R, illuminant, observer);
                EXPECT_NEAR(XYZ[1], 100.0, 1e-4);
                // The white of the 10 nm weights is their sums scaled to Y = 100.
                if (bandpass)
                    expect_near(XYZ, weights__get_XYZ(illuminant, observer, 10), 2e-3);
            }
        }
    }
}

TEST_F(tristimulus, CurvesThatCannotBeIntegratedAreErrors) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(tristimulus__integrate(spectral_curve{}, 1, 1), E_tanagrin_error);
    // 4 nm data stays at 4 nm: it cannot meet the 10 nm weights.
    EXPECT_THROW(tristimulus__integrate(make_curve(76, 400, 4, [](int) { return 50.f; }), 1, 1),
                 E_tanagrin_error);
    EXPECT_THROW(tristimulus__integrate(make_curve(31, 400, 10, [](int) { return 50.f; }), 99, 1),
                 E_tanagrin_error);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[tristimulus__integrate]: 'wavelength step not supported' [4 nm]"),
              std::string::npos)
        << output;
}

// A first wavelength at either end of its 32-bit field: the distance to 360 nm is taken in 64
// bits (in 32 it overflows, which the undefined-behaviour sanitizer reports). The whole curve
// then lies on one side of the summation range, which reads its end value throughout.
TEST_F(tristimulus, ExtremeFirstWavelengthsReadTheCurveEnd) {
    const struct {
        std::int32_t first;
        float expected_Y;
    } rows[] = {{-2147483600, 60.0f}, {2147483000, 20.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        spectral_curve curve;
        init_spectral_data_source(curve, curve_source_designed, 31, r.first, 10);
        std::fill(curve.data.begin(), curve.data.end(), 40.0f);
        curve.data.front() = 20.0f;
        curve.data.back() = 60.0f;
        EXPECT_NEAR(tristimulus__integrate(curve, 1, 1)[1], r.expected_Y, 1e-3);
    }
}

} // namespace
