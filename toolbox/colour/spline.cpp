/*
 * Builds a natural cubic spline from point lists, evaluates it at any abscissa, and keeps one
 * module-wide current copy for callers that interpolate without passing a spline. Create fills the
 * second derivatives that evaluate reads. Select must come before interpolate, and a later select
 * or release changes what interpolate sees.
 */
#include "toolbox/colour/spline.h"

#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct spline_state {
    std::optional<B_spline> current;
};

spline_state spline_module;

constexpr const char* no_data = "Insufficient data to interpolate from";

} // namespace

B_spline B_spline__create(std::span<const float> x, std::span<const float> y) {
    B_spline spline;
    // When the spans differ in length, the extra points of the longer one are ignored.
    const std::size_t count = std::min(x.size(), y.size());
    spline.x.reserve(count);
    spline.y.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A repeated abscissa would make an interval of width zero in the sweep below.
        if (i > 0 && x[i] == x[i - 1])
            continue;
        spline.x.push_back(x[i]);
        spline.y.push_back(y[i]);
    }

    // Tridiagonal sweep for the second derivatives with natural end conditions (Numerical
    // Recipes, "spline"), zero-based: the inner points are 1 .. n-2.
    const std::size_t n = spline.x.size();
    const auto& xs = spline.x;
    const auto& ys = spline.y;
    // Zero-filled, so the end second derivatives stay 0 (the natural condition) and the sweep
    // starts from y2[0] = u[0] = 0.
    std::vector<float> y2(n, 0.0f);
    std::vector<float> u(n, 0.0f);
    // With fewer than three points the loop does not run and every second derivative stays 0,
    // giving straight segments.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const float sigma = (xs[i] - xs[i - 1]) / (xs[i + 1] - xs[i - 1]);
        const float p = sigma * y2[i - 1] + 2.0f;
        y2[i] = (sigma - 1.0f) / p;
        const float slopes =
            (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) - (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
        u[i] = (6.0f * slopes / (xs[i + 1] - xs[i - 1]) - sigma * u[i - 1]) / p;
    }
    // Back-substitution from k = n-2 down to 0, leaving y2[n-1] at 0; for n of 0 or 1 the start
    // value 0 skips the loop instead of wrapping n - 1.
    for (std::size_t k = n >= 2 ? n - 1 : 0; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    spline.second_derivatives = std::move(y2);
    return spline;
}

float B_spline__evaluate(const B_spline& spline, float x) {
    const std::size_t n = spline.x.size();
    if (n == 0 || spline.y.size() != n || spline.second_derivatives.size() != n)
        error__report("B_spline__interpolate", no_data);
    const auto& xs = spline.x;
    const auto& ys = spline.y;
    const auto& y2 = spline.second_derivatives;

    // Bisection for the interval [klo, khi] holding x; below or above the data the end interval.
    std::size_t klo = 0;
    std::size_t khi = n - 1;
    while (khi - klo > 1) {
        const std::size_t m = (khi + klo) / 2;
        // A point within tolerance above x counts as at or below it. For xs 0, 1, 2, 3, 4 and x =
        // 2.5 the search ends at klo = 2, khi = 3.
        if (xs[m] - x > tolerance)
            khi = m;
        else
            klo = m;
    }
    const float h = xs[khi] - xs[klo];
    // This also handles a one-point spline, where klo = khi = 0.
    if (std::fabs(h) < tolerance)
        return ys[klo];
    // For xs 0 and 2 and x = 0.5: a = 0.75, b = 0.25. Outside the data a or b leaves [0, 1],
    // extending the end cubic.
    const float a = (xs[khi] - x) / h;
    const float b = (x - xs[klo]) / h;
    return a * ys[klo] + b * ys[khi] +
           ((a * a * a - a) * y2[klo] + (b * b * b - b) * y2[khi]) * (h * h) / 6.0f;
}

void B_spline__select(const B_spline& spline) {
    // The optional holds its own copy, so later changes to the caller's spline do not reach
    // interpolate.
    spline_module.current = spline;
}

float B_spline__interpolate(float x) {
    if (!spline_module.current)
        error__report("B_spline__interpolate", no_data);
    return B_spline__evaluate(*spline_module.current, x);
}

void B_spline__release() {
    spline_module.current.reset();
}

void B_spline__dispose(B_spline& spline) {
    // Assigning a default spline empties all three vectors.
    spline = B_spline{};
}
