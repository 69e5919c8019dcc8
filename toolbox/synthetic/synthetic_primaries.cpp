#include "toolbox/synthetic/synthetic_primaries.h"

#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/synthetic/matrix.h"
#include "toolbox/synthetic/synthetic_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <numbers>
#include <utility>

namespace {

constexpr std::uint8_t table_A[] = {0,  9,  7,  8, 10, 23, 11, 27, 6,  24, 12, 5,  28, 3, 4,
                                    26, 20, 25, 2, 22, 21, 1,  13, 18, 17, 19, 29, 35, 40};
constexpr std::uint8_t table_B[] = {37, 38, 54, 39, 45, 40, 41, 42, 55, 44, 35, 34, 23, 36,
                                    25, 43, 29, 26, 33, 28, 24, 52, 56, 30, 53, 46, 72};
constexpr std::uint8_t table_C[] = {56, 57, 72, 55, 58, 73, 54, 53, 71, 70, 59, 24, 74, 38,
                                    19, 31, 52, 69, 46, 23, 20, 18, 27, 41, 17, 25, 37, 50};

// Basis curve 0 is a box over the visible range; the Gaussians are centred every 20 nm across
// it at widths halved from 420 nm while they stay at least 26 nm.
constexpr float box_first = 400.0f;
constexpr float box_end = 701.0f;
constexpr int centre_count = 16;
constexpr float first_centre = 400.0f;
constexpr float centre_step = 20.0f;
constexpr float widest = 420.0f;
constexpr float narrowest = 26.0f;

constexpr std::uint32_t generator_adjusting = 15;

struct primaries_state {
    std::list<synthetic_basis_set> sets; // ascending point count
    synthetic_basis_set* last_set = nullptr;
    synthetic_compiled_primaries* last_pair = nullptr;
    std::optional<std::array<std::uint8_t, 3>> last_chosen;
};

primaries_state state;

spectral_curve grid_curve(std::int32_t points, std::uint32_t generator) {
    spectral_curve curve;
    curve.data.assign(static_cast<std::size_t>(points), 0.0f);
    curve.first_wavelength = colour__first_wavelength(points);
    curve.wavelength_step_size = colour__wavelength_step_size(points);
    curve.source_kind = curve_source_synthetic;
    curve.source_number = generator;
    curve.bandpass_corrected = true;
    return curve;
}

// 100 exp(-pi ((l - c) / w)^2), the Gaussian of peak 100 and equivalent width w, written as
// 100 exp(-z^2 / 2) with z = (l / w - c / w) sqrt(2 pi); rounded to three decimals.
float gaussian(float wavelength, float centre, float width) {
    const float root_two_pi = static_cast<float>(std::sqrt(2.0 * 3.14159265358979323846));
    const float z = (wavelength / width - centre / width) * root_two_pi;
    const float v = 100.0f * static_cast<float>(std::exp(static_cast<double>(-0.5f * z * z)));
    return std::floor(v * 1000.0f + 0.5f) / 1000.0f;
}

synthetic_basis_set build_basis_set(std::int32_t points) {
    synthetic_basis_set set;
    set.points = points;
    set.curves.reserve(synthetic_basis_count);

    spectral_curve box = grid_curve(points, generator_adjusting);
    for (std::int32_t i = 0; i < points; ++i) {
        const float wavelength =
            static_cast<float>(box.first_wavelength + i * box.wavelength_step_size);
        box.data[static_cast<std::size_t>(i)] =
            (wavelength >= box_first && wavelength < box_end) ? 100.0f : 0.0f;
    }
    set.curves.push_back(std::move(box));

    for (float width = widest; width >= narrowest; width /= 2.0f)
        for (int k = 0; k < centre_count; ++k) {
            const float centre = first_centre + centre_step * static_cast<float>(k);
            spectral_curve curve = grid_curve(points, 0);
            for (std::int32_t i = 0; i < points; ++i) {
                const float wavelength =
                    static_cast<float>(curve.first_wavelength + i * curve.wavelength_step_size);
                curve.data[static_cast<std::size_t>(i)] = gaussian(wavelength, centre, width);
            }
            set.curves.push_back(std::move(curve));
        }

    set.flat = grid_curve(points, generator_adjusting);
    set.scratch.assign(static_cast<std::size_t>(points), 0.0f);
    return set;
}

// A bound of |value| of any combination of the triple's curves, per unit of the largest residual
// component: a curve's weight is at most the sum of |m| over its row of the inverse times that
// component, and its values are at most its peak.
float magnitude_of(const std::array<float, synthetic_basis_count>& peaks, synthetic_triple triple,
                   const std::array<float, 9>& m) {
    double sum = 0.0;
    const std::uint8_t curves[3] = {triple.a, triple.b, triple.c};
    for (std::size_t j = 0; j < 3; ++j)
        sum += double(peaks[curves[j]]) *
               (std::fabs(double(m[3 * j])) + std::fabs(double(m[3 * j + 1])) +
                std::fabs(double(m[3 * j + 2])));
    return static_cast<float>(sum);
}

synthetic_compiled_primaries compile(const synthetic_basis_set& set, std::uint32_t illuminant,
                                     std::uint32_t observer) {
    synthetic_compiled_primaries compiled;
    compiled.illuminant = illuminant;
    compiled.observer = observer;
    std::array<float, synthetic_basis_count> peaks{};
    for (std::size_t i = 0; i < synthetic_basis_count; ++i) {
        compiled.XYZ[i] = tristimulus__integrate(set.curves[i], illuminant, observer);
        for (float v : set.curves[i].data)
            peaks[i] = std::max(peaks[i], std::fabs(v));
    }

    const std::vector<synthetic_triple>& triples = synthetic__triples();
    compiled.inverses.resize(triples.size());
    compiled.invertible.resize(triples.size());
    compiled.magnitudes.resize(triples.size());

    progress__start("Compiling Primaries", static_cast<std::uint32_t>(std::size(table_A)));
    std::uint8_t current_a = triples.empty() ? 0 : triples.front().a;
    for (std::size_t t = 0; t < triples.size(); ++t) {
        const synthetic_triple triple = triples[t];
        if (triple.a != current_a) {
            progress__step();
            current_a = triple.a;
        }
        const colour_coordinates& a = compiled.XYZ[triple.a];
        const colour_coordinates& b = compiled.XYZ[triple.b];
        const colour_coordinates& c = compiled.XYZ[triple.c];
        // Rows X, Y, Z; columns the basis curves a, b, c.
        const std::array<float, 9> colours = {a[0], b[0], c[0], a[1], b[1], c[1], a[2], b[2], c[2]};
        std::array<float, 9>& inverse = compiled.inverses[t];
        const bool invertible = matrix__invert_3x3(colours, inverse);
        compiled.invertible[t] = invertible ? 1 : 0;
        if (!invertible)
            inverse.fill(0.0f);
        compiled.magnitudes[t] = invertible ? magnitude_of(peaks, triple, inverse)
                                            : std::numeric_limits<float>::infinity();
    }
    progress__step();
    progress__finish();
    return compiled;
}

// The table of direction d: for each triple, the points where its combination for the unit
// residual of that direction is largest and smallest, and the difference of the two values as
// coefficients of the residual's X and Z.
std::vector<float> extremes_of_direction(const synthetic_basis_set& set,
                                         const synthetic_compiled_primaries& compiled,
                                         std::size_t d) {
    const std::vector<synthetic_triple>& triples = synthetic__triples();
    const std::size_t count = triples.size();
    std::vector<float> table(2 * count, 0.0f);
    const double angle = std::numbers::pi * double(d) / double(synthetic_bound_directions);
    const double ux = std::cos(angle);
    const double uz = std::sin(angle);
    const std::size_t points = static_cast<std::size_t>(set.points);
    for (std::size_t t = 0; t < count; ++t) {
        if (compiled.invertible[t] == 0)
            continue;
        const std::array<float, 9>& m = compiled.inverses[t];
        const float* a = set.curves[triples[t].a].data.data();
        const float* b = set.curves[triples[t].b].data.data();
        const float* c = set.curves[triples[t].c].data.data();
        const double wa = m[0] * ux + m[2] * uz;
        const double wb = m[3] * ux + m[5] * uz;
        const double wc = m[6] * ux + m[8] * uz;
        std::size_t top = 0, bottom = 0;
        double high = -std::numeric_limits<double>::infinity();
        double low = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < points; ++i) {
            const double v = a[i] * wa + b[i] * wb + c[i] * wc;
            if (v > high) {
                high = v;
                top = i;
            }
            if (v < low) {
                low = v;
                bottom = i;
            }
        }
        const double da = double(a[top]) - a[bottom];
        const double db = double(b[top]) - b[bottom];
        const double dc = double(c[top]) - c[bottom];
        table[t] = static_cast<float>(da * m[0] + db * m[3] + dc * m[6]);
        table[count + t] = static_cast<float>(da * m[2] + db * m[5] + dc * m[8]);
    }
    return table;
}

// Of `sectors` equal parts of half a turn of the X-Z plane, the one that holds the residual's
// direction, taken over half a turn since a residual and its opposite have the same spread.
std::size_t sector_of(float rX, float rZ, std::size_t sectors) {
    double angle = std::atan2(double(rZ), double(rX));
    if (angle < 0.0)
        angle += std::numbers::pi;
    const double position = angle / std::numbers::pi * double(sectors);
    if (!(position >= 0.0 && position < double(sectors)))
        return 0; // not a number, or exactly half a turn
    return static_cast<std::size_t>(position);
}

// The search takes a triple's spread as its largest value less its smallest. Its smallest is the
// least of the values and its starting 10000, so never above the true smallest; a value replaces
// its largest only when it exceeds it by more than the tolerance, so its largest is never below
// the true largest less the tolerance. That spread is thus at least the true spread less the
// tolerance, and the triple wins only with a spread below the best less the tolerance: a triple
// whose true spread is at least the best cannot win.
//
// |Dx rX + Dy rY + Dz rZ| for the coefficients D of a table is the difference of two of the
// triple's values, so at most its true spread; |Dy| is at most the magnitude. The rest is
// rounding: the values in single precision, D and the products differ from the exact ones by a
// few units of rounding of magnitude * max |r|, which bounds every term. The bound is lowered by
// 2^-16 of that (about 250 such units) and a little more. Beyond bound_largest_size values may
// overflow and the reasoning fails, so such triples get no bound.
//
// A whole block of triples is passed over when the floor of the residual's finer sector shows
// that none of them can win. For a residual whose direction lies in the sector, |Dx rX + Dz rZ|
// of each of the two tables is at least |(rX, rZ)| times its least over the sector's unit
// directions; while the allowance is at most synthetic_block_allowance |(rX, rZ)|, the
// magnitude term the floor subtracts covers the triple's, so |(rX, rZ)| times the floor is at
// most every bound of the block. The floor is rounded down and |(rX, rZ)| lowered by 2^-20, so
// that the rounding of their product only lowers a positive floor; the sector is widened by a
// little for the rounding of the residual's angle. A block that holds a triple beyond
// bound_largest_size is never passed over.
constexpr std::size_t bound_block = 64; // a multiple of 8
constexpr float bound_rounding = 0x1p-16f;
constexpr float bound_floor = 1e-6f;
constexpr float bound_largest_size = 0x1p100f;
constexpr float block_floor_rounding = 0x1p-20f;
constexpr double block_sector_widening = 1e-9; // radians
constexpr std::size_t sectors_per_direction = synthetic_block_sectors / synthetic_bound_directions;

// What the bounds of a residual subtract per unit of a triple's magnitude: its |rY| and the
// allowance for rounding, taken of its largest component.
struct residual_scale {
    float largest = 0.0f;
    float allowance = 0.0f;
};

residual_scale scale_of(const colour_coordinates& r) {
    const float largest = std::max({std::fabs(r[0]), std::fabs(r[1]), std::fabs(r[2])});
    return {largest, std::fabs(r[1]) + largest * bound_rounding};
}

// The least of |Dx ux + Dz uz| over the directions u of a sector from `from` to `to` (less than
// half a turn): a sinusoid of the angle, zero somewhere within when its signs at the ends differ
// and otherwise least at an end, where its magnitude is concave. Zero when not a number.
double least_over_sector(double Dx, double Dz, const std::array<double, 2>& from,
                         const std::array<double, 2>& to) {
    const double at_from = Dx * from[0] + Dz * from[1];
    const double at_to = Dx * to[0] + Dz * to[1];
    if (!(at_from * at_to > 0.0))
        return 0.0;
    return std::min(std::fabs(at_from), std::fabs(at_to));
}

// The block floors of the finer sector s (see synthetic_compiled_primaries), from the tables of
// the two tabled directions around it, which must be built.
std::vector<float> block_floors_of_sector(const synthetic_compiled_primaries& compiled,
                                          std::size_t s) {
    const std::size_t d = s / sectors_per_direction;
    const std::size_t count = compiled.invertible.size();
    const std::size_t blocks = (count + bound_block - 1) / bound_block;
    const std::vector<float>& first = compiled.extremes[d];
    const std::vector<float>& second = compiled.extremes[(d + 1) % synthetic_bound_directions];
    const double from_angle =
        std::numbers::pi * double(s) / double(synthetic_block_sectors) - block_sector_widening;
    const double to_angle =
        std::numbers::pi * double(s + 1) / double(synthetic_block_sectors) + block_sector_widening;
    const std::array<double, 2> from = {std::cos(from_angle), std::sin(from_angle)};
    const std::array<double, 2> to = {std::cos(to_angle), std::sin(to_angle)};
    constexpr double infinite = std::numeric_limits<double>::infinity();

    std::vector<double> floors(blocks, infinite);
    std::vector<float> table(2 * blocks, 0.0f);
    for (std::size_t t = 0; t < count; ++t) {
        if (compiled.invertible[t] == 0)
            continue;
        const std::size_t block = t / bound_block;
        const double magnitude = compiled.magnitudes[t];
        double floor = std::max(least_over_sector(first[t], first[count + t], from, to),
                                least_over_sector(second[t], second[count + t], from, to)) -
                       magnitude * double(synthetic_block_allowance);
        if (!std::isfinite(magnitude) || !(floor > -infinite))
            floor = -infinite;
        floors[block] = std::min(floors[block], floor);
        table[blocks + block] = std::isfinite(magnitude)
                                    ? std::max(table[blocks + block], float(magnitude))
                                    : std::numeric_limits<float>::infinity();
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        float floor = static_cast<float>(floors[block]);
        if (double(floor) > floors[block])
            floor = std::nextafter(floor, -std::numeric_limits<float>::infinity());
        table[block] = floor;
    }
    return table;
}

// For each of `count` triples, whether the triple may still win against `best`: its lower bound
// of the spread, or minus infinity when nothing is proven, goes to `bounds`, and `open` is 1
// where that bound is below `best`, else 0.
void lower_bounds(const float* __restrict first_x, const float* __restrict first_z,
                  const float* __restrict second_x, const float* __restrict second_z,
                  const float* __restrict magnitudes, std::size_t count,
                  const colour_coordinates& r, residual_scale scale, float best,
                  float* __restrict bounds, std::uint8_t* __restrict open) {
    constexpr float none = -std::numeric_limits<float>::infinity();
    const float rX = r[0], rZ = r[2];
    const float largest = scale.largest;
    const float allowance = scale.allowance;
    for (std::size_t j = 0; j < count; ++j) {
        const float first = std::fabs(first_x[j] * rX + first_z[j] * rZ);
        const float second = std::fabs(second_x[j] * rX + second_z[j] * rZ);
        const float bound =
            (first > second ? first : second) - (magnitudes[j] * allowance + bound_floor);
        // Also minus infinity for a bound that is not a number.
        bounds[j] = magnitudes[j] * largest < bound_largest_size && bound > none ? bound : none;
    }
    for (std::size_t j = 0; j < count; ++j)
        open[j] = bounds[j] < best ? 1 : 0;
}

// The standard laid on the grid of the basis set: grid wavelengths before its first value take
// that value, those after its last take the last, the others the value at that wavelength
// (interpolated linearly between its neighbours when the standard's grid does not hold it).
std::vector<float> lay_on_grid(const spectral_curve& curve, const spectral_curve& grid) {
    std::vector<float> values(grid.data.size(), 0.0f);
    if (curve.data.empty())
        return values;
    const std::int64_t first = curve.first_wavelength;
    const std::int64_t step = std::max<std::int32_t>(curve.wavelength_step_size, 1);
    const std::int64_t last = first + step * (curve.points() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int64_t wavelength =
            grid.first_wavelength + static_cast<std::int64_t>(i) * grid.wavelength_step_size;
        if (wavelength <= first) {
            values[i] = curve.data.front();
        } else if (wavelength >= last) {
            values[i] = curve.data.back();
        } else {
            const std::int64_t below = (wavelength - first) / step;
            const std::int64_t offset = (wavelength - first) % step;
            const float low = curve.data[static_cast<std::size_t>(below)];
            if (offset == 0) {
                values[i] = low;
            } else {
                const float high = curve.data[static_cast<std::size_t>(below + 1)];
                values[i] =
                    low + (high - low) * static_cast<float>(offset) / static_cast<float>(step);
            }
        }
    }
    return values;
}

// The standard fitted to the point count of the set and laid on its grid.
std::vector<float> standard_on_grid(const spectral_curve& standard,
                                    const synthetic_basis_set& set) {
    return lay_on_grid(
        colour__fit_curve_to_specification(standard, set.points, generator_adjusting), set.flat);
}

// ---- Correction within the reflectance limits ---------------------------------------------------

// The smooth correction blurs the directions of the least change along the grid with a Gaussian
// of this standard deviation, cut off beyond `blur_reach` deviations.
constexpr double blur_deviation = 20.0; // nm
constexpr double blur_reach = 4.0;
// The solution reproduces the target within this much in X, Y and Z, far below CIELab 0.01 even
// for the darkest colours.
constexpr double bounded_accuracy = 1e-5;
constexpr int bounded_iterations = 100;
constexpr int bounded_halvings = 50;

void build_correction_directions(const synthetic_basis_set& set,
                                 const synthetic_compiled_primaries& compiled) {
    const std::size_t points = static_cast<std::size_t>(set.points);
    std::vector<colour_coordinates> unit(points);
    spectral_curve impulse = set.flat;
    for (std::size_t i = 0; i < points; ++i) {
        std::fill(impulse.data.begin(), impulse.data.end(), 0.0f);
        impulse.data[i] = 1.0f;
        unit[i] = tristimulus__integrate(impulse, compiled.illuminant, compiled.observer);
    }
    std::vector<colour_coordinates> smooth(points, colour_coordinates{0.0f, 0.0f, 0.0f});
    const double step = std::max(1, set.flat.wavelength_step_size);
    const std::ptrdiff_t reach = static_cast<std::ptrdiff_t>(blur_reach * blur_deviation / step);
    for (std::size_t i = 0; i < points; ++i) {
        double sum[3] = {0.0, 0.0, 0.0};
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(i) - reach);
        const std::ptrdiff_t last =
            std::min<std::ptrdiff_t>(std::ptrdiff_t(points) - 1, std::ptrdiff_t(i) + reach);
        for (std::ptrdiff_t j = first; j <= last; ++j) {
            const double distance = double(j - std::ptrdiff_t(i)) * step / blur_deviation;
            const double weight = std::exp(-0.5 * distance * distance);
            for (std::size_t k = 0; k < 3; ++k)
                sum[k] += weight * unit[static_cast<std::size_t>(j)][k];
        }
        smooth[i] = {float(sum[0]), float(sum[1]), float(sum[2])};
    }
    compiled.point_XYZ = std::move(unit);
    compiled.smooth_XYZ = std::move(smooth);
}

// The values start + sum_k direction_k lambda_k, each held within the limits, whose tristimulus
// values (the sum over the points of W times the value) are the target: lambda is found by
// Newton's method on the three equations, where a held value takes no part in the derivative,
// with the step halved until it gains enough.
//
// With the directions of the least change (W itself) these are the values within the limits
// nearest the start with the target's tristimulus values, and lambda maximises the concave dual
// q(lambda) = sum_i (v_i - s_i)^2 / 2 - lambda . (W v - target), v the held values, whose
// gradient is minus the error: the steps gain in q, which converges whenever such values exist,
// that is whenever the target lies inside the object-colour solid of the limits. Blurred
// directions give a smooth correction but have no such dual; their steps gain in the size of the
// error, which may stall near the limits.
std::optional<std::vector<float>>
bounded_values(const std::vector<float>& start, const std::vector<colour_coordinates>& W,
               const std::vector<colour_coordinates>& direction, bool least_change,
               const colour_coordinates& target, double lower, double upper) {
    const std::size_t points = start.size();
    struct iterate {
        std::array<double, 3> lambda{};
        std::vector<double> values;
        std::vector<std::uint8_t> free;
        std::array<double, 3> error{};
        double size = 0.0; // of the error
        double dual = 0.0;
    };
    const auto evaluate = [&](iterate& at) {
        at.values.resize(points);
        at.free.resize(points);
        at.error = {-double(target[0]), -double(target[1]), -double(target[2])};
        double change = 0.0;
        for (std::size_t i = 0; i < points; ++i) {
            const double u = start[i] + direction[i][0] * at.lambda[0] +
                             direction[i][1] * at.lambda[1] + direction[i][2] * at.lambda[2];
            at.free[i] = u > lower && u < upper ? 1 : 0;
            const double v = std::clamp(u, lower, upper);
            at.values[i] = v;
            change += 0.5 * (v - start[i]) * (v - start[i]);
            for (std::size_t k = 0; k < 3; ++k)
                at.error[k] += W[i][k] * v;
        }
        at.size = std::sqrt(at.error[0] * at.error[0] + at.error[1] * at.error[1] +
                            at.error[2] * at.error[2]);
        at.dual = change - (at.lambda[0] * at.error[0] + at.lambda[1] * at.error[1] +
                            at.lambda[2] * at.error[2]);
    };

    iterate current, trial;
    evaluate(current);
    for (int iteration = 0; iteration < bounded_iterations && current.size > bounded_accuracy;
         ++iteration) {
        // The derivative of the error by lambda, its diagonal raised by a billionth of the
        // whole grid's so that it stays invertible when few values are free; its inverse in
        // single precision is enough for Newton's steps, as the error is measured in double.
        std::array<double, 9> J{}, whole{};
        for (std::size_t i = 0; i < points; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t l = 0; l < 3; ++l) {
                    const double term = double(W[i][k]) * direction[i][l];
                    whole[3 * k + l] += term;
                    if (current.free[i] != 0)
                        J[3 * k + l] += term;
                }
        const double ridge =
            1e-9 * (std::fabs(whole[0]) + std::fabs(whole[4]) + std::fabs(whole[8]));
        std::array<float, 9> J_single{}, inverse{};
        for (std::size_t k = 0; k < 9; ++k)
            J_single[k] = static_cast<float>(J[k] + (k % 4 == 0 ? ridge : 0.0));
        if (!matrix__invert_3x3(J_single, inverse))
            return std::nullopt;
        std::array<double, 3> step{};
        for (std::size_t k = 0; k < 3; ++k)
            step[k] = -(inverse[3 * k] * current.error[0] + inverse[3 * k + 1] * current.error[1] +
                        inverse[3 * k + 2] * current.error[2]);
        if (!std::isfinite(step[0]) || !std::isfinite(step[1]) || !std::isfinite(step[2]))
            return std::nullopt;
        // The gain in the dual that the gradient (minus the error) promises along the step.
        const double slope =
            -(current.error[0] * step[0] + current.error[1] * step[1] + current.error[2] * step[2]);
        bool improved = false;
        double t = 1.0;
        for (int halving = 0; halving < bounded_halvings && !improved; ++halving, t /= 2.0) {
            for (std::size_t k = 0; k < 3; ++k)
                trial.lambda[k] = current.lambda[k] + t * step[k];
            evaluate(trial);
            improved = least_change ? trial.dual >= current.dual + 1e-4 * t * slope
                                    : trial.size < (1.0 - 1e-4 * t) * current.size;
        }
        if (!improved)
            return std::nullopt;
        std::swap(current, trial);
    }
    if (!(current.size <= bounded_accuracy))
        return std::nullopt;
    std::vector<float> result(points);
    for (std::size_t i = 0; i < points; ++i)
        result[i] = std::clamp(static_cast<float>(current.values[i]), static_cast<float>(lower),
                               static_cast<float>(upper));
    return result;
}

} // namespace

std::span<const std::uint8_t> synthetic__primaries_table_A() {
    return table_A;
}
std::span<const std::uint8_t> synthetic__primaries_table_B() {
    return table_B;
}
std::span<const std::uint8_t> synthetic__primaries_table_C() {
    return table_C;
}

const std::vector<synthetic_triple>& synthetic__triples() {
    static const std::vector<synthetic_triple> triples = [] {
        std::vector<synthetic_triple> all;
        for (std::uint8_t a : table_A)
            for (std::uint8_t b : table_B) {
                if (b == a)
                    continue;
                for (std::uint8_t c : table_C)
                    if (c != a && c != b)
                        all.push_back({a, b, c});
            }
        return all;
    }();
    return triples;
}

synthetic_basis_set& synthetic__basis_set(std::int32_t points) {
    if (state.last_set != nullptr && state.last_set->points == points)
        return *state.last_set;
    if (points < 1 || static_cast<std::uint32_t>(points) > synthetic_max_points)
        error__report("synthetic__basis_set", "value out of range");
    auto position = state.sets.begin();
    while (position != state.sets.end() && position->points < points)
        ++position;
    if (position == state.sets.end() || position->points != points)
        position = state.sets.insert(position, build_basis_set(points));
    state.last_set = &*position;
    state.last_pair = nullptr;
    return *position;
}

const synthetic_compiled_primaries& synthetic__compiled_primaries(std::int32_t points,
                                                                  std::uint32_t illuminant,
                                                                  std::uint32_t observer) {
    synthetic_basis_set& set = synthetic__basis_set(points);
    if (state.last_pair != nullptr && state.last_pair->illuminant == illuminant &&
        state.last_pair->observer == observer)
        return *state.last_pair;
    auto found = std::find_if(set.pairs.begin(), set.pairs.end(), [&](const auto& entry) {
        return entry.illuminant == illuminant && entry.observer == observer;
    });
    if (found == set.pairs.end()) {
        set.pairs.push_front(compile(set, illuminant, observer));
        found = set.pairs.begin();
    }
    state.last_pair = &*found;
    return *found;
}

std::vector<float> synthetic__correct(const colour_coordinates& residual, synthetic_basis_set& set,
                                      const synthetic_compiled_primaries& primaries) {
    const std::size_t points = static_cast<std::size_t>(set.points);
    std::vector<float> result(points, 0.0f);
    set.scratch.assign(points, 0.0f);
    float best = 10000.0f;
    std::uint32_t accepted = 0;
    const float rX = residual[0];
    const float rY = residual[1];
    const float rZ = residual[2];

    const std::vector<synthetic_triple>& triples = synthetic__triples();
    const std::size_t count = triples.size();
    // The tables of the two tabled directions around the residual's.
    const bool bounded = primaries.magnitudes.size() == count;
    const float* tables[2] = {nullptr, nullptr};
    const float* floors = nullptr;
    const std::size_t blocks = (count + bound_block - 1) / bound_block;
    if (bounded) {
        // The finer sector of the residual's direction lies between the tabled direction at or
        // below it and the next.
        const std::size_t sector = sector_of(rX, rZ, synthetic_block_sectors);
        const std::size_t below = sector / sectors_per_direction;
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t d = (below + k) % synthetic_bound_directions;
            if (primaries.extremes[d].size() != 2 * count)
                primaries.extremes[d] = extremes_of_direction(set, primaries, d);
            tables[k] = primaries.extremes[d].data();
        }
        if (primaries.block_floors[sector].size() != 2 * blocks)
            primaries.block_floors[sector] = block_floors_of_sector(primaries, sector);
        floors = primaries.block_floors[sector].data();
    }
    const residual_scale scale = scale_of(residual);
    const float reach = std::hypot(rX, rZ) * (1.0f - block_floor_rounding);
    if (!(scale.allowance <= synthetic_block_allowance * reach))
        floors = nullptr; // much Y: the blocks' floors prove nothing

    float bounds[bound_block];
    std::uint8_t open[bound_block];
    for (std::size_t start = 0; start < count; start += bound_block) {
        const std::size_t block = std::min(bound_block, count - start);
        if (floors != nullptr && accepted > 0) {
            const float floor = floors[start / bound_block];
            if (floor > 0.0f &&
                floors[blocks + start / bound_block] * scale.largest < bound_largest_size &&
                reach * floor - bound_floor >= best)
                continue; // no triple of the block can win
        }
        // Until a triple is accepted every triple is open.
        const float limit = accepted > 0 ? best : std::numeric_limits<float>::infinity();
        if (bounded) {
            lower_bounds(tables[0] + start, tables[0] + count + start, tables[1] + start,
                         tables[1] + count + start, primaries.magnitudes.data() + start, block,
                         residual, scale, limit, bounds, open);
        } else {
            std::fill_n(bounds, block, -std::numeric_limits<float>::infinity());
            std::fill_n(open, block, std::uint8_t{1});
        }
        std::fill(open + block, open + bound_block, std::uint8_t{0});

        // The best only falls within the block, so a triple closed at its start stays closed;
        // eight flags at a time skip the closed ones.
        for (std::size_t eight = 0; eight < block; eight += 8) {
            std::uint64_t flags;
            std::memcpy(&flags, open + eight, sizeof flags);
            if (flags == 0)
                continue;
            for (std::size_t j = eight; j < eight + 8; ++j) {
                if (open[j] == 0 || (accepted > 0 && bounds[j] >= best))
                    continue; // cannot win, see lower_bounds
                const std::size_t t = start + j;
                if (primaries.invertible[t] == 0)
                    continue;
                const std::array<float, 9>& m = primaries.inverses[t];
                const float wa = m[0] * rX + m[1] * rY + m[2] * rZ;
                const float wb = m[3] * rX + m[4] * rY + m[5] * rZ;
                const float wc = m[6] * rX + m[7] * rY + m[8] * rZ;
                // A nearly singular matrix can overflow its weights; such a candidate has no
                // spread to compare and must never be chosen.
                if (!std::isfinite(wa) || !std::isfinite(wb) || !std::isfinite(wc))
                    continue;
                const float* a = set.curves[triples[t].a].data.data();
                const float* b = set.curves[triples[t].b].data.data();
                const float* c = set.curves[triples[t].c].data.data();
                float* candidate = set.scratch.data();

                float low = 10000.0f;
                float high = -10000.0f;
                float range = -10000.0f;
                for (std::size_t i = 0; i < points; ++i) {
                    // Once the running spread cannot beat the best by more than the tolerance,
                    // the remaining values cannot make it smaller.
                    if (accepted > 0 && best - range <= tolerance)
                        break;
                    const float value = a[i] * wa + b[i] * wb + c[i] * wc;
                    candidate[i] = value;
                    if (value < low)
                        low = value;
                    if (value - high > tolerance)
                        high = value;
                    range = high - low;
                }
                if (best - range > tolerance || accepted == 0) {
                    std::swap(set.scratch, result);
                    state.last_chosen =
                        std::array<std::uint8_t, 3>{triples[t].c, triples[t].b, triples[t].a};
                    best = range;
                    ++accepted;
                }
            }
        }
    }
    return result;
}

std::optional<std::array<std::uint8_t, 3>> synthetic__last_primaries() {
    return state.last_chosen;
}

spectral_curve synthetic__adjust_curve(const colour_coordinates& target, std::uint32_t illuminant,
                                       std::uint32_t observer, std::int32_t points,
                                       const spectral_curve* standard) {
    const synthetic_compiled_primaries& primaries =
        synthetic__compiled_primaries(points, illuminant, observer);
    synthetic_basis_set& set = synthetic__basis_set(points);

    colour_coordinates difference = target;
    std::vector<float> standard_values;
    if (standard != nullptr) {
        // The laid standard is integrated as part of the new curve, which is bandpass corrected.
        spectral_curve laid = set.flat;
        laid.data = standard_on_grid(*standard, set);
        standard_values = laid.data;
        const colour_coordinates XYZ = tristimulus__integrate(laid, illuminant, observer);
        for (int k = 0; k < 3; ++k)
            difference[static_cast<std::size_t>(k)] -= XYZ[static_cast<std::size_t>(k)];
    }

    // A flat curve takes up the lightness difference; the solver corrects the chromatic rest.
    const float offset = difference[1];
    std::fill(set.flat.data.begin(), set.flat.data.end(), offset);
    const colour_coordinates flat_XYZ = tristimulus__integrate(set.flat, illuminant, observer);
    const colour_coordinates residual = {difference[0] - flat_XYZ[0], difference[1] - flat_XYZ[1],
                                         difference[2] - flat_XYZ[2]};

    std::vector<float> correction;
    if (std::fabs(residual[0]) < tolerance && std::fabs(residual[1]) < tolerance &&
        std::fabs(residual[2]) < tolerance)
        correction.assign(static_cast<std::size_t>(points), 0.0f);
    else
        correction = synthetic__correct(residual, set, primaries);

    spectral_curve curve = grid_curve(points, generator_adjusting);
    for (std::size_t i = 0; i < curve.data.size(); ++i) {
        curve.data[i] = correction[i] + offset;
        if (!standard_values.empty())
            curve.data[i] += standard_values[i];
    }
    return curve;
}

std::optional<spectral_curve>
synthetic__adjust_within_limits(const colour_coordinates& target, std::uint32_t illuminant,
                                std::uint32_t observer, std::int32_t points,
                                const spectral_curve* standard, float lower, float upper) {
    if (!(lower <= upper))
        return std::nullopt;
    const synthetic_compiled_primaries& primaries =
        synthetic__compiled_primaries(points, illuminant, observer);
    synthetic_basis_set& set = synthetic__basis_set(points);
    if (primaries.point_XYZ.size() != static_cast<std::size_t>(points))
        build_correction_directions(set, primaries);
    const std::vector<float> start =
        standard != nullptr ? standard_on_grid(*standard, set)
                            : std::vector<float>(static_cast<std::size_t>(points), target[1]);
    for (const bool least_change : {false, true}) {
        std::optional<std::vector<float>> values = bounded_values(
            start, primaries.point_XYZ, least_change ? primaries.point_XYZ : primaries.smooth_XYZ,
            least_change, target, lower, upper);
        if (values) {
            spectral_curve curve = grid_curve(points, generator_adjusting);
            curve.data = std::move(*values);
            return curve;
        }
    }
    return std::nullopt;
}

void synthetic__primaries_stop() {
    state = primaries_state{};
}
