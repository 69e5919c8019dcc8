#pragma once

// The base colour: a reflectance colour kept with up to two companion colours, its working
// coordinates under a chosen illuminant and observer, whether the output device can show it,
// its device RGB, a caption colour that reads on it and a few descriptive texts. Its file form
// is in toolbox/files/base_colour_file.h.

#include "toolbox/colour/colour.h"

#include <array>
#include <cstdint>
#include <string>

struct base_colour {
    colour reflectance; // kind 1, with its name
    std::uint32_t time = 0;
    colour second;
    std::uint32_t second_time = 0;
    colour third; // kind 0 when absent
    // Working data, derived from the reflectance (base_colour__set_all_working_data).
    colour working;
    bool in_gamut = false;
    std::array<std::uint16_t, 3> device_RGB{};
    std::array<float, 3> normalised_RGB{};
    std::array<std::uint16_t, 3> caption_RGB{};
    std::array<float, 3> normalised_caption_RGB{};
    // Descriptive texts kept in the file (empty: none).
    std::string text_A, text_C, text_D, text_E;
    std::string display_text;
};

// The library-wide kind the working colour is translated to (CIE LCh at start and after the
// reset, which the library's start and shutdown call).
void base_colour__set_working_colour_kind(std::int32_t kind);
std::int32_t base_colour__get_working_colour_kind();
void base_colour__start();
void base_colour__stop();

// A base colour whose reflectance is `c` translated to a reflectance under the pair (its name
// kept), with the given time or now. The working data are not computed.
base_colour base_colour__build(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                               std::uint32_t time);
base_colour base_colour__build_now(const colour& c, std::uint32_t illuminant,
                                   std::uint32_t observer);
base_colour base_colour__copy(const base_colour& source);

// Translates the reflectance to the working kind under the pair, asks the output device whether
// it is in gamut, takes its device RGB and the caption RGB (white on colours with R + G + B below
// 384, else black) with their forms / 255, and builds the display text. A reflectance of another
// kind raises "invalid colour specification".
void base_colour__set_all_working_data(base_colour& base, std::uint32_t illuminant,
                                       std::uint32_t observer, std::int32_t device_argument_1,
                                       std::int32_t device_argument_2);
// Only the working colour and the display text.
void base_colour__set_working_tri_stimulus_data(base_colour& base, std::uint32_t illuminant,
                                                std::uint32_t observer);

// The working coordinates as three label-value pairs, "GW " in front when out of gamut.
std::string base_colour__display_text(const colour& working, bool in_gamut);

// Frees everything the record holds. A record whose reflectance is not a reflectance is freed
// too, after a warning.
void base_colour__dispose_base_colour(base_colour& base);
