/*
 * Keeps the single included colour of greatest chroma, ignoring pixel counts and the range. Begin
 * clears the best to (0, 0, 0), each include replaces it only when its chroma is greater beyond
 * tolerance, and end returns it. Ties therefore keep the earliest colour, and a calculation whose
 * chromas never rise above 0 returns (0, 0, 0).
 */
#include "toolbox/base_colour/base_colour_generator_highest_chroma.h"

#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

namespace {

struct chroma_state {
    bool calculating = false;
    colour_coordinates best{};
};

chroma_state state;

void clear_flag() {
    state.calculating = false;
}

} // namespace

// clear_flag serves as both on-install and on-uninstall, so the method's own flag is down whenever
// it is switched in or out.
void base_colour_generator_highest_chroma__install() {
    base_colour_generator__install_method(base_colour_highest_chroma, "highest_chroma", clear_flag,
                                          clear_flag,
                                          base_colour_generator_highest_chroma__begin_calculating,
                                          base_colour_generator_highest_chroma__begin_calculating,
                                          base_colour_generator_highest_chroma__include_colour,
                                          base_colour_generator_highest_chroma__end_calculating);
}

void base_colour_generator_highest_chroma__begin_calculating() {
    base_colour_generator_highest_chroma__begin_calculating(
        base_colour_default_L_min, base_colour_default_L_max, base_colour_default_C_min,
        base_colour_default_C_max, base_colour_default_h_min, base_colour_default_h_max);
}

void base_colour_generator_highest_chroma__begin_calculating(float, float, float, float, float,
                                                             float) {
    if (state.calculating)
        error__report("base_colour_generator_highest_chroma__begin_calculating",
                      "Already calculating a base colour");
    state.calculating = true;
    state.best = {0.0f, 0.0f, 0.0f};
}

void base_colour_generator_highest_chroma__include_colour(float L, float C, float h,
                                                          std::uint32_t) {
    if (!state.calculating)
        error__report("base_colour_generator_highest_chroma__include_colour",
                      "Not calculating a base colour");
    // Example: with a best of chroma 30, a later colour of chroma 30 leaves the first in place,
    // and one of 40 takes over with its own L and h.
    if (tolerance__greater(C, state.best[1]))
        state.best = {L, C, h};
}

colour_coordinates base_colour_generator_highest_chroma__end_calculating() {
    if (!state.calculating)
        error__report("base_colour_generator_highest_chroma__end_calculating",
                      "Not calculating a base colour");
    state.calculating = false;
    return state.best;
}
