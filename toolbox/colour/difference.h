#pragma once

// Colour differences between a standard and a batch colour of any kind the colour translation
// handles: both are first translated under the same illuminant and observer. Every difference is
// batch minus standard. The formulas themselves, the method names and the working settings are
// in difference_formula.h.

#include "toolbox/colour/colour.h"
#include "toolbox/colour/difference_formula.h"

#include <cstdint>
#include <string>

// The difference by method: 0 and 2 Delta E CIE Lab and CIE Luv, 1 the signed CIE Lab hue
// difference, 3 the CIE Luv hue difference, 4 and 5 CMC 1:1 and 2:1, 7 M&S 89 (0 while it is
// disabled); 6 and every other number give 0. Translation failures are raised.
float colour__difference(std::uint32_t method, const colour& standard, const colour& batch,
                         std::uint32_t illuminant, std::uint32_t observer,
                         std::int32_t device_argument_1, std::int32_t device_argument_2);

// The difference and its components.
//   methods 0, 1: Delta E (0) or the signed hue difference (1) as E; L, C and H from CIE LCh, a
//                 and b from CIE Lab; no descriptor.
//   methods 2, 3: Delta E (2) or the hue difference (3) in CIE Luv as E; L from CIE LCh; C (the
//                 L*u*v* chroma) and H in CIE Luv; a and b are Delta u* and Delta v*; no
//                 descriptor.
//   methods 4, 5, 6: CMC with l = 1 (4) or l = 2 (5, 6), c = 1; L, C and H weighted; a and b
//                 from CIE Lab; the descriptor built from the weighted L, C, H.
//   method 7: M&S 89 (zero while it is disabled).
struct colour_difference_components {
    float E = 0.0f;
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float C = 0.0f;
    float H = 0.0f;
    std::string descriptor;
};
colour_difference_components
colour__difference_components(std::uint32_t method, const colour& standard, const colour& batch,
                              std::uint32_t illuminant, std::uint32_t observer,
                              std::int32_t device_argument_1, std::int32_t device_argument_2);

// The CIE Lab Delta E of two colour-space colours (kinds 2 .. 8) seen under the pair; other kinds
// warn "Colours given are not CIE Co-ordinates" and answer -1.
float colour__get_colour_constancy_index(const colour& colour_1, const colour& colour_2,
                                         std::uint32_t illuminant, std::uint32_t observer,
                                         std::int32_t device_argument_1,
                                         std::int32_t device_argument_2);

// Orders A against B by CIE LCh under the pair: -1 when A comes first, 1 when B does, 0 when
// equal within the tolerances. Hues are counted from the working start hue. The sort order picks
// which coordinate decides first; an order outside 0 .. 5 is taken as 0 ("L C h").
int colour__compare_LCh(const colour& a, const colour& b, std::uint32_t order, float tolerance_L,
                        float tolerance_C, float tolerance_h, std::uint32_t illuminant,
                        std::uint32_t observer, std::int32_t device_argument_1,
                        std::int32_t device_argument_2);
// With zero tolerances, in the given order or in the working sort order.
int colour__compare_LCh(const colour& a, const colour& b, std::uint32_t order,
                        std::uint32_t illuminant, std::uint32_t observer,
                        std::int32_t device_argument_1, std::int32_t device_argument_2);
int colour__compare_LCh_working(const colour& a, const colour& b, std::uint32_t illuminant,
                                std::uint32_t observer, std::int32_t device_argument_1,
                                std::int32_t device_argument_2);
