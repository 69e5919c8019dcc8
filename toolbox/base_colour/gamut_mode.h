#pragma once

// Gamut adjustment modes: eight interchangeable ways of replacing a colour that a device cannot
// reproduce by one it can, registered under a code and a name. Each works against a gamut store
// (gamut_store.h): the store's in-gamut test decides whether a colour needs adjusting, and the
// hue slice nearest to the colour's hue supplies the boundary it is moved to.

#include "toolbox/base_colour/gamut_store.h"
#include "toolbox/colour/colour.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

enum gamut_mode_code : std::uint32_t {
    gamut_clip_primaries = 1,              // "Clip Primaries (Hue Shift Possible)": unchanged
    gamut_set_to_black = 2,                // (0, 0.001, h)
    gamut_adjust_chroma = 3,               // nearer chroma boundary at the (clamped) lightness
    gamut_adjust_lightness = 4,            // nearest lightness level that holds the chroma
    gamut_adjust_lightness_and_chroma = 5, // nearest boundary point in the L-C plane
    gamut_set_to_default_colour = 6,       // the library's default colour
    gamut_set_to_selected_colour = 7,      // the selected colour
    gamut_closest_dE = 8,                  // boundary point of the smallest colour difference
};

using gamut_apply_operation = colour_coordinates (*)(const colour_coordinates& LCh,
                                                     std::uint32_t illuminant,
                                                     std::uint32_t observer, gamut_store* store,
                                                     bool enable, std::uint32_t code);

struct gamut_mode_record {
    std::uint32_t code = 0;
    std::string name;
    void (*register_operation)() = nullptr;
    void (*release_operation)() = nullptr; // none of the library's modes has one
    gamut_apply_operation apply = nullptr;
};

// Answers the mode's record (which lives for the process).
using gamut_mode_installer = const gamut_mode_record* (*)();

struct gamut_mode_registry_entry {
    std::uint32_t code = 0;
    std::string name;
    gamut_mode_installer installer = nullptr;
};

// Puts the entry at the front of the registry.
void gamut_mode__register(std::uint32_t code, std::string_view name,
                          gamut_mode_installer installer);
// Library start: registers the eight modes in the order 5, 1, 2, 7, 6, 4, 3, 8 when they are not
// registered yet (the registry lives for the process, so a restart adds nothing).
void gamut_mode__start();
// Library shutdown: empties the registry and forgets the selected colour. Remembered records stay
// valid (every record lives for the process).
void gamut_mode__stop();

// The record of the first registered mode with the code, remembered per code after the first
// look-up; none for an unregistered code.
const gamut_mode_record* gamut_mode__lookup(std::uint32_t code);

// The colour adjusted into the store's gamut by the mode. Unchanged for an unregistered code, a
// false enable flag or no store; (0, 0, 0) when the slice for the colour's hue cannot be built.
colour_coordinates gamut_mode__apply(const colour_coordinates& LCh, std::uint32_t illuminant,
                                     std::uint32_t observer, gamut_store* store, bool enable,
                                     std::uint32_t code);

// The colour that "Set to Selected Colour" replaces with (undefined until set).
void gamut_mode__set_selected_colour(const colour& c);
const colour& gamut_mode__get_selected_colour();

const std::list<gamut_mode_registry_entry>& gamut_mode__registry();
std::uint32_t gamut_mode__registry_count();
