#include "toolbox/base_colour/gamut_slice.h"

#include "toolbox/colour/tolerance.h"

#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// The probed part of CIE LCh: lightness 0 .. 110 and chroma 0 .. 200, wider than any device
// gamut. The coarse scans find some inside point; bisection then places each boundary to within
// `precision`.
constexpr float L_top = 110.0f;
constexpr float L_scan_step = 1.0f;
constexpr float C_top = 200.0f;
constexpr float C_scan_step = 2.0f;
constexpr float first_step = 0.5f;
constexpr float precision = 1.0e-4f;

class prober {
public:
    prober(const gamut_hue_slice& slice, const gamut_test& test) : slice_(slice), test_(test) {}

    bool inside(float L, float C) const {
        return test_({L, C, slice_.hue}, slice_.illuminant, slice_.observer);
    }

    // Some chroma inside at L: the hint first (the neighbour's witness), then a coarse scan.
    std::optional<float> any_inside(float L, std::optional<float> hint) const {
        if (hint && inside(L, *hint))
            return hint;
        for (float C = 0.0f; C <= C_top; C += C_scan_step)
            if (inside(L, C))
                return C;
        return std::nullopt;
    }

    // The largest chroma of the inside run that holds C (inside) at L.
    float upper_boundary(float L, float C) const {
        float lo = C, step = first_step, hi = C + step;
        while (hi < C_top && inside(L, hi)) {
            lo = hi;
            step *= 2.0f;
            hi = lo + step;
        }
        if (hi >= C_top) {
            if (inside(L, C_top))
                return C_top;
            hi = C_top;
        }
        return bisect_chroma(L, lo, hi);
    }

    // The smallest chroma of the inside run that holds C (inside) at L.
    float lower_boundary(float L, float C) const {
        float hi = C, step = first_step, lo = C - step;
        while (lo > 0.0f && inside(L, lo)) {
            hi = lo;
            step *= 2.0f;
            lo = hi - step;
        }
        if (lo <= 0.0f) {
            if (inside(L, 0.0f))
                return 0.0f;
            lo = 0.0f;
        }
        return bisect_chroma(L, hi, lo);
    }

    // Narrows [inside end, outside end] in lightness; answers the inside end with its witness.
    std::pair<float, float> bisect_lightness(float L_in, float L_out, float witness) const {
        while (std::fabs(L_out - L_in) > precision) {
            const float mid = 0.5f * (L_in + L_out);
            if (const auto C = any_inside(mid, witness)) {
                L_in = mid;
                witness = *C;
            } else {
                L_out = mid;
            }
        }
        return {L_in, witness};
    }

    gamut_chroma_range range_at(float L, float C_inside) const {
        return {lower_boundary(L, C_inside), upper_boundary(L, C_inside)};
    }

private:
    // Narrows [inside, outside] in chroma at L; answers the inside end.
    float bisect_chroma(float L, float C_in, float C_out) const {
        while (std::fabs(C_out - C_in) > precision) {
            const float mid = 0.5f * (C_in + C_out);
            if (inside(L, mid))
                C_in = mid;
            else
                C_out = mid;
        }
        return C_in;
    }

    const gamut_hue_slice& slice_;
    const gamut_test& test_;
};

} // namespace

bool gamut_test::operator()(const colour_coordinates& LCh, std::uint32_t illuminant,
                            std::uint32_t observer) const {
    if (object != nullptr)
        return object->is_in_gamut(LCh, illuminant, observer);
    if (function != nullptr)
        return function(LCh, illuminant, observer);
    return false;
}

gamut_hue_slice gamut_slice__create(std::uint32_t illuminant, std::uint32_t observer, float hue,
                                    std::uint32_t n) {
    gamut_hue_slice slice;
    slice.illuminant = illuminant;
    slice.observer = observer;
    slice.hue = hue;
    slice.n = n;
    return slice;
}

std::uint32_t gamut_slice__level(const gamut_hue_slice& slice, float L) {
    if (!(slice.step > 0.0f))
        return 0;
    const float position = std::floor((L - slice.L_min) / slice.step + 0.5f);
    if (!(position > 0.0f))
        return 0;
    if (position >= static_cast<float>(slice.n))
        return slice.n;
    return static_cast<std::uint32_t>(position);
}

float gamut_slice__level_L(const gamut_hue_slice& slice, std::uint32_t level) {
    return slice.L_min + static_cast<float>(level) * slice.step;
}

bool gamut_slice__inside(const gamut_hue_slice& slice, float L, float C) {
    if (!slice.built || slice.ranges.size() != slice.n + 1u)
        return false;
    if (!(slice.L_min - tolerance <= L && L <= slice.L_max + tolerance))
        return false;
    const gamut_chroma_range& range = slice.ranges[gamut_slice__level(slice, L)];
    return range.C_min - tolerance <= C && C <= range.C_max + tolerance;
}

bool gamut_slice__build(gamut_hue_slice& slice, const gamut_test& test) {
    const prober probe(slice, test);

    // Lowest lightness with an inside colour, from below, then refined downwards.
    std::optional<float> witness;
    float L_first = 0.0f;
    for (; L_first <= L_top; L_first += L_scan_step)
        if ((witness = probe.any_inside(L_first, std::nullopt)))
            break;
    if (!witness)
        return false;
    float L_min = L_first, C_at_min = *witness;
    if (L_first > 0.0f)
        std::tie(L_min, C_at_min) =
            probe.bisect_lightness(L_first, L_first - L_scan_step, *witness);

    // Highest lightness with an inside colour, from above, then refined upwards.
    float L_last = L_top;
    std::optional<float> top_witness;
    for (; L_last > L_first; L_last -= L_scan_step)
        if ((top_witness = probe.any_inside(L_last, witness)))
            break;
    float L_max = L_first, C_at_max = *witness;
    if (top_witness) {
        L_max = L_last;
        C_at_max = *top_witness;
    }
    if (L_max < L_top)
        std::tie(L_max, C_at_max) = probe.bisect_lightness(L_max, L_max + L_scan_step, C_at_max);

    const std::uint32_t n = slice.n;
    std::vector<gamut_chroma_range> ranges(n + 1u);
    ranges.front() = probe.range_at(L_min, C_at_min);
    ranges.back() = probe.range_at(L_max, C_at_max);
    const float step = n > 0 ? (L_max - L_min) / static_cast<float>(n) : 0.0f;

    for (std::uint32_t i = 1; i < n; ++i) {
        const float L = L_min + static_cast<float>(i) * step;
        const gamut_chroma_range& previous = ranges[i - 1];
        std::optional<float> start;
        for (const float C :
             {previous.C_min, 0.5f * (previous.C_min + previous.C_max), previous.C_max})
            if (probe.inside(L, C)) {
                start = C;
                break;
            }
        if (!start)
            start = probe.any_inside(L, std::nullopt);
        if (!start) {
            // A level with nothing inside between two that have something: keep the neighbour's
            // range rather than invent one.
            ranges[i] = previous;
            continue;
        }
        // Start each boundary search from the previous level's boundary when that is inside,
        // so that most levels need only a short search.
        const float from_low =
            previous.C_min < *start && probe.inside(L, previous.C_min) ? previous.C_min : *start;
        const float from_high =
            previous.C_max > *start && probe.inside(L, previous.C_max) ? previous.C_max : *start;
        ranges[i] = {probe.lower_boundary(L, from_low), probe.upper_boundary(L, from_high)};
    }

    slice.step = step;
    slice.L_min = L_min;
    slice.L_max = L_max;
    slice.ranges = std::move(ranges);
    slice.built = true;
    return true;
}
