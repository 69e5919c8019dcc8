/*
 * Averages the included colours, each weighted by its pixel count, as offsets from a reference
 * corner (L_min, C_min, h_min) of the calculation's range. Begin resets the single file-level
 * state and fixes that corner. Each include adds its weighted offsets and its pixels to the
 * running sums. End divides the sums by the pixel total and adds the corner back. Hue offsets
 * below the corner are moved one turn up, so hues are averaged going round from h_min rather than
 * across the ±pi seam.
 */
#include "toolbox/base_colour/base_colour_generator_arithmetic_mean.h"

#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

#include <numbers>

namespace {

// Sums are kept in double and the pixel total in 64 bits, so many 32-bit counts add up without
// overflow.
struct mean_state {
    bool calculating = false;
    colour_coordinates reference{};
    double sum_L = 0.0;
    double sum_C = 0.0;
    double sum_h = 0.0;
    std::uint64_t total = 0;
};

mean_state state;

void clear_flag() {
    state.calculating = false;
}

} // namespace

void base_colour_generator_arithmetic_mean__install() {
    base_colour_generator__install_method(base_colour_arithmetic_mean, "arithmetic_mean",
                                          clear_flag, clear_flag,
                                          base_colour_generator_arithmetic_mean__begin_calculating,
                                          base_colour_generator_arithmetic_mean__begin_calculating,
                                          base_colour_generator_arithmetic_mean__include_colour,
                                          base_colour_generator_arithmetic_mean__end_calculating);
}

void base_colour_generator_arithmetic_mean__begin_calculating() {
    base_colour_generator_arithmetic_mean__begin_calculating(
        base_colour_default_L_min, base_colour_default_L_max, base_colour_default_C_min,
        base_colour_default_C_max, base_colour_default_h_min, base_colour_default_h_max);
}

// Only the three minimum ends of the range are read; the maxima are ignored.
void base_colour_generator_arithmetic_mean__begin_calculating(float L_min, float, float C_min,
                                                              float, float h_min, float) {
    if (state.calculating)
        error__report("base_colour_generator_arithmetic_mean__begin_calculating",
                      "Already calculating a base colour");
    // The whole state is replaced, so no sum or total from an earlier calculation carries over.
    state = mean_state{};
    state.calculating = true;
    state.reference = {L_min, C_min, h_min};
}

void base_colour_generator_arithmetic_mean__include_colour(float L, float C, float h,
                                                           std::uint32_t pixels) {
    if (!state.calculating)
        error__report("base_colour_generator_arithmetic_mean__include_colour",
                      "Not calculating a base colour");
    const float dL = L - state.reference[0];
    const float dC = C - state.reference[1];
    // Example: with the corner's hue at 3.0 and h = -3.0, dh is -6.0, which becomes about 0.283
    // once the turn is added.
    float dh = h - state.reference[2];
    // Hues below the first hue of the range belong one turn further round.
    if (dh < -tolerance)
        dh += 2.0f * std::numbers::pi_v<float>;
    state.total += pixels;
    const float w = static_cast<float>(pixels);
    state.sum_L += static_cast<double>(w * dL);
    state.sum_C += static_cast<double>(w * dC);
    state.sum_h += static_cast<double>(w * dh);
}

colour_coordinates base_colour_generator_arithmetic_mean__end_calculating() {
    if (!state.calculating)
        error__report("base_colour_generator_arithmetic_mean__end_calculating",
                      "Not calculating a base colour");
    state.calculating = false;
    // Nothing included has no mean: the result is (0, 0, 0), as for the other methods.
    if (state.total == 0)
        return {0.0f, 0.0f, 0.0f};
    // Example: with the corner's L at 0, L 40 for 3 pixels and L 60 for 1 pixel give sum_L 180
    // over 4 pixels, so L is 45.
    const double total = static_cast<double>(state.total);
    return {static_cast<float>(state.sum_L / total) + state.reference[0],
            static_cast<float>(state.sum_C / total) + state.reference[1],
            static_cast<float>(state.sum_h / total) + state.reference[2]};
}
