/*
 * Keeps a process-wide registry of gamut-mapping modes, each known by a code, and pulls an LCh
 * colour that a gamut store's test rejects back onto the store's hue slice by the mode's rule.
 * gamut_mode__start registers eight built-in modes when the registry is empty, each with an
 * installer that hands out a record living for the process. gamut_mode__lookup calls an installer
 * on first use and remembers the record in a slot by code. gamut_mode__apply looks up the record
 * and, when enabled and given a store, runs the shared apply_rule, which counts, tests, builds the
 * slice lazily and calls the rule; the selected colour used by one mode is shared state that
 * gamut_mode__stop resets.
 */
#include "toolbox/base_colour/gamut_mode.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/tolerance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// registry_count, not the list's size, is what gamut_mode__start checks before registering.
struct mode_state {
    std::list<gamut_mode_registry_entry> registry;
    std::uint32_t registry_count = 0;
    // Slots 1 .. 8 by code; slot 4 is shared by code 4 and every unknown code, so a remembered
    // record is used only for its own code.
    std::array<const gamut_mode_record*, 9> remembered{};
    colour selected;
};

mode_state state;

// Codes 1, 2, 3 and 5 to 8 map to their own slot; 4, 0 and any code above 8 all map to slot 4. For
// example, code 12 lands in slot 4, so lookup must compare slot->code before reusing what is
// there.
std::size_t slot_of(std::uint32_t code) {
    return code >= 1 && code <= 8 && code != 4 ? code : 4;
}

// ---- Rules on a built slice -------------------------------------------------------------------
// Each rule sees a colour that the store's test rejected. A rule that finds it inside the slice
// anyway returns it unchanged; ties keep the earlier candidate.

using rule = colour_coordinates (*)(const gamut_hue_slice& slice, const colour_coordinates& LCh,
                                    std::uint32_t illuminant, std::uint32_t observer);

// The slice is still found and built by apply_rule before this rule is called, so a failed build
// yields zeros even for this mode.
colour_coordinates keep(const gamut_hue_slice&, const colour_coordinates& LCh, std::uint32_t,
                        std::uint32_t) {
    return LCh;
}

colour_coordinates set_to_black(const gamut_hue_slice& slice, const colour_coordinates& LCh,
                                std::uint32_t, std::uint32_t) {
    if (gamut_slice__inside(slice, LCh[0], LCh[1]))
        return LCh;
    // Lightness 0 and chroma 0.001, keeping the input hue.
    return {0.0f, 0.001f, LCh[2]};
}

colour_coordinates adjust_chroma(const gamut_hue_slice& slice, const colour_coordinates& LCh,
                                 std::uint32_t, std::uint32_t) {
    // L is clamped into the slice's lightness range first; if the clamped point is then inside, it
    // is returned with the clamped L.
    const float L = std::clamp(LCh[0], slice.L_min, slice.L_max);
    const float C = LCh[1];
    if (gamut_slice__inside(slice, L, C))
        return {L, C, LCh[2]};
    const std::uint32_t k = gamut_slice__level(slice, L);
    // Levels run 0 .. n (n + 1 ranges), so at the top level hi stays k and at level 0 lo stays 0.
    const std::uint32_t hi = k < slice.n ? k + 1 : k;
    const std::uint32_t lo = k > 0 ? k - 1 : 0;
    // Boundaries interpolated in L between the neighbouring levels.
    const float L_lo = gamut_slice__level_L(slice, lo), L_hi = gamut_slice__level_L(slice, hi);
    // Guards against equal level lightnesses; for example L_lo 40, L_hi 60 and L 45 give t = 0.25.
    const float t = std::fabs(L_hi - L_lo) > 0.0f ? (L - L_lo) / (L_hi - L_lo) : 0.0f;
    const gamut_chroma_range& a = slice.ranges[lo];
    const gamut_chroma_range& b = slice.ranges[hi];
    const float C_min = a.C_min + t * (b.C_min - a.C_min);
    const float C_max = a.C_max + t * (b.C_max - a.C_max);
    const float to_min = std::fabs(C_min - C), to_max = std::fabs(C_max - C);
    // The nearer boundary wins, and C_max wins a tie. For example, C_min 10, C_max 50 and C 60
    // give to_min 50 and to_max 10, so C_max.
    return {L, tolerance__greater(to_max, to_min) ? C_min : C_max, LCh[2]};
}

colour_coordinates adjust_lightness(const gamut_hue_slice& slice, const colour_coordinates& LCh,
                                    std::uint32_t, std::uint32_t) {
    const float L = LCh[0], C = LCh[1];
    if (gamut_slice__inside(slice, L, C))
        return LCh;
    // The nearest level whose chroma range holds C.
    bool found = false;
    float best_distance = 0.0f, best_L = 0.0f;
    for (std::uint32_t i = 0; i <= slice.n; ++i) {
        const gamut_chroma_range& range = slice.ranges[i];
        if (!(range.C_min - tolerance <= C && C <= range.C_max + tolerance))
            continue;
        const float L_i = gamut_slice__level_L(slice, i);
        const float distance = std::fabs(L - L_i);
        // tolerance__less is strict, so among equally near levels the lowest index is kept.
        if (!found || tolerance__less(distance, best_distance)) {
            found = true;
            best_distance = distance;
            best_L = L_i;
        }
    }
    if (found)
        return {best_L, C, LCh[2]};
    // No level holds C: the level with the nearest chroma boundary, at that boundary.
    float best_C = 0.0f;
    // best_distance is reused here; i == 0 always takes the first level, and best_C takes C_min
    // when the two boundary distances tie.
    for (std::uint32_t i = 0; i <= slice.n; ++i) {
        const gamut_chroma_range& range = slice.ranges[i];
        const float to_min = std::fabs(C - range.C_min), to_max = std::fabs(C - range.C_max);
        const float distance = std::min(to_min, to_max);
        if (i == 0 || tolerance__less(distance, best_distance)) {
            best_distance = distance;
            best_L = gamut_slice__level_L(slice, i);
            best_C = tolerance__greater(to_min, to_max) ? range.C_max : range.C_min;
        }
    }
    return {best_L, best_C, LCh[2]};
}

colour_coordinates adjust_lightness_and_chroma(const gamut_hue_slice& slice,
                                               const colour_coordinates& LCh, std::uint32_t,
                                               std::uint32_t) {
    const float L = LCh[0], C = LCh[1];
    if (gamut_slice__inside(slice, L, C))
        return LCh;
    float best_distance = 0.0f, best_L = 0.0f, best_C = 0.0f;
    bool first = true;
    for (std::uint32_t i = 0; i <= slice.n; ++i) {
        const float L_i = gamut_slice__level_L(slice, i);
        for (const float C_b : {slice.ranges[i].C_min, slice.ranges[i].C_max}) {
            // Squared Euclidean distance in the L, C plane over both boundaries of every level;
            // the square ranks candidates the same as the distance itself.
            const float distance = (C - C_b) * (C - C_b) + (L - L_i) * (L - L_i);
            if (first || tolerance__less(distance, best_distance)) {
                first = false;
                best_distance = distance;
                best_L = L_i;
                best_C = C_b;
            }
        }
    }
    return {best_L, best_C, LCh[2]};
}

colour_coordinates replacement_colour(const colour& replacement, std::uint32_t illuminant,
                                      std::uint32_t observer) {
    // The replacement is translated with both device arguments 0, so its hue need not equal the
    // input's.
    return translate__colour_specification(replacement, colour_CIE_LCh, illuminant, observer, 0, 0)
        .coordinates;
}

colour_coordinates set_to_default_colour(const gamut_hue_slice& slice,
                                         const colour_coordinates& LCh, std::uint32_t illuminant,
                                         std::uint32_t observer) {
    if (gamut_slice__inside(slice, LCh[0], LCh[1]))
        return LCh;
    return replacement_colour(colour__default_colour(), illuminant, observer);
}

colour_coordinates set_to_selected_colour(const gamut_hue_slice& slice,
                                          const colour_coordinates& LCh, std::uint32_t illuminant,
                                          std::uint32_t observer) {
    if (gamut_slice__inside(slice, LCh[0], LCh[1]))
        return LCh;
    return replacement_colour(state.selected, illuminant, observer);
}

colour_coordinates closest_dE(const gamut_hue_slice& slice, const colour_coordinates& LCh,
                              std::uint32_t illuminant, std::uint32_t observer) {
    if (gamut_slice__inside(slice, LCh[0], LCh[1]))
        return LCh;
    // The hue differences are no distance to minimise: their Delta E forms stand in.
    std::uint32_t method = colour__get_working_colour_difference_method();
    if (method == difference_CIE_Lab_hue)
        method = difference_CIE_Lab;
    else if (method == difference_CIE_Luv_hue)
        method = difference_CIE_Luv;
    float best_difference = 0.0f;
    colour_coordinates best = LCh;
    bool first = true;
    // Same candidates as adjust_lightness_and_chroma, but ranked by the colour difference, not the
    // plane distance.
    for (std::uint32_t i = 0; i <= slice.n; ++i) {
        const float L_i = gamut_slice__level_L(slice, i);
        for (const float C_b : {slice.ranges[i].C_min, slice.ranges[i].C_max}) {
            const colour_coordinates candidate{L_i, C_b, LCh[2]};
            const float difference =
                colour__difference_LCh(method, LCh, candidate, illuminant, observer);
            if (first || tolerance__less(difference, best_difference)) {
                first = false;
                best_difference = difference;
                best = candidate;
            }
        }
    }
    return best;
}

// The common part of every mode's apply operation: count, test, and only for a colour outside
// find (building when needed) the slice and run the mode's rule on it.
colour_coordinates apply_rule(rule mode_rule, const colour_coordinates& LCh,
                              std::uint32_t illuminant, std::uint32_t observer,
                              gamut_store* store) {
    // tests counts every call, while adjustments counts only rejected colours.
    ++store->tests;
    if (store->test(LCh, illuminant, observer))
        return LCh;
    ++store->adjustments;
    gamut& g = gamut_store__gamut(*store, illuminant, observer);
    gamut_hue_slice& slice = g.slices[gamut_store__slice_index(g, LCh[2])];
    if (!slice.built && !gamut_slice__build(slice, store->test))
        return {0.0f, 0.0f, 0.0f};
    return mode_rule(slice, LCh, illuminant, observer);
}

// Ignores the enable flag and the code; it only matches the record's apply signature.
template <rule mode_rule>
colour_coordinates apply(const colour_coordinates& LCh, std::uint32_t illuminant,
                         std::uint32_t observer, gamut_store* store, bool, std::uint32_t) {
    return apply_rule(mode_rule, LCh, illuminant, observer, store);
}

struct mode_definition {
    std::uint32_t code;
    const char* name;
    rule mode_rule;
};

// Indexed by code - 1.
constexpr std::array<mode_definition, 8> modes{{
    {gamut_clip_primaries, "Clip Primaries (Hue Shift Possible)", keep},
    {gamut_set_to_black, "Set to Black", set_to_black},
    {gamut_adjust_chroma, "Adjust Chroma", adjust_chroma},
    {gamut_adjust_lightness, "Adjust Lightness", adjust_lightness},
    {gamut_adjust_lightness_and_chroma, "Adjust Lightness and Chroma", adjust_lightness_and_chroma},
    {gamut_set_to_default_colour, "Set to Default Colour", set_to_default_colour},
    {gamut_set_to_selected_colour, "Set to Selected Colour", set_to_selected_colour},
    {gamut_closest_dE, "Closest dE (Preserving Hue)", closest_dE},
}};

// Each mode's register operation and installer, whose record lives for the process.
template <std::uint32_t code> const gamut_mode_record* install_mode();

// code must be 1 .. 8, since it indexes modes[code - 1].
template <std::uint32_t code> void register_mode() {
    gamut_mode__register(code, modes[code - 1].name, install_mode<code>);
}

template <std::uint32_t code> const gamut_mode_record* install_mode() {
    // Built on the first call only; its register operation points back to register_mode for the
    // same code.
    static const gamut_mode_record record{code, modes[code - 1].name, register_mode<code>, nullptr,
                                          apply<modes[code - 1].mode_rule>};
    return &record;
}

} // namespace

void gamut_mode__register(std::uint32_t code, std::string_view name,
                          gamut_mode_installer installer) {
    // push_front puts the newest registration first, and duplicate codes are not rejected, so
    // lookup's front-to-back scan finds the latest registration for a code unless a record is
    // already remembered.
    state.registry.push_front(gamut_mode_registry_entry{code, std::string(name), installer});
    ++state.registry_count;
}

void gamut_mode__start() {
    if (state.registry_count != 0)
        return;
    // With push_front the finished registry lists closest dE first and Adjust Lightness and Chroma
    // last.
    register_mode<gamut_adjust_lightness_and_chroma>();
    register_mode<gamut_clip_primaries>();
    register_mode<gamut_set_to_black>();
    register_mode<gamut_set_to_selected_colour>();
    register_mode<gamut_set_to_default_colour>();
    register_mode<gamut_adjust_lightness>();
    register_mode<gamut_adjust_chroma>();
    register_mode<gamut_closest_dE>();
}

void gamut_mode__stop() {
    // The remembered slots are not cleared; their records are statics, so lookup still answers
    // them after stop.
    state.registry.clear();
    state.registry_count = 0;
    state.selected = colour{};
}

const gamut_mode_record* gamut_mode__lookup(std::uint32_t code) {
    // A reference to the slot, so a newly installed record is stored into it.
    const gamut_mode_record*& slot = state.remembered[slot_of(code)];
    if (slot != nullptr && slot->code == code)
        return slot;
    for (const gamut_mode_registry_entry& entry : state.registry)
        if (entry.code == code && entry.installer != nullptr) {
            // Replaces whatever record the shared slot held, so alternating codes that share slot
            // 4 re-run the installer each time.
            slot = entry.installer();
            return slot;
        }
    return nullptr;
}

colour_coordinates gamut_mode__apply(const colour_coordinates& LCh, std::uint32_t illuminant,
                                     std::uint32_t observer, gamut_store* store, bool enable,
                                     std::uint32_t code) {
    const gamut_mode_record* record = gamut_mode__lookup(code);
    // The input comes back unchanged for an unknown code, a record without apply, a disabled call
    // or a null store.
    if (record == nullptr || record->apply == nullptr || !enable || store == nullptr)
        return LCh;
    return record->apply(LCh, illuminant, observer, store, enable, code);
}

void gamut_mode__set_selected_colour(const colour& c) {
    // Stored as a copy, so later changes to the caller's colour do not affect the Set to Selected
    // Colour mode.
    state.selected = colour__copy(c);
}

const colour& gamut_mode__get_selected_colour() {
    return state.selected;
}

const std::list<gamut_mode_registry_entry>& gamut_mode__registry() {
    return state.registry;
}

std::uint32_t gamut_mode__registry_count() {
    return state.registry_count;
}
