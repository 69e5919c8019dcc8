/*
 * Keeps spectral curves on wavelength grids. It holds a process-wide list of curve specifications
 * (point count, first wavelength, step) read from a text file, a bandpass default for new curves,
 * and the conversions between grid steps. Lookups walk the list assuming it runs from most points
 * to fewest, and they insert an interpolated specification when a count is missing.
 * colour__fit_curve_to_specification ties these together: it looks up the grid for a count,
 * changes the curve's step, then samples the result onto that grid. curve__start must run before
 * any lookup, or lookups raise on the empty list.
 */
#include "toolbox/colour/curve.h"

#include "toolbox/colour/spline.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct curve_state {
    std::vector<curve_specification> specifications; // head first
    bool bandpass_default = true;
};

// curve__start fills this state and curve__stop clears the list. The bandpass default survives
// both.
curve_state curves;

constexpr const char* unknown_specification = "Unknown Curve Specification";

// Rounds down (floor) and up (ceiling) to a multiple of a positive step, for negative values too.
std::int64_t floor_multiple(std::int64_t value, std::int64_t step) {
    // C++ division truncates toward zero, so negative values need the correction. Example:
    // floor_multiple(-7, 5) gives q = -1, the remainder is nonzero and the value negative, so q
    // becomes -2 and the answer is -10. ceil_multiple(7, 5) gives 10, and ceil_multiple(-7, 5)
    // gives -5.
    std::int64_t q = value / step;
    if (value % step != 0 && value < 0)
        --q;
    return q * step;
}

std::int64_t ceil_multiple(std::int64_t value, std::int64_t step) {
    std::int64_t q = value / step;
    if (value % step != 0 && value > 0)
        ++q;
    return q * step;
}

// A plain narrowing cast with no range check.
std::int32_t to_wavelength(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

// A curve of the same source as `curve` on a new grid, values zero.
spectral_curve same_source(const spectral_curve& curve, std::int64_t first, std::int32_t step,
                           std::size_t points) {
    // Every source field is copied, so a changed grid keeps the curve's origin and bandpass flag.
    spectral_curve result;
    result.data.assign(points, 0.0f);
    result.first_wavelength = to_wavelength(first);
    result.wavelength_step_size = step;
    result.source_kind = curve.source_kind;
    result.source_number = curve.source_number;
    result.source_text = curve.source_text;
    result.bandpass_corrected = curve.bandpass_corrected;
    return result;
}

// Halving: the old values at the even positions, the mean of their neighbours between them. Odd
// steps cannot be halved on a whole-nanometre grid, so they are copied, as are steps above 40.
spectral_curve halve(const spectral_curve& curve) {
    // Example: 31 points from 400 every 10 nm become 61 points every 5 nm, and the value at 405 is
    // the mean of the values at 400 and 410. An empty curve is copied unchanged.
    const std::int32_t step = curve.wavelength_step_size;
    if (step % 2 != 0 || step >= 41 || step <= 0 || curve.data.empty())
        return curve;
    const std::size_t n = curve.data.size();
    spectral_curve result = same_source(curve, curve.first_wavelength, step / 2, 2 * n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        result.data[2 * i] = curve.data[i];
        if (i + 1 < n)
            result.data[2 * i + 1] = (curve.data[i] + curve.data[i + 1]) * 0.5f;
    }
    return result;
}

// Doubling with weights 1/4, 1/2, 1/4 onto the wavelengths that are multiples of twice the step;
// at an end of the old data the missing neighbour is the end value itself.
spectral_curve double_step(const spectral_curve& curve) {
    const std::int64_t step = curve.wavelength_step_size;
    const std::int64_t n = static_cast<std::int64_t>(curve.data.size());
    const std::int64_t first = curve.first_wavelength;
    const std::int64_t last = first + (n - 1) * step;
    // Example: first 405, step 5, 61 points, last 705. 405 is not a multiple of 10, so begin = 1
    // (410). 705 is not either, so end = 59 (700). points = (59 - 1) / 2 + 1 = 30, running from
    // 410 to 700 every 10 nm.
    const std::int64_t begin = first % (2 * step) == 0 ? 0 : 1;      // old index of the new first
    const std::int64_t end = last % (2 * step) == 0 ? n - 1 : n - 2; // old index of the kept last
    const std::int64_t points = end >= begin ? (end - begin) / 2 + 1 : 0;
    // A result with fewer than 2 points comes back as an empty curve, not a single point.
    if (points < 2)
        return spectral_curve{};
    spectral_curve result =
        same_source(curve, first + begin * step, static_cast<std::int32_t>(2 * step),
                    static_cast<std::size_t>(points));
    const auto& v = curve.data;
    for (std::int64_t j = 0; j < points; ++j) {
        const std::int64_t i = begin + 2 * j;
        // At either end of the old data, the missing neighbour is the centre value itself.
        const float left = v[static_cast<std::size_t>(i > 0 ? i - 1 : i)];
        const float centre = v[static_cast<std::size_t>(i)];
        const float right = v[static_cast<std::size_t>(i + 1 < n ? i + 1 : i)];
        result.data[static_cast<std::size_t>(j)] = 0.25f * left + 0.5f * centre + 0.25f * right;
    }
    return result;
}

// Thinning 1 nm data: the values at the multiples of the new step.
spectral_curve thin(const spectral_curve& curve, std::int32_t step) {
    // The index arithmetic below assumes a 1 nm source, which is what the callers pass. Example: 1
    // nm data from 398 to 702 thinned to 10 nm gives new_first 400, new_last 700 and 31 points,
    // taken at offsets 2, 12, 22 and so on.
    const std::int64_t first = curve.first_wavelength;
    const std::int64_t last = curve.last_wavelength();
    const std::int64_t new_first = ceil_multiple(first, step);
    const std::int64_t new_last = floor_multiple(last, step);
    if (new_last < new_first)
        return spectral_curve{};
    const std::int64_t points = (new_last - new_first) / step + 1;
    spectral_curve result = same_source(curve, new_first, step, static_cast<std::size_t>(points));
    for (std::int64_t j = 0; j < points; ++j)
        result.data[static_cast<std::size_t>(j)] =
            curve.data[static_cast<std::size_t>(new_first - first + j * step)];
    return result;
}

// Natural cubic spline through the old values, evaluated on a 1 or 2 nm grid.
spectral_curve spline_to(const spectral_curve& curve, std::int32_t step) {
    // The new grid starts at the first multiple of step at or after the first wavelength and stops
    // at or before the last. It never extrapolates beyond the data.
    const std::int64_t new_first = ceil_multiple(curve.first_wavelength, step);
    const std::int64_t last = curve.last_wavelength();
    if (last < new_first)
        return spectral_curve{};
    const std::int64_t points = (last - new_first) / step + 1;
    std::vector<float> x(curve.data.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(curve.first_wavelength +
                                  static_cast<std::int64_t>(i) * curve.wavelength_step_size);
    const B_spline spline = B_spline__create(x, curve.data);
    spectral_curve result = same_source(curve, new_first, step, static_cast<std::size_t>(points));
    for (std::int64_t j = 0; j < points; ++j)
        result.data[static_cast<std::size_t>(j)] =
            B_spline__evaluate(spline, static_cast<float>(new_first + j * step));
    return result;
}

std::string points_text(std::int32_t points) {
    return std::to_string(points) + " points";
}

// Walks the list for `points`; answers the matching node, inserting one when there is none.
curve_specification find_specification(std::int32_t points, const char* function) {
    auto& list = curves.specifications;
    // Raises on an empty list or on a count below 1.
    if (list.empty() || points < 1)
        error__report_detail(function, unknown_specification, points_text(points));
    std::size_t i = 0;
    while (i < list.size() && points <= list[i].points) {
        if (list[i].points == points)
            return list[i];
        ++i;
    }
    // Stopped at a node with fewer points, or ran past the last node.
    return insert_new_curve_specification(points, i < list.size() ? i : list.size() - 1);
}

} // namespace

// For an empty curve this is the first wavelength itself.
std::int64_t spectral_curve::last_wavelength() const {
    const std::int64_t n = static_cast<std::int64_t>(data.size());
    return first_wavelength + (n > 0 ? n - 1 : 0) * std::int64_t{wavelength_step_size};
}

void curve__set_bandpass_default(bool corrected) {
    curves.bandpass_default = corrected;
}

bool curve__bandpass_default() {
    return curves.bandpass_default;
}

void init_spectral_data_source(spectral_curve& curve, std::int32_t source_kind, std::int32_t points,
                               std::int32_t first, std::int32_t step) {
    // Kinds outside measured to designed raise (undefined included), as do negative counts. Zero
    // points is allowed.
    if (source_kind < curve_source_measured || source_kind > curve_source_designed || points < 0)
        error__report("init_spectral_data_source", "value out of range");
    curve = spectral_curve{};
    curve.data.assign(static_cast<std::size_t>(points), 0.0f);
    curve.first_wavelength = first;
    curve.wavelength_step_size = step;
    curve.source_kind = source_kind;
    // A new curve takes the current process-wide bandpass default.
    curve.bandpass_corrected = curves.bandpass_default;
}

// Checks the kind but clears only the source number and text. The values and the grid stay.
void dispose_curve_source_data(spectral_curve& curve) {
    if (curve.source_kind < curve_source_undefined || curve.source_kind > curve_source_designed)
        error__report("dispose_curve_source_data", "kind out of range");
    curve.source_number = 0;
    curve.source_text.clear();
}

void curve__dispose(spectral_curve& curve) {
    // Disposal runs in destructors and on failure paths: it never raises, whatever the kind.
    curve = spectral_curve{};
}

// The grid is compared exactly and the values through tolerance__equal. Source fields and the
// bandpass flag are ignored.
bool curve__equal(const spectral_curve& a, const spectral_curve& b) {
    if (a.first_wavelength != b.first_wavelength ||
        a.wavelength_step_size != b.wavelength_step_size || a.data.size() != b.data.size())
        return false;
    for (std::size_t i = 0; i < a.data.size(); ++i)
        if (!tolerance__equal(a.data[i], b.data[i]))
            return false;
    return true;
}

const char* curve__source_name(std::int32_t source_kind) {
    switch (source_kind) {
    case curve_source_undefined:
        return "Undefined";
    case curve_source_measured:
        return "measured";
    case curve_source_synthetic:
        return "synthetic";
    case curve_source_designed:
        return "designed";
    default:
        return "Unknown";
    }
}

// Differs from curve__source_name for undefined ("REAL") and in capitals for synthetic and
// designed, so the two tables must stay separate.
const char* curve__source_report_name(std::int32_t source_kind) {
    switch (source_kind) {
    case curve_source_undefined:
        return "REAL";
    case curve_source_measured:
        return "measured";
    case curve_source_synthetic:
        return "SYNTHETIC";
    case curve_source_designed:
        return "DESIGNED";
    default:
        return "Unknown";
    }
}

// ---- Curve specifications ---------------------------------------------------------------------

void curve__start() {
    curve__read_specifications(
        sys_clr_env__file(location_curve_data, std::string_view("specify.crv")));
}

void curve__stop() {
    curves.specifications.clear();
}

// The list is cleared first, so a missing file leaves it empty, and later lookups raise.
void curve__read_specifications(std::string_view path) {
    curves.specifications.clear();
    std::ifstream file{std::string(path)};
    if (!file)
        return;
    // Plain integers; reading ends at the 0-point entry, at the end or at anything else.
    long long points = 0, first = 0, step = 0;
    while (file >> points >> first >> step && points != 0) {
        // Entries that no curve can have are left out rather than wrapped into other numbers.
        if (points < 1 || points > INT32_MAX || first < INT32_MIN || first > INT32_MAX ||
            step < 1 || step > INT32_MAX)
            continue;
        // Each entry goes to the head, so the list is in reverse file order. The file must list
        // specifications from fewest points to most for the lookups to walk it correctly.
        curves.specifications.insert(curves.specifications.begin(),
                                     {static_cast<std::int32_t>(points),
                                      static_cast<std::int32_t>(first),
                                      static_cast<std::int32_t>(step)});
    }
}

const std::vector<curve_specification>& curve__specifications() {
    return curves.specifications;
}

std::int32_t colour__first_wavelength(std::int32_t points) {
    return find_specification(points, "colour__first_wavelength").first_wavelength;
}

std::int32_t colour__wavelength_step_size(std::int32_t points) {
    return find_specification(points, "colour__wavelength_step_size").wavelength_step_size;
}

curve_specification colour__curve_specification(std::int32_t points) {
    return find_specification(points, "colour__curve_specification");
}

// Widens the reference grid one step at a time, each on the side with less room around 400 to 700
// nm. Example: reference 31 points from 400 every 10 nm gives low_room 0 and high_room 0. For 33
// points, the first extra point lowers first to 390 (low_room 10), and the second adds high room.
// The result is 33 points from 390 every 10 nm, ending at 710.
curve_specification insert_new_curve_specification(std::int32_t points, std::size_t reference) {
    auto& list = curves.specifications;
    const curve_specification base = list.at(reference);
    std::int64_t first = base.first_wavelength;
    const std::int64_t step = base.wavelength_step_size;
    // Room below 400 nm and beyond 700 nm; each extra point goes where there is less.
    std::int64_t low_room = 400 - first;
    std::int64_t high_room = (std::int64_t{base.points} - 1) * step - 700 + first;
    // When points is below the reference count, the loop does not run and first is kept.
    for (std::int64_t extra = std::int64_t{points} - base.points; extra > 0; --extra) {
        if (high_room >= low_room) {
            first -= step;
            low_room += step;
        } else {
            high_room += step;
        }
    }
    const curve_specification node{points, static_cast<std::int32_t>(first),
                                   base.wavelength_step_size};
    // A larger count comes only from a walk that stopped at a node with fewer points, so placing
    // it before that node keeps the order falling. A smaller count comes from running past the
    // last node, so it goes at the end.
    if (points > base.points)
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(reference), node);
    else
        list.push_back(node);

    char detail[80];
    // All three numbers are padded to a width of 3, and anything longer than the 80-character
    // buffer is cut off.
    std::snprintf(detail, sizeof detail, "New: %3d points from %3d nm, every %3d nm", node.points,
                  node.first_wavelength, node.wavelength_step_size);
    warning__report_detail("insert_new_curve_specification", "Interpolated New Curve Specification",
                           detail);
    return node;
}

// ---- Changing the grid ------------------------------------------------------------------------

spectral_curve colour__change_wavelength_step(const spectral_curve& curve, std::int32_t step) {
    // A step below 1 raises.
    if (step < 1)
        error__report_detail("colour__change_wavelength_step", "value out of range",
                             std::to_string(step) + " nm");
    if (curve.data.empty())
        return spectral_curve{};
    const std::int32_t from = curve.wavelength_step_size;
    // An equal step returns a copy of the curve, even when its grid starts at an odd wavelength.
    if (from == step)
        return curve;
    // Only source steps 1, 2, 5, 10 and 20 have routes, and any other pair returns the curve at
    // its old step. Example: 5 to 20 doubles twice (5 to 10 to 20). Step 2 halves to 1 nm and then
    // thins to any target.
    switch (from) {
    case 1:
        return thin(curve, step);
    case 2:
        return thin(halve(curve), step);
    case 5:
        if (step == 1 || step == 2)
            return spline_to(curve, step);
        if (step == 10)
            return double_step(curve);
        if (step == 20)
            return double_step(double_step(curve));
        return curve;
    case 10:
        if (step == 1 || step == 2)
            return spline_to(curve, step);
        if (step == 5)
            return halve(curve);
        if (step == 20)
            return double_step(curve);
        return curve;
    case 20:
        if (step == 1 || step == 2)
            return spline_to(curve, step);
        if (step == 5)
            return halve(halve(curve));
        if (step == 10)
            return halve(curve);
        return curve;
    default:
        return curve;
    }
}

// A curve that already has the requested count is returned unchanged, even if its grid differs
// from the specification.
spectral_curve colour__fit_curve_to_specification(const spectral_curve& curve, std::int32_t points,
                                                  std::uint32_t generator) {
    if (curve.points() == points)
        return curve;
    const curve_specification grid = colour__curve_specification(points);
    const spectral_curve changed = colour__change_wavelength_step(curve, grid.wavelength_step_size);

    spectral_curve result;
    init_spectral_data_source(result, curve_source_synthetic, points, grid.first_wavelength,
                              grid.wavelength_step_size);
    result.source_number = generator;
    // Without values there is nothing to extend: the fitted curve stays at zero.
    if (changed.data.empty())
        return result;
    const std::int64_t first = changed.first_wavelength;
    const std::int64_t last = changed.last_wavelength();
    const std::int64_t changed_step = changed.wavelength_step_size;
    // Points beyond the changed curve's ends take its end values. Example: changed data from 410
    // to 700 every 10 nm, grid 31 points from 400. 400 takes index 0 (the value at 410), 700 takes
    // the last value, and 550 takes (550 - 410) / 10 = 14.
    for (std::int32_t i = 0; i < points; ++i) {
        const std::int64_t wavelength =
            std::int64_t{grid.first_wavelength} + std::int64_t{i} * grid.wavelength_step_size;
        std::size_t index = 0;
        if (wavelength <= first)
            index = 0;
        else if (wavelength >= last)
            index = changed.data.size() - 1;
        else // a grid the step change could not reach takes the sample at or below
            index = static_cast<std::size_t>((wavelength - first) / changed_step);
        result.data[static_cast<std::size_t>(i)] = changed.data[index];
    }
    return result;
}
