/*
 * Holds the colour-difference formulas on three-coordinate colours together with their display
 * names and the working settings. The formulas are Euclidean Delta E, the CIE Lab and Luv hue
 * differences, CMC with its weights, and a descriptor in words. The settings are one file-level
 * record of method, sort order and start hue. The setters change it, and
 * colour__reset_working_settings restores CIE Lab, L C h and 0; module start and stop both call
 * that reset. colour__difference_LCh is the entry point for coordinates already in CIE LCh,
 * converting them to whatever space the method needs.
 */
#include "toolbox/colour/difference_formula.h"

#include "toolbox/colour/ms89.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/foundation/error.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

struct difference_names {
    const char* full;
    const char* short_name;
    const char* equation;
};

// Indexed by method number; the three columns feed the full, short and equation name getters.
constexpr std::array<difference_names, difference_method_count> names{{
    {"Delta E (CIE Lab)", "De CIE Lab", "CIE Lab"},
    {"Delta h (CIE Lab)", "Dh CIE Lab", "CIE Lab"},
    {"Delta E (CIE Luv)", "De CIE Luv", "CIE Luv"},
    {"Delta h (CIE Luv)", "Dh CIE Luv", "CIE Luv"},
    {"Delta E (CMC 1:1)", "De CMC 1:1", "CMC 1:1"},
    {"Delta E (CMC 2:1)", "De CMC 2:1", "CMC 2:1"},
    {"Delta E (CMC l:c)", "De CMC 1:c", "CMC 1:c"},
    {"MS89             ", "MS89      ", "MS89"},
}};
// Any method at or beyond the table size gets these names instead of failing.
constexpr difference_names unknown_names{"<Difference Unknown>", " UnKnown  ", " UnKnown"};

constexpr std::array<const char*, sort_order_count> sort_order_names{"L C h", "L h C", "h C L",
                                                                     "h L C", "C L h", "C h L"};

// The defaults match the reset state: CIE Lab Delta E, L C h order and start hue 0.
struct difference_settings {
    std::uint32_t method = difference_CIE_Lab;
    std::uint32_t sort_order = sort_L_C_h;
    float start_hue = 0.0f;
};

difference_settings settings;

// pi as the double constant rounded to single precision; half of it as the library writes it.
constexpr float pi = static_cast<float>(std::numbers::pi);
constexpr float half_pi = 1.5707964f;

float power(float x, float e) {
    // Every power, square and root goes through double pow and is rounded back to float once.
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}

float square(float x) {
    return power(x, 2.0f);
}

float root(float x) {
    return power(x, 0.5f);
}

const difference_names& names_of(std::uint32_t method) {
    return method < names.size() ? names[method] : unknown_names;
}

// Whether a hue counts as negative (below -0.000499), tested as 0 - h > 0.000499.
bool negative_hue(float h) {
    // tolerance__greater adds its margin, so hues slightly below zero still count as non-negative.
    return tolerance__greater(0.0f, h);
}

// Degrees of a hue in radians, wrapped into [0, 360).
float hue_degrees(float h) {
    // Example: -pi/2 gives -90 and then 270; a value just short of 2 pi gives just under 360,
    // which the second loop turns into about 0.
    if (std::fabs(h) < tolerance)
        return 0.0f;
    float degrees = h * 180.0f / pi;
    while (degrees < -tolerance)
        degrees += 360.0f;
    while (degrees - 360.0f >= -tolerance)
        degrees -= 360.0f;
    return degrees;
}

// cos of an angle in degrees, taken in radians wrapped into (-pi, pi].
float cosine_degrees(float degrees) {
    const float radians =
        std::fabs(degrees) < tolerance ? 0.0f : colour__normalise_hue_angle(degrees * pi / 180.0f);
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}

const char* hue_word(float dH, float h) {
    // The word depends on the sign of the hue change and on which quarter of the circle the
    // standard hue (in radians) lies in, split at 0 and plus or minus half pi. Example: dH 0.5 and
    // h 0.3 give "Yellower(Greener)".
    if (dH > tolerance) {
        if (h > tolerance)
            return h - half_pi > tolerance ? "Greener(Bluer)" : "Yellower(Greener)";
        return h + half_pi > tolerance ? "Redder(Yellower)" : "Bluer(Redder)";
    }
    if (dH < -tolerance) {
        if (h >= -tolerance)
            return h - half_pi < -tolerance ? "Redder(Bluer)" : "Yellower(Redder)";
        return h + half_pi >= -tolerance ? "Bluer(Greener)" : "Greener(Yellower)";
    }
    // A hue change within tolerance gives no word.
    return "";
}

} // namespace

const char* colour__difference_name(std::uint32_t method) {
    return names_of(method).full;
}

const char* colour__difference_short_name(std::uint32_t method) {
    return names_of(method).short_name;
}

const char* colour__difference_equation_name(std::uint32_t method) {
    return names_of(method).equation;
}

void colour__set_working_colour_difference_method(std::uint32_t method) {
    // Choosing M&S 89 while it is disabled warns and stores CIE Lab. Every other number is stored
    // unchecked, and out-of-range ones later answer unknown names and zero differences.
    if (method == difference_MS89 && !ms89__is_enabled()) {
        warning__report("colour__set_working_colour_difference_method",
                        "MS89 not supported, using CIE-Lab");
        settings.method = difference_CIE_Lab;
        return;
    }
    settings.method = method;
}

std::uint32_t colour__get_working_colour_difference_method() {
    return settings.method;
}

const char* colour__sort_order_name(std::uint32_t order) {
    // Out-of-range orders give a null pointer, so callers must check before printing.
    return order < sort_order_names.size() ? sort_order_names[order] : nullptr;
}

void colour__set_working_sort_order(std::uint32_t order) {
    // Not range-checked here; colour__compare_LCh falls back to L C h.
    settings.sort_order = order;
}

std::uint32_t colour__get_working_sort_order() {
    return settings.sort_order;
}

void colour__set_working_start_hue(float hue) {
    // Stored already normalised, so colour__compare_LCh can subtract it from hues directly.
    settings.start_hue = colour__normalise_hue_angle(hue);
}

float colour__get_working_start_hue() {
    return settings.start_hue;
}

void colour__reset_working_settings() {
    settings = difference_settings{};
}

void colour_difference__start() {
    colour__reset_working_settings();
}

void colour_difference__stop() {
    colour__reset_working_settings();
}

float colour__euclidean_difference(const colour_coordinates& standard,
                                   const colour_coordinates& batch) {
    return root(square(batch[0] - standard[0]) + square(batch[1] - standard[1]) +
                square(batch[2] - standard[2]));
}

float colour__hue_difference(const colour_coordinates& standard_LCh,
                             const colour_coordinates& batch_LCh) {
    // Delta H is derived rather than measured: Delta H² = Delta E² − Delta C² − Delta L², with E
    // taken in Lab. Example: E 5, dC 3 and dL 0 give t 16 and a magnitude of 4.
    const float s = square(batch_LCh[1] - standard_LCh[1]) + square(batch_LCh[0] - standard_LCh[0]);
    const float E = colour__euclidean_difference(translate__LCh_to_Lab(standard_LCh),
                                                 translate__LCh_to_Lab(batch_LCh));
    const float t = square(E) - s;
    // Rounding can make t slightly negative for pure lightness or chroma changes; anything within
    // tolerance answers 0 instead of taking the root of a negative number.
    if (t <= tolerance)
        return 0.0f;
    const float magnitude = root(t);

    // The sign of the hue change along the shorter arc: within one half of the circle the plain
    // difference tells it; across the halves, whether the change passes through +-pi or 0.
    const float hS = standard_LCh[2];
    const float hB = batch_LCh[2];
    bool positive;
    // Example across pi: hS 3.0 and hB -3.0 give 6.0 - pi > 0, so the result is positive, a turn
    // of about 0.28 rad the short way. hS 0.1 and hB -0.1 give 0.2 - pi < 0, so the result is
    // negative.
    if (negative_hue(hS) == negative_hue(hB))
        positive = hB - hS >= -tolerance;
    else if (!negative_hue(hS))
        positive = (hS - hB) - pi > tolerance;
    else
        positive = pi - (hB - hS) >= -tolerance;
    return positive ? magnitude : -magnitude;
}

float colour__Luv_hue_difference(const colour_coordinates& standard_Luv,
                                 const colour_coordinates& batch_Luv) {
    // Chroma in Luv is the root of u² + v². The result is a magnitude only and never signed,
    // unlike the Lab version.
    const float CS = root(square(standard_Luv[1]) + square(standard_Luv[2]));
    const float CB = root(square(batch_Luv[1]) + square(batch_Luv[2]));
    const float s = square(CS - CB) + square(standard_Luv[0] - batch_Luv[0]);
    const float e = colour__euclidean_difference(standard_Luv, batch_Luv);
    const float t = square(e) - s;
    return t > tolerance ? root(t) : 0.0f;
}

CMC_difference colour__CMC_difference(const colour_coordinates& standard_LCh,
                                      const colour_coordinates& batch_LCh, float l, float c) {
    const float LS = standard_LCh[0];
    const float CS = standard_LCh[1];
    // The standard's hue in degrees chooses T; all weights come from the standard, not the batch.
    const float h = hue_degrees(standard_LCh[2]);

    const float dL = batch_LCh[0] - LS;
    const float dC = batch_LCh[1] - CS;
    const float dH = colour__hue_difference(standard_LCh, batch_LCh);

    // Below L 16 the lightness weight is the constant 0.511.
    const float SL = 16.0f - LS > tolerance ? 0.511f : 0.040975f * LS / (1.0f + 0.01765f * LS);
    const float SC = 0.0638f * CS / (1.0f + 0.0131f * CS) + 0.638f;
    // T's cosine terms are taken as true absolute values: a term just below zero (within the
    // comparison tolerance) kept negative would lower T by up to 0.001, which near h = 55 and
    // h = 282 degrees moves Delta E of high-chroma colours by more than 0.1 %.
    const float C4 = power(CS, 4.0f);
    const float F = root(C4 / (C4 + 1900.0f));
    // The 164 to 345 degree range is closed at both ends, within tolerance.
    const float T = h - 164.0f >= -tolerance && 345.0f - h >= -tolerance
                        ? 0.56f + std::fabs(0.2f * cosine_degrees(h + 168.0f))
                        : 0.36f + std::fabs(0.4f * cosine_degrees(h + 35.0f));
    const float SH = SC * (F * T + 1.0f - F);

    CMC_difference result;
    // Each component is divided by its weight, so L, C and H come back already weighted; E is
    // their Euclidean length.
    result.L = dL / (l * SL);
    result.C = dC / (c * SC);
    result.H = dH / SH;
    result.E = root(square(result.L) + square(result.C) + square(result.H));
    return result;
}

std::string colour__difference_descriptor(float dL, float dC, float dH, float standard_hue) {
    // Each present part is preceded by the current separator, a space for the first and ", " after
    // that. Example: dL 1, dC -1, dH 0.5 and hue 0.3 give " Lighter, Less Chroma,
    // Yellower(Greener)".
    std::string text;
    std::string separator = " ";
    if (dL > tolerance || dL < -tolerance) {
        text += separator + (dL > tolerance ? "Lighter" : "Darker");
        separator = ", ";
    }
    if (dC > tolerance || dC < -tolerance) {
        text += separator + (dC > tolerance ? "More Chroma" : "Less Chroma");
        separator = ", ";
    }
    text += separator;
    text += hue_word(dH, standard_hue);
    return text;
}

float colour__difference_LCh(std::uint32_t method, const colour_coordinates& standard_LCh,
                             const colour_coordinates& batch_LCh, std::uint32_t illuminant,
                             std::uint32_t observer) {
    switch (method) {
    case difference_CIE_Lab:
        return colour__euclidean_difference(translate__LCh_to_Lab(standard_LCh),
                                            translate__LCh_to_Lab(batch_LCh));
    case difference_CIE_Lab_hue:
        return colour__hue_difference(standard_LCh, batch_LCh);
    case difference_CIE_Luv:
    case difference_CIE_Luv_hue: {
        // Luv needs a reference white, looked up from the weights of the illuminant and observer;
        // the Lab cases need none here.
        const colour_coordinates white = weights__get_reference_white(illuminant, observer);
        const colour_coordinates S =
            translate__XYZ_to_Luv(translate__LCh_to_XYZ(standard_LCh, white), white);
        const colour_coordinates B =
            translate__XYZ_to_Luv(translate__LCh_to_XYZ(batch_LCh, white), white);
        return method == difference_CIE_Luv ? colour__euclidean_difference(S, B)
                                            : colour__Luv_hue_difference(S, B);
    }
    // Method 6 has no case, so it reaches the default and answers 0.
    case difference_CMC_1_1:
        return colour__CMC_difference(standard_LCh, batch_LCh, 1.0f, 1.0f).E;
    case difference_CMC_2_1:
        return colour__CMC_difference(standard_LCh, batch_LCh, 2.0f, 1.0f).E;
    case difference_MS89: {
        // A disabled M&S 89 answers 0 without converting either colour.
        if (!ms89__is_enabled())
            return 0.0f;
        const colour_coordinates S = translate__LCh_to_XYZ(standard_LCh, illuminant, observer);
        const colour_coordinates B = translate__LCh_to_XYZ(batch_LCh, illuminant, observer);
        // Coordinates carry no wavelength step: the white of the 20 nm weights.
        return ms89__difference(S, B, illuminant, observer, 20).E;
    }
    default:
        return 0.0f;
    }
}
