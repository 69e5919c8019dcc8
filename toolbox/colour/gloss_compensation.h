#pragma once

// Gloss compensation. A colour measured with the specular component included ("SCI") looks
// darker on a glossy surface than its reflectance says; before it is shown, its reflectance curve
// is lowered by an offset that depends on the gloss reading, taken from one table per gloss
// geometry.
//
// The tables are read at the colour-model start from every "*.gloss_compensation" file of the
// gloss resource location: an integer (the gloss geometry), then pairs of reals (gloss value,
// reflectance offset in percent) up to the end of the file; an incomplete last pair is dropped.

#include "toolbox/colour/colour.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

struct gloss_compensation_table {
    std::int32_t geometry = 0;
    // (gloss value, offset), gloss values expected to rise.
    std::vector<std::pair<float, float>> pairs;
};

// One table file; std::nullopt when it cannot be opened or holds no geometry number.
std::optional<gloss_compensation_table> gloss_compensation__read_table(std::string_view path);

// Replaces the table list by the tables of every "*.gloss_compensation" file in the directory
// (none when it is missing); answers how many were read.
std::size_t gloss_compensation__load(std::string_view directory);

// Start of the colour model: loads the tables of the gloss resource location and clears the
// enable flag. Stop empties the list.
void gloss_compensation__start();
void gloss_compensation__stop();

const std::vector<gloss_compensation_table>& gloss_compensation__tables();

// The offset at gloss value g: linear interpolation between the pairs around g, linear
// extrapolation through the first two or last two pairs outside them; a g within the tolerance
// of a pair's gloss value gives that pair's offset; no pairs give 0, one pair its offset.
float gloss_compensation__interpolate(const gloss_compensation_table& table, float g);

// The offset for a gloss geometry (compared as unsigned 16-bit numbers) from the first table of
// that geometry; 0 without one.
float colour__gloss_offset(std::int32_t geometry, float gloss);

// The library-wide enable flag used by the entry point without an enable argument.
void colour__set_gloss_compensation(bool enabled);
bool colour__get_gloss_compensation();

// A colour with gloss, measured ("SCI" geometry) and with compensation enabled becomes a
// reflectance colour under the pair, lowered by the offset of its gloss, and loses its gloss. Any
// other colour is returned as a copy.
colour colour__compensate_gloss(const colour& c, bool enable, std::uint32_t illuminant,
                                std::uint32_t observer, std::int32_t device_argument_1,
                                std::int32_t device_argument_2);
// The same with the library-wide flag.
colour colour__compensate_gloss(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                                std::int32_t device_argument_1, std::int32_t device_argument_2);
