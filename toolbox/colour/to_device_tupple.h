#pragma once

// Conversion of a whole colour record into "RGB device" (12), the only device kind the
// Framework's device translation produces. The two device arguments (the chromatic-adaptation
// switch and the gamut-mode code) are passed to that translation unchanged; the monitor or, while
// the printer flag is set, the printer answers.

#include "toolbox/colour/colour.h"

#include <cstdint>

// A reflectance colour is integrated under the given pair and translated under it; a
// colour-space colour is taken to XYZ and translated under its OWN pair; an "RGB device" colour
// is copied. "RGB norm" raises "normalised device spaces not supported", other kinds and other
// targets "invalid colour specification".
colour to_device_tupple(const colour& c, std::int32_t target, std::uint32_t illuminant,
                        std::uint32_t observer, std::int32_t device_argument_1,
                        std::int32_t device_argument_2);

// Each raises "invalid colour specification" under its own name when the target is not 12.
colour to_device_tupple__from_reflectance_data(const colour& c, std::int32_t target,
                                               std::uint32_t illuminant, std::uint32_t observer,
                                               std::int32_t device_argument_1,
                                               std::int32_t device_argument_2);
colour to_device_tupple__from_colour_space(const colour& c, std::int32_t target,
                                           std::int32_t device_argument_1,
                                           std::int32_t device_argument_2);
colour to_device_tupple__from_CIE_XYZ(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2);
colour to_device_tupple__from_CIE_lxyz(const colour& c, std::int32_t target,
                                       std::int32_t device_argument_1,
                                       std::int32_t device_argument_2);
colour to_device_tupple__from_CIE_xyY(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2);
colour to_device_tupple__from_CIE_Lab(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2);
colour to_device_tupple__from_CIE_Luv(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2);
colour to_device_tupple__from_CIE_LCh(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2);
colour to_device_tupple__from_Hunter_Lab(const colour& c, std::int32_t target,
                                         std::int32_t device_argument_1,
                                         std::int32_t device_argument_2);
