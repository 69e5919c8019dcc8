#pragma once

// Conversion of a whole colour record into a colour-space kind: "CIE XYZ" (2), "CIE xyz" (3),
// "CIE xyY" (4), "CIE Lab" (5), "CIE Luv" (6), "CIE LCh" (7) or "Hunter Lab" (8). Each function
// returns a new colour of the target kind carrying only the converted coordinates and its
// illuminant and observer.
//
// A reflectance colour is integrated under the given pair, and an "RGB device" colour read back
// through the Framework's device translation under the given pair; the result carries that pair.
// A colour-space colour is converted under its OWN pair, which the result keeps: changing the
// pair of a colour needs a reflectance curve and is the colour translation's work. Between
// colour spaces the route is through XYZ, except Lab <-> LCh and xyY -> xyz, which are direct;
// the same kind is copied unchanged.

#include "toolbox/colour/colour.h"

#include <cstdint>

// Raises "normalised device spaces not supported" for "RGB norm" and "invalid colour
// specification" for every kind without a route (0, 10, 11, 13, 14 and unknown numbers).
colour to_colour_space(const colour& c, std::int32_t target, std::uint32_t illuminant,
                       std::uint32_t observer);

// Each raises "invalid colour specification" under its own name for a target outside 2 .. 8.
colour to_colour_space__from_reflectance_data(const colour& c, std::int32_t target,
                                              std::uint32_t illuminant, std::uint32_t observer);
colour to_colour_space__from_colour_space(const colour& c, std::int32_t target);
colour to_colour_space__from_CIE_XYZ(const colour& c, std::int32_t target);
colour to_colour_space__from_CIE_lxyz(const colour& c, std::int32_t target);
colour to_colour_space__from_CIE_xyY(const colour& c, std::int32_t target);
colour to_colour_space__from_CIE_Lab(const colour& c, std::int32_t target);
colour to_colour_space__from_CIE_Luv(const colour& c, std::int32_t target);
colour to_colour_space__from_CIE_LCh(const colour& c, std::int32_t target);
colour to_colour_space__from_Hunter_Lab(const colour& c, std::int32_t target);
// Accepts only "RGB device" colours.
colour to_colour_space__from_device_tupple(const colour& c, std::int32_t target,
                                           std::uint32_t illuminant, std::uint32_t observer);
colour to_colour_space__from_RGB_device(const colour& c, std::int32_t target,
                                        std::uint32_t illuminant, std::uint32_t observer);

// The coordinates of a colour-space colour (kinds 2 .. 8) as XYZ under its own pair: xyz is
// taken at Y = 55, LCh by way of Lab. Other kinds raise "invalid colour specification" under
// `function`.
colour_coordinates to_colour_space__XYZ_of(const colour& c, const char* function);
