#pragma once

// Settings of the M&S 89 colour-difference method (difference method 7): whether it is enabled,
// its three illuminants (41 TL84, 42 D65, 43 A) with four tolerances each, the default M&S
// illuminant and the display name; the tolerance file "ms89_tolerences"; and the Adams-Nickerson
// (ANLAB40) coordinates on which the method works.
//
// The method's final weighting (its empirical lightness, chroma and hue terms) is taken from the
// published M&S 89 formula, which this library does not hold. M&S 89 therefore stays disabled
// after start: every M&S 89 difference is zero and selecting method 7 falls back to CIE Lab.

#include "toolbox/colour/colour_coordinates.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint32_t ms89_magic = 561076;
inline constexpr std::uint32_t ms89_version = 6;

// The tolerances of one M&S illuminant.
struct ms89_tolerances {
    float DE = 0.0f;
    float DH = 0.0f;
    float DC = 0.0f;
    float DL = 0.0f;
};

// What the tolerance file holds. Fields absent from older versions keep the defaults.
struct ms89_file_settings {
    std::array<float, 3> DE{1.2f, 1.5f, 1.5f}; // for 41, 42, 43
    std::string display_name = "M&S89";
    std::uint32_t default_illuminant = 41;
    std::uint8_t option = 0;
};

// Start of the colour model: resets the settings, enables M&S 89 only when the method can be
// computed and the Framework knows 41, 42 and 43, and reads the tolerance file (location 34, else
// 15). A file that is missing, has another magic or cannot be read leaves the defaults: "M&S89",
// DE 1.2, 1.5 and 1.5.
void ms89__start();
void ms89__stop();

bool ms89__is_enabled();

// Reads a tolerance file into `settings`; false, with `settings` untouched, when the file is
// missing, has another magic or ends early (the read error is reported naming the file).
bool ms89__read_tolerance_file(std::string_view path, ms89_file_settings& settings);
// Writes the file as version 6 (the tolerances of the first illuminant, the four words 1, 0, 0,
// 0, the option byte, the three DE tolerances, the name and the default illuminant).
bool ms89__write_tolerance_file(std::string_view path, const ms89_file_settings& settings);

// The index 0..2 of an M&S illuminant; another code warns "non MS illuminant" under
// "ms89__get_order_from_illuminant" and answers 0.
std::uint32_t ms89__get_order_from_illuminant(std::uint32_t illuminant);

// Sets DE = t, DH = 0.5 t, DC = DL = 0.6666667 t for the illuminant (a non-M&S code: the first).
void ms89__set_tolerance(std::uint32_t illuminant, float DE);
ms89_tolerances ms89__get_tolerances(std::uint32_t illuminant);

std::uint32_t ms89__get_default_illuminant();
const std::string& ms89__get_display_name();
std::uint8_t ms89__get_option();

// The M&S illuminant used for a request: the given one when it is 41, 42 or 43, else the default.
std::uint32_t ms89__illuminant_for(std::uint32_t illuminant);

// Munsell value V of a luminance factor Y (percent), from the Newhall-Nickerson-Judd (1943)
// polynomial Y = 1.2219 V - 0.23111 V^2 + 0.23951 V^3 - 0.021009 V^4 + 0.0008404 V^5 solved by
// Newton's method from sqrt(Y); stops when a step is below 0.0001 (that step not applied).
// Y <= 0 gives 0.
double ms89__munsell_value(double Y);

// Adams-Nickerson ANLAB40 coordinates of XYZ relative to a white: L = 9.2 V_Y,
// a = 40 (V_X - V_Y) (at least 0.0001 in absolute value), b = 16 (V_Y - V_Z), C = (a^2 + b^2)^0.5
// and h in degrees, [0, 360).
struct ANLAB40_coordinates {
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float C = 0.0f;
    float h = 0.0f;
};
ANLAB40_coordinates ms89__ANLAB40(const colour_coordinates& XYZ, const colour_coordinates& white);

// The M&S 89 difference components.
struct ms89_difference {
    float E = 0.0f;
    float L = 0.0f;
    float C = 0.0f;
    float H = 0.0f;
};
// The difference of two XYZ colours under the M&S illuminant chosen for `illuminant`: all zero
// while M&S 89 is disabled, which it always is until the weighting is supplied.
ms89_difference ms89__difference(const colour_coordinates& standard_XYZ,
                                 const colour_coordinates& batch_XYZ, std::uint32_t illuminant,
                                 std::uint32_t observer, int step);
