#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Natural cubic spline through (x, y) points, in single precision. The second derivatives are
// zero at both ends; outside the data range the end interval's cubic is extended.
struct B_spline {
    std::vector<float> x;
    std::vector<float> y;
    std::vector<float> second_derivatives;
};

// Copies the points (x ascending), keeps only the first of each run of equal x and solves for the
// second derivatives. `x` and `y` must be of the same length.
B_spline B_spline__create(std::span<const float> x, std::span<const float> y);

// The spline's value at `x`; a spline without points raises "Insufficient data to interpolate
// from" under "B_spline__interpolate".
float B_spline__evaluate(const B_spline& spline, float x);

// The library keeps one current spline. Selecting makes a copy of `spline` current (replacing the
// previous one); interpolation evaluates the current spline and raises "Insufficient data to
// interpolate from" under "B_spline__interpolate" when there is none; release drops it.
void B_spline__select(const B_spline& spline);
float B_spline__interpolate(float x);
void B_spline__release();

// Empties a spline.
void B_spline__dispose(B_spline& spline);
