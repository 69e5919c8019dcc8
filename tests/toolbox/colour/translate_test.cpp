/*
 * Tests the translate__ conversions from XYZ to Lab, LCh, Luv, Hunter Lab, xyY and xyz, and their
 * inverses. Lab is checked against LittleCMS. Luv and Hunter Lab are checked against the
 * double-precision helpers defined here, and a published sRGB red sets fixed expectations. Each
 * inverse is run on the output of its forward conversion, and dark, zero and branch-limit inputs
 * are pinned. The fixture cases take their whites from weights__get_reference_white for an
 * (illuminant, observer) pair; the translate_formulas cases pass the D65 constant directly.
 */
#include "toolbox/colour/translate.h"

#include "colour_services_fixture.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// ASTM E308 D65, 2 degree observer.
constexpr colour_coordinates D65{95.047f, 100.0f, 108.883f};

// LittleCMS works on XYZ scaled so that the white's Y is 1, while these coordinates put it at 100,
// so each component is divided by 100.
cmsCIEXYZ to_lcms(const colour_coordinates& XYZ) {
    return {XYZ[0] / 100.0, XYZ[1] / 100.0, XYZ[2] / 100.0};
}

// Both the colour and the white go through the same scaling, so the ratios that Lab depends on are
// unchanged.
cmsCIELab lcms_Lab(const colour_coordinates& XYZ, const cmsCIEXYZ& white) {
    const cmsCIEXYZ xyz = to_lcms(XYZ);
    cmsCIELab Lab;
    cmsXYZ2Lab(&white, &Lab, &xyz);
    return Lab;
}

// Absolute tolerance applied to each component separately, so one bad channel fails on its own
// line.
void expect_near(const colour_coordinates& actual, const colour_coordinates& expected,
                 double tolerance) {
    EXPECT_NEAR(actual[0], expected[0], tolerance);
    EXPECT_NEAR(actual[1], expected[1], tolerance);
    EXPECT_NEAR(actual[2], expected[2], tolerance);
}

// Double-precision CIE 15 formulas with the exact constants, an independent reference for the
// spaces LittleCMS does not offer.
double f_exact(double t) {
    // 216/24389 is the exact form of 0.008856, and 24389/27 ≈ 903.296 is the exact form of 903.3.
    // At t = 0 the result is 16/116, so L = 116 f − 16 = 0.
    constexpr double limit = 216.0 / 24389.0;
    return t > limit ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}

// The denominators X + 15Y + 3Z are zero for black, so callers draw every component from at least
// 0.01 of the white.
colour_coordinates Luv_exact(const colour_coordinates& XYZ, const colour_coordinates& n) {
    const auto u = [](const colour_coordinates& c) {
        return 4.0 * c[0] / (c[0] + 15.0 * c[1] + 3.0 * c[2]);
    };
    const auto v = [](const colour_coordinates& c) {
        return 9.0 * c[1] / (c[0] + 15.0 * c[1] + 3.0 * c[2]);
    };
    // u' = 4X / (X + 15Y + 3Z) and v' = 9Y / (same); u* and v* are 13 L times the offset from the
    // white's u' and v'.
    const double L = 116.0 * f_exact(XYZ[1] / n[1]) - 16.0;
    return {float(L), float(13.0 * L * (u(XYZ) - u(n))), float(13.0 * L * (v(XYZ) - v(n)))};
}

// Hunter 1958 with Ka = 175 (0.0102 Xn)^0.5 and Kb = 70 (0.00847 Zn)^0.5.
colour_coordinates Hunter_exact(const colour_coordinates& XYZ, const colour_coordinates& n) {
    const double q = XYZ[1] / n[1];
    // For D65: Ka = 175 √(0.0102 · 95.047) ≈ 172.3 and Kb = 70 √(0.00847 · 108.883) ≈ 67.2. Both a
    // and b are divided by √(Y/Yn), so Y must be above zero.
    const double Ka = 175.0 * std::sqrt(0.0102 * n[0]);
    const double Kb = 70.0 * std::sqrt(0.00847 * n[2]);
    return {float(100.0 * std::sqrt(q)), float(Ka * (XYZ[0] / n[0] - q) / std::sqrt(q)),
            float(Kb * (q - XYZ[2] / n[2]) / std::sqrt(q))};
}

// Adds nothing to colour_services; only the TEST_F cases use it, for the pair-based white lookups.
class translate : public colour_services {};

TEST_F(translate, XYZToLabAndBackAgreeWithLittleCMS) {
    const colour_coordinates white = weights__get_reference_white(1, 1);
    const cmsCIEXYZ lcms_white = to_lcms(white);
    // A fixed seed makes the draws, and any failure messages, the same on every run.
    std::mt19937 random(7);
    // Up to 20 % beyond the white, so both branches of f and colours outside the object-colour
    // solid are covered; the first tenth of the draws stay near black (the linear segment).
    int failures = 0;
    // The shared failure count stops both loops after ten reports, which keeps the output short
    // when the formula is wrong everywhere.
    for (int i = 0; i < 4000 && failures < 10; ++i) {
        const float scale = i < 400 ? 0.02f : 1.2f;
        std::uniform_real_distribution<float> share(0.0f, scale);
        const colour_coordinates XYZ{share(random) * white[0], share(random) * white[1],
                                     share(random) * white[2]};
        // Pair 1/1 is the same pair whose white was passed to LittleCMS above, so both sides use
        // one white.
        const colour_coordinates Lab = translate__XYZ_to_Lab(XYZ, 1, 1);
        const cmsCIELab peer = lcms_Lab(XYZ, lcms_white);
        // The largest per-component difference in Lab units is compared with 0.001.
        const double error = std::max(
            {std::fabs(Lab[0] - peer.L), std::fabs(Lab[1] - peer.a), std::fabs(Lab[2] - peer.b)});
        if (error > 0.001) {
            ++failures;
            ADD_FAILURE() << "XYZ to Lab #" << i << " (" << XYZ[0] << ", " << XYZ[1] << ", "
                          << XYZ[2] << "): (" << Lab[0] << ", " << Lab[1] << ", " << Lab[2]
                          << ") against (" << peer.L << ", " << peer.a << ", " << peer.b
                          << "), error " << error;
        }
    }
    // The inverse, measured in Lab: both XYZ are taken back to Lab by LittleCMS.
    std::uniform_real_distribution<float> lightness(0.0f, 100.0f), chroma(-128.0f, 128.0f);
    for (int i = 0; i < 4000 && failures < 10; ++i) {
        const colour_coordinates Lab{lightness(random), chroma(random), chroma(random)};
        const cmsCIELab peer_Lab{Lab[0], Lab[1], Lab[2]};
        cmsCIEXYZ peer_XYZ;
        // LittleCMS returns XYZ on its Y = 1 scale, while translate__Lab_to_XYZ returns Y = 100.
        // Both are taken back to Lab, ours through lcms_Lab, which divides by 100, so the two
        // scales meet.
        cmsLab2XYZ(&lcms_white, &peer_XYZ, &peer_Lab);
        const colour_coordinates XYZ = translate__Lab_to_XYZ(Lab, 1, 1);
        const cmsCIELab ours = lcms_Lab(XYZ, lcms_white);
        cmsCIELab theirs;
        cmsXYZ2Lab(&lcms_white, &theirs, &peer_XYZ);
        const double error = std::max({std::fabs(ours.L - theirs.L), std::fabs(ours.a - theirs.a),
                                       std::fabs(ours.b - theirs.b)});
        if (error > 0.001) {
            ++failures;
            ADD_FAILURE() << "Lab to XYZ #" << i << " (" << Lab[0] << ", " << Lab[1] << ", "
                          << Lab[2] << "): error " << error << " in Lab";
        }
    }
}

// EXPECT_EQ demands bit-identical floats, so the pair overload must use exactly the white that
// weights__get_reference_white returns and the same arithmetic as the white overload.
TEST_F(translate, PairRouteUsesTheFrameworksWhite) {
    const colour_coordinates XYZ{20.0f, 30.0f, 10.0f};
    for (const auto& [illuminant, observer] : {std::pair{1u, 1u}, {3u, 2u}, {9u, 1u}}) {
        SCOPED_TRACE(testing::Message() << "pair " << illuminant << "/" << observer);
        const colour_coordinates white = weights__get_reference_white(illuminant, observer);
        EXPECT_EQ(translate__XYZ_to_Lab(XYZ, illuminant, observer),
                  translate__XYZ_to_Lab(XYZ, white));
        EXPECT_EQ(translate__XYZ_to_Luv(XYZ, illuminant, observer),
                  translate__XYZ_to_Luv(XYZ, white));
        EXPECT_EQ(translate__XYZ_to_Hunter_Lab(XYZ, illuminant, observer),
                  translate__XYZ_to_Hunter_Lab(XYZ, white));
        // xyY is given black because only there does its result depend on the white: black gets
        // the white's chromaticity, as the degenerate-input test shows.
        EXPECT_EQ(translate__XYZ_to_xyY(colour_coordinates{}, illuminant, observer),
                  translate__XYZ_to_xyY(colour_coordinates{}, white));
        // The same triple serves as Lab, Luv and Hunter input; the values are only required to
        // give equal results on both routes.
        const colour_coordinates Lab{50.0f, 10.0f, -20.0f};
        EXPECT_EQ(translate__Lab_to_XYZ(Lab, illuminant, observer),
                  translate__Lab_to_XYZ(Lab, white));
        EXPECT_EQ(translate__Luv_to_XYZ(Lab, illuminant, observer),
                  translate__Luv_to_XYZ(Lab, white));
        EXPECT_EQ(translate__Hunter_Lab_to_XYZ(Lab, illuminant, observer),
                  translate__Hunter_Lab_to_XYZ(Lab, white));
    }
    // The white is the pair's: A and D65 give different a*.
    EXPECT_GT(std::fabs(translate__XYZ_to_Lab(XYZ, 3, 1)[1] - translate__XYZ_to_Lab(XYZ, 1, 1)[1]),
              5.0f);
}

TEST_F(translate, UnknownIlluminantIsAnErrorNotAColour) {
    // The error prints a report on standard output; capturing it keeps that report out of the test
    // log, and the captured text is discarded.
    testing::internal::CaptureStdout();
    EXPECT_THROW(translate__XYZ_to_Lab(colour_coordinates{1, 1, 1}, 99, 1), E_tanagrin_error);
    testing::internal::GetCapturedStdout();
}

TEST(translate_formulas, PublishedAndReferenceValues) {
    // sRGB red under D65: CIE Lab (53.2408, 80.0925, 67.2032), CIE Luv (53.2408, 175.0151,
    // 37.7564).
    const colour_coordinates red{41.2456f, 21.2673f, 1.9334f};
    expect_near(translate__XYZ_to_Lab(red, D65), {53.2408f, 80.0925f, 67.2032f}, 0.002);
    expect_near(translate__XYZ_to_Luv(red, D65), {53.2408f, 175.0151f, 37.7564f}, 0.003);
    const colour_coordinates LCh = translate__XYZ_to_LCh(red, D65);
    // C = √(80.0925² + 67.2032²) ≈ 104.5518. The hue is compared with atan2 in radians, so LCh hue
    // is in radians, not degrees.
    EXPECT_NEAR(LCh[1], 104.5518, 0.003);
    EXPECT_NEAR(LCh[2], std::atan2(67.2032, 80.0925), 1e-5);

    std::mt19937 random(11);
    // Shares from 0.01 keep Y and X + 15Y + 3Z away from zero for the reference helpers. Shares up
    // to 1.1 put some colours beyond the white.
    std::uniform_real_distribution<float> share(0.01f, 1.1f);
    for (int i = 0; i < 500; ++i) {
        const colour_coordinates XYZ{share(random) * D65[0], share(random) * D65[1],
                                     share(random) * D65[2]};
        SCOPED_TRACE(testing::Message() << "XYZ " << XYZ[0] << ", " << XYZ[1] << ", " << XYZ[2]);
        expect_near(translate__XYZ_to_Luv(XYZ, D65), Luv_exact(XYZ, D65), 0.005);
        expect_near(translate__XYZ_to_Hunter_Lab(XYZ, D65), Hunter_exact(XYZ, D65), 0.002);
        const colour_coordinates xyY = translate__XYZ_to_xyY(XYZ, D65);
        const float sum = XYZ[0] + XYZ[1] + XYZ[2];
        // xyY is (X/sum, Y/sum, Y): the third component is the luminance itself, not z.
        expect_near(xyY, {XYZ[0] / sum, XYZ[1] / sum, XYZ[1]}, 1e-6);
        expect_near(translate__XYZ_to_xyz(XYZ, D65), {XYZ[0] / sum, XYZ[1] / sum, XYZ[2] / sum},
                    1e-6);
        // Stops at the first failing draw, so one bad formula does not produce 500 reports.
        if (HasFailure())
            break;
    }
}

TEST(translate_formulas, EveryInverseReturnsTheXYZ) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> share(0.01f, 1.1f);
    for (int i = 0; i < 500 && !HasFailure(); ++i) {
        const colour_coordinates XYZ{share(random) * D65[0], share(random) * D65[1],
                                     share(random) * D65[2]};
        SCOPED_TRACE(testing::Message() << "XYZ " << XYZ[0] << ", " << XYZ[1] << ", " << XYZ[2]);
        // Single precision through powers and roots: a few units in the 6th digit.
        const double tolerance = 2e-5 * 110.0;
        expect_near(translate__Lab_to_XYZ(translate__XYZ_to_Lab(XYZ, D65), D65), XYZ, tolerance);
        expect_near(translate__LCh_to_XYZ(translate__XYZ_to_LCh(XYZ, D65), D65), XYZ, tolerance);
        expect_near(translate__Luv_to_XYZ(translate__XYZ_to_Luv(XYZ, D65), D65), XYZ, tolerance);
        expect_near(translate__Hunter_Lab_to_XYZ(translate__XYZ_to_Hunter_Lab(XYZ, D65), D65), XYZ,
                    tolerance);
        // xyY carries its own luminance, so its inverse needs no white.
        expect_near(translate__xyY_to_XYZ(translate__XYZ_to_xyY(XYZ, D65)), XYZ, tolerance);
        const colour_coordinates xyz = translate__XYZ_to_xyz(XYZ, D65);
        // Going through xyY must give the same chromaticity as the direct route, to 1e-6.
        expect_near(translate__xyY_to_xyz(translate__XYZ_to_xyY(XYZ, D65)), xyz, 1e-6);
        // xyz keeps no luminance: the way back has Y = 55.
        const float k = 55.0f / XYZ[1];
        // Since x/y = X/Y, the returned X is X · 55 / Y, and Z likewise. Components reach about
        // 200 after rescaling, hence the tolerance of 1e-5 · 200.
        expect_near(translate__xyz_to_XYZ(xyz), {XYZ[0] * k, 55.0f, XYZ[2] * k}, 1e-5 * 200.0);
    }
}

TEST(translate_formulas, DarkNeutralAndDegenerateInputs) {
    const colour_coordinates black{0.0f, 0.0f, 0.0f};
    const float n = D65[0] + D65[1] + D65[2];
    // Black has no chromaticity of its own, so xyY answers the white's x and y with Y = 0, and xyz
    // answers the white's x, y and z.
    EXPECT_EQ(translate__XYZ_to_xyY(black, D65),
              (colour_coordinates{D65[0] / n, D65[1] / n, 0.0f}));
    EXPECT_EQ(translate__XYZ_to_xyz(black, D65),
              (colour_coordinates{D65[0] / n, D65[1] / n, D65[2] / n}));
    // Black must give exact zeros, not small residues or NaN from 0/0.
    EXPECT_EQ(translate__XYZ_to_Lab(black, D65), black);
    EXPECT_EQ(translate__XYZ_to_Luv(black, D65), black);
    EXPECT_EQ(translate__XYZ_to_Hunter_Lab(black, D65), black);
    // Just inside the dark limits of Luv (sum 0.0005) and Hunter Lab (Y 0.0005), and outside.
    EXPECT_EQ(translate__XYZ_to_Luv({0.0002f, 0.0002f, 0.0001f}, D65), black);
    EXPECT_NE(translate__XYZ_to_Luv({0.0002f, 0.0002f, 0.0002f}, D65)[0], 0.0f);
    EXPECT_EQ(translate__XYZ_to_Hunter_Lab({1.0f, 0.0005f, 1.0f}, D65), black);
    EXPECT_NE(translate__XYZ_to_Hunter_Lab({1.0f, 0.0006f, 1.0f}, D65)[0], 0.0f);
    // The Luv inverse applies a matching limit on L, and xyY with y = 0.0004 is also taken as
    // black rather than divided by.
    EXPECT_EQ(translate__Luv_to_XYZ({0.0005f, 10.0f, 10.0f}, D65), black);
    EXPECT_EQ(translate__xyY_to_XYZ({0.3f, 0.0004f, 50.0f}), black);
    // Negative XYZ follow the linear branch: no clamp, no NaN.
    const colour_coordinates negative = translate__XYZ_to_Lab({-1.0f, -1.0f, -1.0f}, D65);
    // Y = −1 against a white Y of 100 gives t = −0.01 on the linear branch, so L = 903.3 · −0.01 =
    // −9.033.
    EXPECT_NEAR(negative[0], 903.3 * -1.0 / 100.0, 1e-5);
    EXPECT_FALSE(std::isnan(negative[1]) || std::isnan(negative[2]));

    // Each space must map the white itself to L = 100 with zero chromatic components.
    expect_near(translate__XYZ_to_Lab(D65, D65), {100.0f, 0.0f, 0.0f}, 1e-4);
    expect_near(translate__XYZ_to_Hunter_Lab(D65, D65), {100.0f, 0.0f, 0.0f}, 1e-4);
    expect_near(translate__XYZ_to_Luv(D65, D65), {100.0f, 0.0f, 0.0f}, 1e-4);

    // Zero chroma gives hue atan2(0, 0) = 0.
    EXPECT_EQ(translate__Lab_to_LCh({50.0f, 0.0f, 0.0f}), (colour_coordinates{50.0f, 0.0f, 0.0f}));
    const float down = float(-std::numbers::pi / 2);
    const colour_coordinates Lab = translate__LCh_to_Lab({50.0f, 30.0f, down});
    // a = 30 cos(−π/2) is only near zero because π is rounded to float; b is −30 to float
    // precision.
    EXPECT_NEAR(Lab[1], 0.0, 1e-5);
    EXPECT_FLOAT_EQ(Lab[2], -30.0f);

    // Y is fixed at 55, X = 0.3 · 55 / 0.3 = 55 and Z = 0.4 · 55 / 0.3 ≈ 73.333.
    expect_near(translate__xyz_to_XYZ({0.3f, 0.3f, 0.4f}), {55.0f, 55.0f, 73.33333f}, 1e-4);
    const colour_coordinates no_y = translate__xyz_to_XYZ({0.3f, 0.0f, 0.7f});
    // With y = 0, the scale 55 / y is infinite, and the test pins infinite X and Z.
    EXPECT_TRUE(std::isinf(no_y[0]) && std::isinf(no_y[2]));
    // Hunter L = 0: X and Z are 0 for finite a and b, as IEEE arithmetic gives them.
    EXPECT_EQ(translate__Hunter_Lab_to_XYZ({0.0f, 5.0f, -5.0f}, D65), black);
}

TEST(translate_formulas, LabInverseBranchesAtTheSinglePrecisionLimit) {
    // The limit is 0.008856 * 903.3 = 7.999625 in single precision: L* = 8 is on the cube,
    // 7.9995 on the line, and the two branches differ there by far more than rounding.
    const colour_coordinates white{100.0f, 100.0f, 100.0f};
    // L* = 8 lies on the cube: ((8 + 16) / 116)³ · 100 ≈ 0.8856, computed in double and rounded
    // once to float.
    const float cubic = float(std::pow(double((8.0f + 16.0f) / 116.0f), 3.0)) * 100.0f;
    EXPECT_FLOAT_EQ(translate__Lab_to_XYZ({8.0f, 0.0f, 0.0f}, white)[1], cubic);
    EXPECT_FLOAT_EQ(translate__Lab_to_XYZ({7.9995f, 0.0f, 0.0f}, white)[1],
                    7.9995f / 903.3f * 100.0f);
    const float cubic_below = float(std::pow(double((7.9995f + 16.0f) / 116.0f), 3.0)) * 100.0f;
    // Near 7.9995 the cube and the line differ by a few millionths. That is more than 1e-6, so the
    // expectations above can tell which branch was taken.
    EXPECT_GT(std::fabs(cubic_below - 7.9995f / 903.3f * 100.0f), 1e-6f);
}

TEST(translate_formulas, HueAnglesWrapIntoOneTurn) {
    const float pi = float(std::numbers::pi);
    struct row {
        float in, out;
    };
    // Results lie in (−π, π]: 1.5π becomes −0.5π, 7π becomes π, −6.5π becomes −0.5π, and −π itself
    // becomes π. Just above pi the upper edge extends by a tolerance of under 0.0005.
    for (const row& r :
         {row{0.0f, 0.0f}, row{pi, pi}, row{-pi, pi}, row{1.5f * pi, -0.5f * pi},
          row{-1.5f * pi, 0.5f * pi}, row{7.0f * pi, pi}, row{-6.5f * pi, -0.5f * pi},
          // Within the tolerance of pi is still pi's side ...
          row{pi + 0.0004f, pi + 0.0004f}, row{-pi + 0.0004f, pi + 0.0004f},
          // ... beyond it, the other side.
          row{pi + 0.001f, -pi + 0.001f}, row{-pi + 0.001f, -pi + 0.001f}}) {
        SCOPED_TRACE(testing::Message() << "h = " << r.in);
        // 2e-6 allows for float rounding of multiples of π.
        EXPECT_NEAR(colour__normalise_hue_angle(r.in), r.out, 2e-6);
    }
    // Angles with no direction, and angles so large that a turn no longer changes a float, end.
    EXPECT_TRUE(std::isnan(colour__normalise_hue_angle(INFINITY)));
    EXPECT_TRUE(std::isnan(colour__normalise_hue_angle(NAN)));
    // At 1e30 the result is only required to fall inside the interval, since subtracting turns no
    // longer changes the float.
    const float far = colour__normalise_hue_angle(1e30f);
    EXPECT_TRUE(far > -pi && far <= pi + 0.000499f) << far;
    // Lab to LCh puts the hue of every quadrant in (-pi, pi].
    EXPECT_NEAR(translate__Lab_to_LCh({50.0f, -10.0f, -0.0f})[2], pi, 1e-6);
    EXPECT_NEAR(translate__Lab_to_LCh({50.0f, 0.0f, -10.0f})[2], -pi / 2, 1e-6);
}

} // namespace
