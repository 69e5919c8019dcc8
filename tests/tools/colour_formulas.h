#pragma once

// The CIE 15 and IEC 61966-2-1 formulas written out, so that the tool's and the workbench's roads
// from CIELab and sRGB to CIE XYZ are checked against them rather than against themselves.

#include <array>
#include <cmath>

namespace quaspect_test {

// ASTM E308 D65, 1931 observer.
inline constexpr std::array<double, 3> D65{95.047, 100.0, 108.883};

// CIE 15 L*a*b* to XYZ under D65.
inline std::array<double, 3> XYZ_of_Lab(double L, double a, double b) {
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto inverse = [](double f) { return f > 6.0 / 29 ? f * f * f : (f - 16.0 / 116) / 7.787; };
    return {D65[0] * inverse(fx), D65[1] * inverse(fy), D65[2] * inverse(fz)};
}

// IEC 61966-2-1: the sRGB white is D65, so under D65 no adaptation is needed.
inline std::array<double, 3> XYZ_of_sRGB(int R, int G, int B) {
    auto linear = [](int v) {
        const double c = v / 255.0;
        return 100 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    };
    const double r = linear(R), g = linear(G), b = linear(B);
    return {0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
            0.0193 * r + 0.1192 * g + 0.9505 * b};
}

} // namespace quaspect_test
