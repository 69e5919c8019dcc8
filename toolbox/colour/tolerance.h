#pragma once

#include <cmath>

// The library's floating comparisons. Values read from instruments and files carry about three
// decimals, so two values closer than half a unit in the third decimal count as the same.
// Every comparison is made in single precision on the difference, as written below.

inline constexpr float tolerance = 0.000499f;

// a - b > tolerance.
inline bool tolerance__greater(float a, float b) {
    return a - b > tolerance;
}

// a - b < -tolerance.
inline bool tolerance__less(float a, float b) {
    return a - b < -tolerance;
}

// |a - b| < tolerance.
inline bool tolerance__equal(float a, float b) {
    return std::fabs(a - b) < tolerance;
}
