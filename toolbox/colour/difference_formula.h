#pragma once

// Colour-difference formulas on coordinate triples, the names of the difference methods, the
// words that describe a difference and the library-wide working settings (method, sort order,
// start hue).
//
// Every difference is batch minus standard. CIE LCh triples hold the hue in radians in
// (-pi, pi]. Arithmetic is single precision with powers, roots and trigonometry evaluated in
// double and rounded back.

#include "toolbox/colour/colour_coordinates.h"

#include <cstdint>
#include <string>

// The difference methods, by number.
enum colour_difference_method : std::uint32_t {
    difference_CIE_Lab = 0,     // Delta E CIE 1976 L*a*b*
    difference_CIE_Lab_hue = 1, // signed Delta H in L*a*b*
    difference_CIE_Luv = 2,     // Delta E CIE 1976 L*u*v*
    difference_CIE_Luv_hue = 3, // Delta H in L*u*v*
    difference_CMC_1_1 = 4,
    difference_CMC_2_1 = 5,
    difference_CMC_l_c = 6, // named only: the differences give 0, the components CMC 2:1
    difference_MS89 = 7,
};
inline constexpr std::uint32_t difference_method_count = 8;

// "Delta E (CIE Lab)" ... "MS89             "; "<Difference Unknown>" for other numbers.
const char* colour__difference_name(std::uint32_t method);
// "De CIE Lab" ... "MS89      "; " UnKnown  " for other numbers.
const char* colour__difference_short_name(std::uint32_t method);
// "CIE Lab" ... "MS89"; " UnKnown" for other numbers.
const char* colour__difference_equation_name(std::uint32_t method);

// ---- Working settings ---------------------------------------------------------------------------

// Method 7 while M&S 89 is disabled warns "MS89 not supported, using CIE-Lab" and sets 0.
void colour__set_working_colour_difference_method(std::uint32_t method);
std::uint32_t colour__get_working_colour_difference_method();

// The orders in which colours are sorted: which of L, C and h decides first, second and third.
enum colour_sort_order : std::uint32_t {
    sort_L_C_h = 0,
    sort_L_h_C = 1,
    sort_h_C_L = 2,
    sort_h_L_C = 3,
    sort_C_L_h = 4,
    sort_C_h_L = 5,
};
inline constexpr std::uint32_t sort_order_count = 6;
// "L C h", "L h C", "h C L", "h L C", "C L h", "C h L"; none for other numbers.
const char* colour__sort_order_name(std::uint32_t order);

void colour__set_working_sort_order(std::uint32_t order);
std::uint32_t colour__get_working_sort_order();
// The hue (radians) from which hues are counted when sorting; stored wrapped into (-pi, pi].
void colour__set_working_start_hue(float hue);
float colour__get_working_start_hue();

// Back to the start-up values: method 0, order 0, start hue 0.
void colour__reset_working_settings();
// The colour model's start and stop of the working settings (both reset them).
void colour_difference__start();
void colour_difference__stop();

// ---- Formulas on triples ------------------------------------------------------------------------

// Euclidean distance of two triples (Delta E of L*a*b* or of L*u*v*).
float colour__euclidean_difference(const colour_coordinates& standard,
                                   const colour_coordinates& batch);

// The signed CIE L*a*b* hue difference of two CIE LCh triples: |Delta H| from
// Delta E^2 - Delta L^2 - Delta C^2 (0 when that is not above the tolerance), its sign that of
// the hue change taken the short way round the circle.
float colour__hue_difference(const colour_coordinates& standard_LCh,
                             const colour_coordinates& batch_LCh);

// The unsigned hue difference in L*u*v*: (Delta E_uv^2 - Delta L^2 - Delta C_uv^2)^0.5, 0 when
// the square is not above the tolerance. C_uv = (u*^2 + v*^2)^0.5.
float colour__Luv_hue_difference(const colour_coordinates& standard_Luv,
                                 const colour_coordinates& batch_Luv);

// CMC (l:c) of 1984 (Clarke, McDonald and Rigg, J. Soc. Dyers Colourists 100, 128), with the
// weighted components Delta L / (l SL), Delta C / (c SC) and Delta H / SH.
struct CMC_difference {
    float E = 0.0f;
    float L = 0.0f;
    float C = 0.0f;
    float H = 0.0f;
};
CMC_difference colour__CMC_difference(const colour_coordinates& standard_LCh,
                                      const colour_coordinates& batch_LCh, float l, float c);

// The words for a difference: " Lighter"/" Darker", "More Chroma"/"Less Chroma" and the hue
// word of the standard's quadrant, joined by ", " and started by one space. After the lightness
// and chroma words the separator is always written, the hue word only when |Delta H| exceeds
// the tolerance; so identical colours give " ".
std::string colour__difference_descriptor(float dL, float dC, float dH, float standard_hue);

// The difference of two CIE LCh triples recorded under (illuminant, observer), by method: 0 and 2
// Delta E in L*a*b* and L*u*v*, 1 and 3 the hue differences, 4 and 5 CMC 1:1 and 2:1, 7 M&S 89
// (0 while it is disabled); 6 and every other number give 0.
float colour__difference_LCh(std::uint32_t method, const colour_coordinates& standard_LCh,
                             const colour_coordinates& batch_LCh, std::uint32_t illuminant,
                             std::uint32_t observer);
