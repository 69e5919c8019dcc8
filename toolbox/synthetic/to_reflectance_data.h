#pragma once

// Conversion of a colour into "Reflectance Data": a reflectance colour keeps its curve, a colour
// given by coordinates or device values becomes a synthetic curve that reproduces it.

#include "toolbox/colour/colour.h"

#include <cstdint>

// By kind: a reflectance colour is copied; colour-space kinds (2 .. 8) go to
// to_reflectance_data_from_colour_space; "RGB device" to to_reflectance_data_from_device_tupple;
// "RGB norm" raises "normalised device spaces not sulpported", every other kind "invalid colour
// specification", both under "to_reflectance_data".
colour to_reflectance_data(const colour& c, std::uint32_t illuminant, std::uint32_t observer);

// A colour of kinds 2 .. 8 becomes a curve that reproduces it under its OWN illuminant and
// observer (the caller integrates it under whatever pair it wants). Other kinds raise "invalid
// colour specification" under the function's name.
colour to_reflectance_data_from_colour_space(const colour& c);

// An "RGB device" colour: the Framework's device translation gives its XYZ under the pair, and
// the curve reproduces that XYZ under the pair. Other kinds raise "invalid colour specification"
// under the function's name.
colour to_reflectance_data_from_device_tupple(const colour& c, std::uint32_t illuminant,
                                              std::uint32_t observer);
