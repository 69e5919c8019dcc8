/*
 * Converts colour coordinates between CIE XYZ and chromaticity xyz and xyY, CIE L*a*b*, L*u*v*,
 * L*C*h and Hunter Lab. Small helpers in the anonymous namespace hold the shared piecewise CIE
 * function, its inverse and the Hunter coefficients. Each public conversion has a form taking the
 * white itself and a form taking an (illuminant, observer) pair. The pair form fetches that white
 * through weights__get_reference_white and hands it to the white form. Where a dark-input test
 * applies, the pair form runs it first, so a dark colour returns before any white is requested.
 */
#include "toolbox/colour/translate.h"

#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/weights.h"

#include <cmath>

namespace {

// CIE 15: the end of the linear segment of f(t) (6/29)^3, its slope (29/6)^2 / 3 and offset
// 16/116, and kappa = (29/3)^3 for L*, all as the library has always rounded them. A value lies
// on the cubic part when it exceeds the limit by more than `branch_margin`.
constexpr float linear_limit = 0.008856f;
// A t only up to 1e-7 above 0.008856 still takes the linear branch, so the forward and inverse
// functions choose their branch by the same test.
constexpr float branch_margin = 1e-7f;
constexpr float kappa = 903.3f;
constexpr float linear_slope = 7.787f;
constexpr float linear_offset = 0.13793103f;
// The cube root's exponent is the single-precision 1/3 (0.3333333432674408 widened).
constexpr float one_third = 1.0f / 3.0f;

// Powers in double, rounded back.
float power(float x, float e) {
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}

bool on_cubic_part(float t) {
    return t - linear_limit > branch_margin;
}

// Worked example: t = 0.5 lies on the cubic part and gives 0.5^(1/3) ≈ 0.7937; t = 0.008 lies on
// the linear part and gives 7.787 × 0.008 + 0.13793 ≈ 0.2002.
float f_of_t(float t) {
    return on_cubic_part(t) ? power(t, one_third) : linear_slope * t + linear_offset;
}

float lightness(float ty) {
    return on_cubic_part(ty) ? 116.0f * power(ty, one_third) - 16.0f : kappa * ty;
}

// Inverse of lightness(): Y / Yn from L*. The limit is the product formed in single precision.
float relative_luminance(float L) {
    // 0.008856 × 903.3 ≈ 7.9996, the L* at which lightness() switches branches, so an L* on either
    // side inverts by the formula that produced it.
    const float limit = linear_limit * kappa;
    if (L - limit > branch_margin)
        return power((L + 16.0f) / 116.0f, 3.0f);
    return L / kappa;
}

// Inverse of f_of_t().
float t_of_f(float f) {
    const float t = power(f, 3.0f);
    // The branch is chosen on the cubed value t, not on f, because the forward function chose its
    // branch on t.
    return on_cubic_part(t) ? t : (f - linear_offset) / linear_slope;
}

// CIE 1976 UCS chromaticity u', v'.
float u_prime(const colour_coordinates& XYZ) {
    // The denominator X + 15Y + 3Z is zero for a zero XYZ; the Luv conversions test for dark input
    // before calling these.
    return 4.0f * XYZ[0] / (XYZ[0] + 15.0f * XYZ[1] + 3.0f * XYZ[2]);
}
float v_prime(const colour_coordinates& XYZ) {
    return 9.0f * XYZ[1] / (XYZ[0] + 15.0f * XYZ[1] + 3.0f * XYZ[2]);
}

// Hunter's chromaticity coefficients Ka = 175 (0.0102 Xn)^0.5, Kb = 70 (0.00847 Zn)^0.5, each
// divided by q^0.5.
float hunter_a_factor(float Xn, float q) {
    return 175.0f * power(0.0102f * Xn / q, 0.5f);
}
float hunter_b_factor(float Zn, float q) {
    return 70.0f * power(0.00847f * Zn / q, 0.5f);
}

colour_coordinates white_of(std::uint32_t illuminant, std::uint32_t observer) {
    return weights__get_reference_white(illuminant, observer);
}

// Dark means X + Y + Z <= 0.000499, for example a sum of 0.0004. The sum is written to `sum` so
// callers reuse it as the divisor instead of adding again.
bool is_dark(const colour_coordinates& XYZ, float& sum) {
    sum = XYZ[0] + XYZ[1] + XYZ[2];
    return 0.0f - sum >= -tolerance;
}

} // namespace

// --- From XYZ ---------------------------------------------------------------------------------

colour_coordinates translate__XYZ_to_xyz(const colour_coordinates& XYZ,
                                         const colour_coordinates& white) {
    float s = 0;
    if (is_dark(XYZ, s)) {
        // A colour with no light has no chromaticity of its own, so the white's chromaticity is
        // used; here z is kept, whereas the xyY form sets Y to 0.
        const float n = white[0] + white[1] + white[2];
        return {white[0] / n, white[1] / n, white[2] / n};
    }
    return {XYZ[0] / s, XYZ[1] / s, XYZ[2] / s};
}

colour_coordinates translate__XYZ_to_xyz(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    float s = 0;
    // A colour that is not dark needs no white, so the white is fetched only on the dark branch.
    if (!is_dark(XYZ, s))
        return {XYZ[0] / s, XYZ[1] / s, XYZ[2] / s};
    return translate__XYZ_to_xyz(XYZ, white_of(illuminant, observer));
}

colour_coordinates translate__XYZ_to_xyY(const colour_coordinates& XYZ,
                                         const colour_coordinates& white) {
    float s = 0;
    if (is_dark(XYZ, s)) {
        const float n = white[0] + white[1] + white[2];
        return {white[0] / n, white[1] / n, 0.0f};
    }
    return {XYZ[0] / s, XYZ[1] / s, XYZ[1]};
}

colour_coordinates translate__XYZ_to_xyY(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    float s = 0;
    if (!is_dark(XYZ, s))
        return {XYZ[0] / s, XYZ[1] / s, XYZ[1]};
    return translate__XYZ_to_xyY(XYZ, white_of(illuminant, observer));
}

colour_coordinates translate__XYZ_to_Lab(const colour_coordinates& XYZ,
                                         const colour_coordinates& white) {
    // Worked example: XYZ equal to the white gives tx = ty = tz = 1, every f = 1, and so L* = 100
    // with a* = b* = 0.
    const float tx = XYZ[0] / white[0];
    const float ty = XYZ[1] / white[1];
    const float tz = XYZ[2] / white[2];
    const float fx = f_of_t(tx);
    const float fy = f_of_t(ty);
    const float fz = f_of_t(tz);
    // On the cubic part fy is ty^(1/3) itself, so L* reuses it instead of a fourth power.
    const float L = on_cubic_part(ty) ? 116.0f * fy - 16.0f : kappa * ty;
    return {L, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

colour_coordinates translate__XYZ_to_Lab(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    return translate__XYZ_to_Lab(XYZ, white_of(illuminant, observer));
}

colour_coordinates translate__XYZ_to_Luv(const colour_coordinates& XYZ,
                                         const colour_coordinates& white) {
    // tolerance__less(sum, 0.001) holds for sum < 0.000501. This keeps L* at 0 from being
    // multiplied by u' − un', whose denominator would also vanish.
    if (tolerance__less(XYZ[0] + XYZ[1] + XYZ[2], 0.001f))
        return {0.0f, 0.0f, 0.0f};
    const float L = lightness(XYZ[1] / white[1]);
    return {L, 13.0f * L * (u_prime(XYZ) - u_prime(white)),
            13.0f * L * (v_prime(XYZ) - v_prime(white))};
}

colour_coordinates translate__XYZ_to_Luv(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    // Testing before the white is fetched means a dark colour makes no request to the weights
    // service.
    if (tolerance__less(XYZ[0] + XYZ[1] + XYZ[2], 0.001f))
        return {0.0f, 0.0f, 0.0f};
    return translate__XYZ_to_Luv(XYZ, white_of(illuminant, observer));
}

colour_coordinates translate__XYZ_to_LCh(const colour_coordinates& XYZ,
                                         const colour_coordinates& white) {
    return translate__Lab_to_LCh(translate__XYZ_to_Lab(XYZ, white));
}

colour_coordinates translate__XYZ_to_LCh(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    return translate__Lab_to_LCh(translate__XYZ_to_Lab(XYZ, illuminant, observer));
}

colour_coordinates translate__XYZ_to_Hunter_Lab(const colour_coordinates& XYZ,
                                                const colour_coordinates& white) {
    // For Y below 0.000501 the ratio q nears 0, and both coefficients divide by q^0.5, so the
    // whole result is returned as zeros.
    if (tolerance__less(XYZ[1], 0.001f))
        return {0.0f, 0.0f, 0.0f};
    // q is Y/Yn. L = 100 q^0.5, and each chromaticity term is Ka or Kb divided by q^0.5 times its
    // difference from q.
    const float q = XYZ[1] / white[1];
    return {100.0f * power(q, 0.5f), hunter_a_factor(white[0], q) * (XYZ[0] / white[0] - q),
            hunter_b_factor(white[2], q) * (q - XYZ[2] / white[2])};
}

colour_coordinates translate__XYZ_to_Hunter_Lab(const colour_coordinates& XYZ,
                                                std::uint32_t illuminant, std::uint32_t observer) {
    if (tolerance__less(XYZ[1], 0.001f))
        return {0.0f, 0.0f, 0.0f};
    return translate__XYZ_to_Hunter_Lab(XYZ, white_of(illuminant, observer));
}

// --- To XYZ -----------------------------------------------------------------------------------

colour_coordinates translate__xyY_to_XYZ(const colour_coordinates& xyY) {
    const float x = xyY[0];
    const float y = xyY[1];
    const float Y = xyY[2];
    // A y of 0.0004 fails the test because y − 0 does not exceed 0.000499, so the result is (0, 0,
    // 0). This happens before dividing by y.
    if (!tolerance__greater(y, 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {x * Y / y, Y, (1.0f - x - y) * Y / y};
}

colour_coordinates translate__xyz_to_XYZ(const colour_coordinates& xyz) {
    constexpr float luminance = 55.0f;
    // The ratios X/Y = x/y and Z/Y = z/y are kept, and the whole triple is scaled to Y = 55.
    return {luminance * xyz[0] / xyz[1], luminance, luminance * xyz[2] / xyz[1]};
}

colour_coordinates translate__Lab_to_XYZ(const colour_coordinates& Lab,
                                         const colour_coordinates& white) {
    // The luminance comes first because a* and b* are offsets from fy. fx inverts a* = 500 (fx −
    // fy), and fz inverts b* = 200 (fy − fz).
    const float ty = relative_luminance(Lab[0]);
    const float fy = f_of_t(ty);
    const float fx = Lab[1] / 500.0f + fy;
    const float fz = fy - Lab[2] / 200.0f;
    return {white[0] * t_of_f(fx), white[1] * ty, white[2] * t_of_f(fz)};
}

colour_coordinates translate__Lab_to_XYZ(const colour_coordinates& Lab, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    return translate__Lab_to_XYZ(Lab, white_of(illuminant, observer));
}

colour_coordinates translate__Luv_to_XYZ(const colour_coordinates& Luv,
                                         const colour_coordinates& white) {
    const float L = Luv[0];
    // Every later step divides by 13 L*, so a lightness below 0.000501 returns black first.
    if (tolerance__less(L, 0.001f))
        return {0.0f, 0.0f, 0.0f};
    const float Y = white[1] * relative_luminance(L);
    // This undoes u* = 13 L* (u' − un'); here u and v are the colour's own u' and v'.
    const float u = Luv[1] / (13.0f * L) + u_prime(white);
    const float v = Luv[2] / (13.0f * L) + v_prime(white);
    // X = 9 u' Y / (4 v'), and Z = (3 / v' − 5) Y − X / 3, which equals Y (12 − 3u' − 20v') / (4
    // v').
    const float X = 9.0f * Y / v * u * 0.25f;
    return {X, Y, (3.0f / v - 5.0f) * Y - X / 3.0f};
}

colour_coordinates translate__Luv_to_XYZ(const colour_coordinates& Luv, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    if (tolerance__less(Luv[0], 0.001f))
        return {0.0f, 0.0f, 0.0f};
    return translate__Luv_to_XYZ(Luv, white_of(illuminant, observer));
}

colour_coordinates translate__LCh_to_XYZ(const colour_coordinates& LCh,
                                         const colour_coordinates& white) {
    return translate__Lab_to_XYZ(translate__LCh_to_Lab(LCh), white);
}

colour_coordinates translate__LCh_to_XYZ(const colour_coordinates& LCh, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    return translate__Lab_to_XYZ(translate__LCh_to_Lab(LCh), illuminant, observer);
}

colour_coordinates translate__Hunter_Lab_to_XYZ(const colour_coordinates& Lab,
                                                const colour_coordinates& white) {
    // The step q = (L/100)^2 inverts L = 100 q^0.5; for example L = 50 gives q = 0.25. The same q
    // then rebuilds the coefficients that divided a and b.
    const float q = power(Lab[0] / 100.0f, 2.0f);
    return {(Lab[1] / hunter_a_factor(white[0], q) + q) * white[0], white[1] * q,
            (q - Lab[2] / hunter_b_factor(white[2], q)) * white[2]};
}

colour_coordinates translate__Hunter_Lab_to_XYZ(const colour_coordinates& Lab,
                                                std::uint32_t illuminant, std::uint32_t observer) {
    return translate__Hunter_Lab_to_XYZ(Lab, white_of(illuminant, observer));
}

// --- Direct pairs -----------------------------------------------------------------------------

colour_coordinates translate__xyY_to_xyz(const colour_coordinates& xyY) {
    // The Y of xyY is dropped, and z is taken as 1 − x − y.
    return {xyY[0], xyY[1], 1.0f - (xyY[1] + xyY[0])};
}

colour_coordinates translate__Lab_to_LCh(const colour_coordinates& Lab) {
    const float a = Lab[1];
    const float b = Lab[2];
    const float C = power(power(b, 2.0f) + power(a, 2.0f), 0.5f);
    // atan2 returns a value in [−pi, pi]. For a = b = 0 it gives 0, which is why a neutral colour
    // has hue 0.
    const float h = static_cast<float>(std::atan2(static_cast<double>(b), static_cast<double>(a)));
    return {Lab[0], C, colour__normalise_hue_angle(h)};
}

colour_coordinates translate__LCh_to_Lab(const colour_coordinates& LCh) {
    // The hue is widened to double so that cos and sin run in double before the products are
    // rounded to float.
    const double h = LCh[2];
    return {LCh[0], LCh[1] * static_cast<float>(std::cos(h)),
            LCh[1] * static_cast<float>(std::sin(h))};
}

float colour__normalise_hue_angle(float h) {
    if (!std::isfinite(h))
        return std::nanf("");
    const float pi = static_cast<float>(3.141592653589793);
    // Whole turns are taken off one at a time, as the library always has, which keeps the
    // rounding of every ordinary hue; far-off angles are first brought near in double, where
    // single-precision steps of 2 pi would stop changing the value and never end.
    if (std::fabs(h) > 64.0f * pi)
        h = static_cast<float>(std::remainder(static_cast<double>(h), 2.0 * 3.141592653589793));
    // This adds a turn while h <= −pi + 0.000499. The next loop subtracts one while h > pi +
    // 0.000499. For example, h = 4 becomes 4 − 6.2832 ≈ −2.2832.
    while (-pi - h >= -tolerance)
        h += 2.0f * pi;
    while (h - pi > tolerance)
        h -= 2.0f * pi;
    return h;
}
