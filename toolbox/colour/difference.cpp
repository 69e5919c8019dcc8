/*
 * Computes colour differences and LCh orderings for colours of any kind by first translating both
 * through translate__colour_specification under one illuminant, observer and pair of device
 * arguments, then passing the coordinates to the formulas of difference_formula.cpp.
 * colour__difference answers only the total; colour__difference_components also gives the signed
 * parts and, for CMC, a descriptor. M&S 89 goes through ms89_of, which translates to CIE XYZ under
 * the illuminant that M&S 89 maps the requested one to. The LCh comparisons read the working start
 * hue and sort order, so they follow whatever the last calls to those setters left.
 */
#include "toolbox/colour/difference.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/ms89.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"

#include <array>
#include <numbers>

namespace {

// The coordinates of a colour translated to a colour-space kind under the pair.
colour_coordinates coordinates_as(const colour& c, std::int32_t kind, std::uint32_t illuminant,
                                  std::uint32_t observer, std::int32_t device_argument_1,
                                  std::int32_t device_argument_2) {
    // Each call does a full translation, so a caller that needs two kinds of one colour translates
    // it twice.
    return translate__colour_specification(c, kind, illuminant, observer, device_argument_1,
                                           device_argument_2)
        .coordinates;
}

float chroma(const colour_coordinates& c) {
    // Applies the Lab-to-LCh step to whatever three coordinates it gets; given CIE Luv it answers
    // the root of u*² + v*², the L*u*v* chroma that the components of methods 2 and 3 report.
    return translate__Lab_to_LCh(c)[1];
}

ms89_difference ms89_of(const colour& standard, const colour& batch, std::uint32_t illuminant,
                        std::uint32_t observer, std::int32_t device_argument_1,
                        std::int32_t device_argument_2) {
    // A disabled M&S 89 answers a value-initialised result, so E, L, C and H all read 0 for both
    // callers.
    if (!ms89__is_enabled())
        return {};
    // Both colours are translated under the M&S 89 illuminant, not the requested one. The step
    // comes from the standard only: a reflectance standard passes its own grid step (say 10 nm),
    // and any other kind passes 20, as the coordinate-only path in colour__difference_LCh does.
    const std::uint32_t ms89_illuminant = ms89__illuminant_for(illuminant);
    const int step = standard.kind == colour_reflectance ? standard.curve.wavelength_step_size : 20;
    return ms89__difference(coordinates_as(standard, colour_CIE_XYZ, ms89_illuminant, observer,
                                           device_argument_1, device_argument_2),
                            coordinates_as(batch, colour_CIE_XYZ, ms89_illuminant, observer,
                                           device_argument_1, device_argument_2),
                            ms89_illuminant, observer, step);
}

// -1, 0 or 1 for one coordinate: A comes first when B exceeds it by more than the tolerance.
int compare_one(float a, float b, float t) {
    // tolerance__greater adds its own small margin, so even with t = 0, values a hair apart
    // compare equal. Example: a 50, b 50.5, t 0.2: 50.5 exceeds 50.2, so the answer is -1.
    if (tolerance__greater(b, a + t))
        return -1;
    if (tolerance__greater(a, t + b))
        return 1;
    return 0;
}

} // namespace

float colour__difference(std::uint32_t method, const colour& standard, const colour& batch,
                         std::uint32_t illuminant, std::uint32_t observer,
                         std::int32_t device_argument_1, std::int32_t device_argument_2) {
    // Captures the pair, so each case names only the colour and the target kind.
    const auto as = [&](const colour& c, std::int32_t kind) {
        return coordinates_as(c, kind, illuminant, observer, device_argument_1, device_argument_2);
    };
    switch (method) {
    case difference_CIE_Lab:
        return colour__euclidean_difference(as(standard, colour_CIE_Lab),
                                            as(batch, colour_CIE_Lab));
    case difference_CIE_Lab_hue:
        return colour__hue_difference(as(standard, colour_CIE_LCh), as(batch, colour_CIE_LCh));
    case difference_CIE_Luv:
        return colour__euclidean_difference(as(standard, colour_CIE_Luv),
                                            as(batch, colour_CIE_Luv));
    case difference_CIE_Luv_hue:
        return colour__Luv_hue_difference(as(standard, colour_CIE_Luv), as(batch, colour_CIE_Luv));
    // Both CMC cases share one call: l is 1 or 2 and c stays 1.
    case difference_CMC_1_1:
    case difference_CMC_2_1:
        return colour__CMC_difference(as(standard, colour_CIE_LCh), as(batch, colour_CIE_LCh),
                                      method == difference_CMC_1_1 ? 1.0f : 2.0f, 1.0f)
            .E;
    case difference_MS89:
        return ms89_of(standard, batch, illuminant, observer, device_argument_1, device_argument_2)
            .E;
    // Method 6 (CMC l:c) lands here and answers 0, although colour__difference_components handles
    // it.
    default:
        return 0.0f;
    }
}

colour_difference_components
colour__difference_components(std::uint32_t method, const colour& standard, const colour& batch,
                              std::uint32_t illuminant, std::uint32_t observer,
                              std::int32_t device_argument_1, std::int32_t device_argument_2) {
    const auto as = [&](const colour& c, std::int32_t kind) {
        return coordinates_as(c, kind, illuminant, observer, device_argument_1, device_argument_2);
    };
    // Fields that a case leaves unset keep their defaults of 0 and an empty descriptor, as for
    // unknown methods and the a and b of M&S 89.
    colour_difference_components result;
    switch (method) {
    case difference_CIE_Lab:
    case difference_CIE_Lab_hue: {
        const colour_coordinates S = as(standard, colour_CIE_LCh);
        const colour_coordinates B = as(batch, colour_CIE_LCh);
        const colour_coordinates S_Lab = as(standard, colour_CIE_Lab);
        const colour_coordinates B_Lab = as(batch, colour_CIE_Lab);
        // H is the signed Lab hue difference for both methods; only E differs between 0 and 1.
        result.H = colour__hue_difference(S, B);
        result.E =
            method == difference_CIE_Lab ? colour__euclidean_difference(S_Lab, B_Lab) : result.H;
        // L and C are plain batch-minus-standard LCh values, while a and b come from the
        // separately translated Lab coordinates.
        result.L = B[0] - S[0];
        result.C = B[1] - S[1];
        result.a = B_Lab[1] - S_Lab[1];
        result.b = B_Lab[2] - S_Lab[2];
        break;
    }
    case difference_CIE_Luv:
    case difference_CIE_Luv_hue: {
        const colour_coordinates S = as(standard, colour_CIE_Luv);
        const colour_coordinates B = as(batch, colour_CIE_Luv);
        result.H = colour__Luv_hue_difference(S, B);
        result.E = method == difference_CIE_Luv ? colour__euclidean_difference(S, B) : result.H;
        result.L = B[0] - S[0];
        // Chroma here is computed from the Luv coordinates themselves, not from CIE LCh.
        result.C = chroma(B) - chroma(S);
        result.a = B[1] - S[1];
        result.b = B[2] - S[2];
        break;
    }
    case difference_CMC_1_1:
    case difference_CMC_2_1:
    case difference_CMC_l_c: {
        const colour_coordinates S = as(standard, colour_CIE_LCh);
        const colour_coordinates B = as(batch, colour_CIE_LCh);
        const CMC_difference cmc =
            colour__CMC_difference(S, B, method == difference_CMC_1_1 ? 1.0f : 2.0f, 1.0f);
        // a and b come from converting the already translated LCh coordinates, which saves two
        // more full translations.
        const colour_coordinates S_Lab = translate__LCh_to_Lab(S);
        const colour_coordinates B_Lab = translate__LCh_to_Lab(B);
        result.E = cmc.E;
        result.L = cmc.L;
        result.C = cmc.C;
        result.H = cmc.H;
        result.a = B_Lab[1] - S_Lab[1];
        result.b = B_Lab[2] - S_Lab[2];
        // S[2] is the standard's hue in radians, and it decides the hue word.
        result.descriptor = colour__difference_descriptor(cmc.L, cmc.C, cmc.H, S[2]);
        break;
    }
    case difference_MS89: {
        const ms89_difference ms89 =
            ms89_of(standard, batch, illuminant, observer, device_argument_1, device_argument_2);
        result.E = ms89.E;
        result.L = ms89.L;
        result.C = ms89.C;
        result.H = ms89.H;
        break;
    }
    default:
        break;
    }
    return result;
}

float colour__get_colour_constancy_index(const colour& colour_1, const colour& colour_2,
                                         std::uint32_t illuminant, std::uint32_t observer,
                                         std::int32_t device_argument_1,
                                         std::int32_t device_argument_2) {
    const auto is_colour_space = [](const colour& c) {
        // Relies on the colour-space kinds running contiguously from CIE XYZ to Hunter Lab.
        return c.kind >= colour_CIE_XYZ && c.kind <= colour_Hunter_Lab;
    };
    if (!is_colour_space(colour_1) || !is_colour_space(colour_2)) {
        warning__report("colour__get_colour_constancy_index",
                        "Colours given are not CIE Co-ordinates");
        return -1.0f;
    }
    // Both colours go to XYZ first; colour__difference then translates them on to Lab under the
    // same pair.
    const colour XYZ_1 = translate__colour_specification(
        colour_1, colour_CIE_XYZ, illuminant, observer, device_argument_1, device_argument_2);
    const colour XYZ_2 = translate__colour_specification(
        colour_2, colour_CIE_XYZ, illuminant, observer, device_argument_1, device_argument_2);
    return colour__difference(difference_CIE_Lab, XYZ_1, XYZ_2, illuminant, observer,
                              device_argument_1, device_argument_2);
}

int colour__compare_LCh(const colour& a, const colour& b, std::uint32_t order, float tolerance_L,
                        float tolerance_C, float tolerance_h, std::uint32_t illuminant,
                        std::uint32_t observer, std::int32_t device_argument_1,
                        std::int32_t device_argument_2) {
    constexpr float two_pi = 2.0f * static_cast<float>(std::numbers::pi);
    // Read once per call, so both colours are measured from the same start hue.
    const float start_hue = colour__get_working_start_hue();
    const auto LCh_of = [&](const colour& c) {
        colour_coordinates LCh = coordinates_as(c, colour_CIE_LCh, illuminant, observer,
                                                device_argument_1, device_argument_2);
        LCh[2] -= start_hue;
        // A hue that falls below the start hue moves up a full turn, so hues just past the start
        // sort first and those just before it sort last. Example: with start 1.0 rad, hue 1.2
        // gives 0.2, and hue 0.5 gives -0.5 and then about 5.78.
        if (LCh[2] < -tolerance)
            LCh[2] += two_pi;
        return LCh;
    };
    const colour_coordinates A = LCh_of(a);
    const colour_coordinates B = LCh_of(b);
    const std::array<float, 3> tolerances{tolerance_L, tolerance_C, tolerance_h};

    // The coordinate indices (0 L, 1 C, 2 h) in the order each sort order weighs them.
    static constexpr std::array<std::array<int, 3>, sort_order_count> sequence{{
        {0, 1, 2}, // L C h
        {0, 2, 1}, // L h C
        {2, 1, 0}, // h C L
        {2, 0, 1}, // h L C
        {1, 0, 2}, // C L h
        {1, 2, 0}, // C h L
    }};
    // The first coordinate whose values differ by more than its tolerance decides; later ones only
    // break ties. An order at or past sort_order_count falls back to sort_L_C_h.
    for (int index : sequence[order < sort_order_count ? order : sort_L_C_h])
        if (const int result = compare_one(A[index], B[index], tolerances[index]))
            return result;
    return 0;
}

int colour__compare_LCh(const colour& a, const colour& b, std::uint32_t order,
                        std::uint32_t illuminant, std::uint32_t observer,
                        std::int32_t device_argument_1, std::int32_t device_argument_2) {
    // Zero tolerances still keep the small margin of tolerance__greater.
    return colour__compare_LCh(a, b, order, 0.0f, 0.0f, 0.0f, illuminant, observer,
                               device_argument_1, device_argument_2);
}

int colour__compare_LCh_working(const colour& a, const colour& b, std::uint32_t illuminant,
                                std::uint32_t observer, std::int32_t device_argument_1,
                                std::int32_t device_argument_2) {
    // Uses the sort order stored by colour__set_working_sort_order, which is not checked when set;
    // out-of-range values fall back as in the full overload.
    return colour__compare_LCh(a, b, colour__get_working_sort_order(), illuminant, observer,
                               device_argument_1, device_argument_2);
}
