#pragma once

// 3x3 matrices for the device models and the Bradford chromatic adaptation.

#include <array>
#include <cmath>

namespace framework {

using vector3 = std::array<double, 3>;

struct matrix3 {
    std::array<std::array<double, 3>, 3> m{};

    static matrix3 identity() { return {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}; }
    static matrix3 diagonal(const vector3& d) {
        return {{{{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}}}};
    }

    vector3 operator*(const vector3& v) const {
        vector3 r{};
        for (int i = 0; i < 3; ++i)
            r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        return r;
    }
    matrix3 operator*(const matrix3& b) const {
        matrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
    double determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // The caller checks the determinant first.
    matrix3 inverse() const {
        const double d = determinant();
        matrix3 r;
        r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
        r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / d;
        r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
        r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / d;
        r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
        r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / d;
        r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
        r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / d;
        r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
        return r;
    }
};

// Linear Bradford transform taking colours seen under `source_white` to corresponding colours
// under `target_white` (Lam 1985; the matrix as in CIE 159 and ICC.1 Annex E). The source white
// maps exactly onto the target white.
inline matrix3 bradford(const vector3& source_white, const vector3& target_white) {
    const matrix3 cone{
        {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}}};
    const vector3 s = cone * source_white;
    const vector3 t = cone * target_white;
    return cone.inverse() * matrix3::diagonal({t[0] / s[0], t[1] / s[1], t[2] / s[2]}) * cone;
}

// XYZ of a chromaticity (x, y) at luminance Y.
inline vector3 XYZ_of_xy(double x, double y, double Y) {
    return {x / y * Y, Y, (1 - x - y) / y * Y};
}

} // namespace framework
