/*
 * Builds three independent histograms over the calculation's range: lightness and chroma in 10
 * bins each, hue in 12. Each include adds its pixel count and pixel-weighted value to one bin of
 * each histogram. End takes the fullest bin of each histogram and returns the mean value inside
 * it, so the three coordinates can come from different colours. Hue is binned as its offset from
 * h_min, moved one turn up when below it, and h_min is added back at the end. All of it lives in
 * one file-level state that begin resets.
 */
#include "toolbox/base_colour/base_colour_generator_base_colour_histogram_independent.h"

#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace {

// Holds the pixel-weighted sum of the values alongside their pixel count, so mean_of can return
// their mean.
struct bin {
    std::uint64_t count = 0;
    double sum = 0.0;
};

struct histogram_state {
    bool calculating = false;
    // h_max is not kept; only the hue range derived from it is.
    float L_min = 0.0f, L_max = 0.0f, L_range = 0.0f;
    float C_min = 0.0f, C_max = 0.0f, C_range = 0.0f;
    float h_min = 0.0f, h_range = 0.0f;
    std::array<bin, 10> L_bins{};
    std::array<bin, 10> C_bins{};
    std::array<bin, 12> h_bins{};
};

histogram_state state;

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

void clear_flag() {
    state.calculating = false;
}

// Puts v into one of the bins over [lo, hi] (range R). The bin edges are the running sums w, 2w,
// ... in single precision; a value on an edge belongs to the lower bin, and values outside the
// range fall into the first or the last bin.
void put(std::span<bin> bins, float v, float lo, float hi, float R, std::uint32_t pixels) {
    const std::size_t k = bins.size();
    const float w = R / static_cast<float>(k);
    // d is the value's distance above lo, negative for values below it, which then pass no edge
    // and land in bin 0.
    const float d = lo - v > tolerance ? R - (hi - v) : v - lo;
    std::size_t index = 0;
    float edge = w;
    // Example: R 110 in 10 bins gives w 11; v 23 passes edges 11 and 22 and lands in bin 2, while
    // v 22 sits on an edge and stays in bin 1. The index stops at k - 1, which catches values
    // above hi.
    while (index < k - 1 && d - edge > tolerance) {
        ++index;
        edge += w;
    }
    bins[index].count += pixels;
    bins[index].sum += static_cast<double>(static_cast<float>(pixels)) * static_cast<double>(v);
}

// The first bin of the largest count above 0, else bin 0.
const bin& fullest(std::span<const bin> bins) {
    // The strict comparison lets the lower index win ties.
    std::size_t winner = 0;
    for (std::size_t i = 0; i < bins.size(); ++i)
        if (bins[i].count > bins[winner].count)
            winner = i;
    return bins[winner];
}

float mean_of(const bin& b) {
    return b.count == 0 ? 0.0f : static_cast<float>(b.sum / static_cast<double>(b.count));
}

} // namespace

void base_colour_generator_base_colour_histogram_independent__install() {
    base_colour_generator__install_method(
        base_colour_histogram_independent, "histogram_independent", clear_flag, clear_flag,
        base_colour_generator_base_colour_histogram_independent__begin_calculating,
        base_colour_generator_base_colour_histogram_independent__begin_calculating,
        base_colour_generator_base_colour_histogram_independent__include_colour,
        base_colour_generator_base_colour_histogram_independent__end_calculating);
}

void base_colour_generator_base_colour_histogram_independent__begin_calculating() {
    base_colour_generator_base_colour_histogram_independent__begin_calculating(
        base_colour_default_L_min, base_colour_default_L_max, base_colour_default_C_min,
        base_colour_default_C_max, base_colour_default_h_min, base_colour_default_h_max);
}

void base_colour_generator_base_colour_histogram_independent__begin_calculating(
    float L_min, float L_max, float C_min, float C_max, float h_min, float h_max) {
    if (state.calculating)
        error__report("base_colour_generator_base_colour_histogram_independent__begin_calculating",
                      "Already calculating a base colour");
    state = histogram_state{};
    state.calculating = true;
    state.L_min = L_min;
    state.L_max = L_max;
    state.L_range = L_max - L_min;
    state.C_min = C_min;
    state.C_max = C_max;
    state.C_range = C_max - C_min;
    state.h_min = h_min;
    float h_range = h_max - h_min;
    // A range of no width means the whole circle; a range that crosses the ±pi seam comes out
    // negative and is one turn short.
    if (std::fabs(h_range) < tolerance)
        h_range = two_pi;
    else if (h_range < 0.0f)
        h_range += two_pi;
    // Example: h_min 3.0 and h_max -3.0 give -6.0, raised to about 0.283; the default -pi to pi
    // gives two pi.
    state.h_range = h_range;
}

void base_colour_generator_base_colour_histogram_independent__include_colour(float L, float C,
                                                                             float h,
                                                                             std::uint32_t pixels) {
    if (!state.calculating)
        error__report("base_colour_generator_base_colour_histogram_independent__include_colour",
                      "Not calculating a base colour");
    float dh = h - state.h_min;
    if (dh < -tolerance)
        dh += two_pi;
    put(state.L_bins, L, state.L_min, state.L_max, state.L_range, pixels);
    put(state.C_bins, C, state.C_min, state.C_max, state.C_range, pixels);
    put(state.h_bins, dh, 0.0f, state.h_range, state.h_range, pixels);
}

colour_coordinates base_colour_generator_base_colour_histogram_independent__end_calculating() {
    if (!state.calculating)
        error__report("base_colour_generator_base_colour_histogram_independent__end_calculating",
                      "Not calculating a base colour");
    state.calculating = false;
    // With nothing included every bin is empty, bin 0 is chosen and its mean is 0, giving (0, 0,
    // h_min).
    return {mean_of(fullest(state.L_bins)), mean_of(fullest(state.C_bins)),
            state.h_min + mean_of(fullest(state.h_bins))};
}
