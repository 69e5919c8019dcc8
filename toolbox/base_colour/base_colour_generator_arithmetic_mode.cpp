/*
 * Finds the colour with the most pixels, counting pixels over runs of consecutive includes that
 * are equal within tolerance. A colour is merged only with the run just before it, so one colour
 * split into separate runs competes as separate candidates. Begin marks a band from 20% to 80% of
 * the lightness range, and judge_current_run weighs each finished run against the best so far,
 * preferring colours inside that band. End judges the last open run and returns the best, still
 * (0, 0, 0) when nothing was included.
 */
#include "toolbox/base_colour/base_colour_generator_arithmetic_mode.h"

#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

namespace {

// current and current_count are the run still open, best and best_count the winner so far, and
// first_pending stays true until the first include.
struct mode_state {
    bool calculating = false;
    float lower = 0.0f;
    float upper = 0.0f;
    colour_coordinates best{};
    colour_coordinates current{};
    std::uint64_t best_count = 0;
    std::uint64_t current_count = 0;
    bool in_range_best_found = false;
    bool first_pending = true;
};

mode_state state;

void clear_flag() {
    state.calculating = false;
}

bool same_colour(const colour_coordinates& a, const colour_coordinates& b) {
    return tolerance__equal(a[0], b[0]) && tolerance__equal(a[1], b[1]) &&
           tolerance__equal(a[2], b[2]);
}

// Judges the finished run of the current colour. A colour in the middle of the lightness range
// beats any colour outside it; among colours of the same standing the larger count wins, equal
// counts favouring the later colour.
void judge_current_run() {
    const bool in_range = state.current[0] - state.lower >= -tolerance &&
                          state.upper - state.current[0] >= -tolerance;
    bool replace = false;
    // Example: a best outside the band with 100 pixels loses to an in-band run of 5; after that no
    // out-of-band run can win.
    if (in_range)
        replace = !state.in_range_best_found || state.current_count >= state.best_count;
    else
        replace = !state.in_range_best_found && state.current_count >= state.best_count;
    if (!replace)
        return;
    if (in_range)
        state.in_range_best_found = true;
    state.best = state.current;
    state.best_count = state.current_count;
}

} // namespace

void base_colour_generator_arithmetic_mode__install() {
    base_colour_generator__install_method(base_colour_arithmetic_mode, "arithmetic_mode",
                                          clear_flag, clear_flag,
                                          base_colour_generator_arithmetic_mode__begin_calculating,
                                          base_colour_generator_arithmetic_mode__begin_calculating,
                                          base_colour_generator_arithmetic_mode__include_colour,
                                          base_colour_generator_arithmetic_mode__end_calculating);
}

void base_colour_generator_arithmetic_mode__begin_calculating() {
    base_colour_generator_arithmetic_mode__begin_calculating(
        base_colour_default_L_min, base_colour_default_L_max, base_colour_default_C_min,
        base_colour_default_C_max, base_colour_default_h_min, base_colour_default_h_max);
}

void base_colour_generator_arithmetic_mode__begin_calculating(float L_min, float L_max, float,
                                                              float, float, float) {
    if (state.calculating)
        error__report("base_colour_generator_arithmetic_mode__begin_calculating",
                      "Already calculating a base colour");
    // A range within tolerance of zero collapses the band to L_min alone; the default 0 to 110
    // gives a band of 22 to 88.
    const float range = L_max - L_min > tolerance ? L_max - L_min : 0.0f;
    state = mode_state{};
    state.calculating = true;
    state.lower = L_min + range * 20.0f / 100.0f;
    state.upper = L_min + range * 80.0f / 100.0f;
}

void base_colour_generator_arithmetic_mode__include_colour(float L, float C, float h,
                                                           std::uint32_t pixels) {
    if (!state.calculating)
        error__report("base_colour_generator_arithmetic_mode__include_colour",
                      "Not calculating a base colour");
    const colour_coordinates c{L, C, h};
    // The first colour seeds the open run so that it matches itself below instead of closing an
    // empty run.
    if (state.first_pending) {
        state.first_pending = false;
        state.current = c;
    }
    if (same_colour(c, state.current)) {
        state.current_count += pixels;
        return;
    }
    judge_current_run();
    state.current = c;
    state.current_count = pixels;
}

colour_coordinates base_colour_generator_arithmetic_mode__end_calculating() {
    if (!state.calculating)
        error__report("base_colour_generator_arithmetic_mode__end_calculating",
                      "Not calculating a base colour");
    state.calculating = false;
    // With nothing included there is no run to judge, and best keeps the zeros from begin's reset.
    if (!state.first_pending)
        judge_current_run();
    return state.best;
}
