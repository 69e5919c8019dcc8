#pragma once

// Translation of a colour of any kind into a colour of another kind under a requested illuminant
// and observer: the single entry through which the library changes colour kinds.

#include "toolbox/colour/colour.h"

#include <cstdint>

// A new colour of the target kind. A colour-space colour recorded under the requested pair is
// converted directly; under another pair it first becomes a synthetic reflectance curve that
// reproduces it under its own pair, and that curve is integrated under the requested one.
// Reflectance and device colours are used as they are. The result carries the source's gloss and
// details but no name. The device arguments go unchanged to the device translation ("RGB
// device"). Normalised kinds (source or target) raise "normalised coordinates not supported";
// other kinds without a route raise "invalid colour specification", both under
// "translate__colour_specification" (or the dispatcher that found the fault).
colour translate__colour_specification(const colour& c, std::int32_t target,
                                       std::uint32_t illuminant, std::uint32_t observer,
                                       std::int32_t device_argument_1,
                                       std::int32_t device_argument_2);

// Coordinates of a colour-space kind to XYZ under the pair: XYZ copied, xyY, Lab, Luv, LCh and
// Hunter Lab inverted. Any other kind (xyz among them, whose luminance is lost) warns "no
// translation to XYZ" and answers zeros.
colour_coordinates translate__any_to_XYZ(const colour_coordinates& coordinates, std::int32_t kind,
                                         std::uint32_t illuminant, std::uint32_t observer);

// XYZ to the coordinates of a colour-space kind (2 .. 8) under the pair; any other kind warns "no
// translation from XYZ" and answers zeros.
colour_coordinates translate__XYZ_to_any(const colour_coordinates& XYZ, std::int32_t kind,
                                         std::uint32_t illuminant, std::uint32_t observer);
