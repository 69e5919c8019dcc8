#pragma once

// The library-wide settings that steer synthetic reflectance: the number of points of every
// synthetic curve, the fallback over all methods, the standard curve that "Adjusting Standard"
// adjusts, and the reflectance limits a curve must keep. The settings keep their values across
// starts of the library within a process; only the standard curve is dropped when the synthetic
// module stops.

#include "toolbox/colour/curve.h"

#include <cstdint>
#include <optional>

// The largest point count accepted for synthetic curves: far beyond the 1 nm grid over
// 360 .. 780 nm, and small enough that the basis curves of a count stay a few megabytes.
inline constexpr std::uint32_t synthetic_max_points = 10000;

// N, 35 by default. 0, and counts above synthetic_max_points, raise "value out of range" under
// "colour__set_synthetic_curve_precision"; the setting then keeps its value.
void colour__set_synthetic_curve_precision(std::uint32_t points);
std::uint32_t colour__synthetic_curve_precision();

// When on, a curve outside the reflectance limits makes the generator try the other methods.
void synthetic__set_fallback(bool fallback);
bool synthetic__fallback();

// Keeps a copy of the curve as the standard curve, dropping the previous one; none drops it.
void synthetic__set_standard(const spectral_curve* curve);
bool synthetic__has_standard();
// The standard curve, null when none is set. Valid until the next change of the standard.
const spectral_curve* synthetic__standard();

// The reflectance limits, 0 and 110 by default.
void colour__set_reflectance_lower_limit(float lower);
void colour__set_reflectance_upper_limit(float upper);
void colour__reset_reflectance_lower_limit();
void colour__reset_reflectance_upper_limit();
float colour__reflectance_lower_limit();
float colour__reflectance_upper_limit();

// Whether every value v keeps lower - v <= 0.000499 and v - upper <= 0.000499; a curve without
// values passes. The first form uses the limits above.
bool colour__curve_within_limits(const spectral_curve& curve);
bool colour__curve_within_given_limits(const spectral_curve& curve, float lower, float upper);
