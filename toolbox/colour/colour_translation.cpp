/*
 * Sends a colour to the converter for its target kind, and maps colour-space coordinates to and
 * from XYZ. translate__colour_specification first checks the source kind. If a colour-space source
 * has a different illuminant and observer from the ones requested, it is first turned into
 * reflectance data. The target then picks to_reflectance_data, to_colour_space or
 * to_device_tupple. The two XYZ functions are plain switches over the colour-space kinds, and any
 * other kind warns and answers zeros.
 */
#include "toolbox/colour/colour_translation.h"

#include "toolbox/colour/to_colour_space.h"
#include "toolbox/colour/to_device_tupple.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"
#include "toolbox/synthetic/to_reflectance_data.h"

namespace {

constexpr const char* function_name = "translate__colour_specification";

// These range tests assume each group's kind constants are contiguous: colour_CIE_XYZ to
// colour_Hunter_Lab here, and likewise for the normalised and device groups.
bool is_colour_space(std::int32_t kind) {
    return kind >= colour_CIE_XYZ && kind <= colour_Hunter_Lab;
}

bool is_normalised(std::int32_t kind) {
    return kind >= colour_RGB_norm && kind <= colour_CMYK_norm;
}

bool is_device(std::int32_t kind) {
    return kind >= colour_RGB_device && kind <= colour_CMYK_device;
}

} // namespace

colour translate__colour_specification(const colour& c, std::int32_t target,
                                       std::uint32_t illuminant, std::uint32_t observer,
                                       std::int32_t device_argument_1,
                                       std::int32_t device_argument_2) {
    // The source as it enters the conversion: the colour itself, or the synthetic curve that
    // stands for a colour-space colour recorded under another pair.
    colour detour;
    // source points at c unless the detour is taken. detour lives in this frame, so the pointer
    // stays valid until the conversion below has finished.
    const colour* source = &c;
    if (is_colour_space(c.kind)) {
        // Example: a Lab colour recorded under one illuminant and asked for under another first
        // goes through to_reflectance_data. If the pair is equal, its coordinates go straight to
        // the target conversion.
        if (c.illuminant != illuminant || c.observer != observer) {
            detour = to_reflectance_data(c, illuminant, observer);
            source = &detour;
        }
    } else if (is_normalised(c.kind)) {
        error__report(function_name, "normalised coordinates not supported");
    } else if (c.kind != colour_reflectance && !is_device(c.kind)) {
        error__report(function_name, "invalid colour specification");
    }

    // The error branches raise, so an unset result is never returned from them.
    colour result;
    if (target == colour_reflectance)
        result = to_reflectance_data(*source, illuminant, observer);
    else if (is_colour_space(target))
        result = to_colour_space(*source, target, illuminant, observer);
    else if (is_normalised(target))
        error__report(function_name, "normalised coordinates not supported");
    else if (is_device(target))
        result = to_device_tupple(*source, target, illuminant, observer, device_argument_1,
                                  device_argument_2);
    else
        error__report(function_name, "invalid colour specification");

    // Gloss and details come from c, not from the detour or the converter's result, and the name
    // is cleared even if the converter set one.
    result.gloss = c.gloss;
    result.details = c.details;
    result.name.reset();
    return result;
}

colour_coordinates translate__any_to_XYZ(const colour_coordinates& coordinates, std::int32_t kind,
                                         std::uint32_t illuminant, std::uint32_t observer) {
    // xyz has no case here because its coordinates carry no luminance, so it falls through to the
    // warning.
    switch (kind) {
    case colour_CIE_XYZ:
        return coordinates;
    case colour_CIE_xyY:
        return translate__xyY_to_XYZ(coordinates);
    case colour_CIE_Lab:
        return translate__Lab_to_XYZ(coordinates, illuminant, observer);
    case colour_CIE_Luv:
        return translate__Luv_to_XYZ(coordinates, illuminant, observer);
    case colour_CIE_LCh:
        return translate__LCh_to_XYZ(coordinates, illuminant, observer);
    case colour_Hunter_Lab:
        return translate__Hunter_Lab_to_XYZ(coordinates, illuminant, observer);
    default:
        warning__report("translate__any_to_XYZ", "no translation to XYZ");
        return {0.0f, 0.0f, 0.0f};
    }
}

colour_coordinates translate__XYZ_to_any(const colour_coordinates& XYZ, std::int32_t kind,
                                         std::uint32_t illuminant, std::uint32_t observer) {
    // Unlike translate__any_to_XYZ, xyz has a route in this direction.
    switch (kind) {
    case colour_CIE_XYZ:
        return XYZ;
    case colour_CIE_xyz:
        return translate__XYZ_to_xyz(XYZ, illuminant, observer);
    case colour_CIE_xyY:
        return translate__XYZ_to_xyY(XYZ, illuminant, observer);
    case colour_CIE_Lab:
        return translate__XYZ_to_Lab(XYZ, illuminant, observer);
    case colour_CIE_Luv:
        return translate__XYZ_to_Luv(XYZ, illuminant, observer);
    case colour_CIE_LCh:
        return translate__XYZ_to_LCh(XYZ, illuminant, observer);
    case colour_Hunter_Lab:
        return translate__XYZ_to_Hunter_Lab(XYZ, illuminant, observer);
    default:
        warning__report("translate__XYZ_to_any", "no translation from XYZ");
        return {0.0f, 0.0f, 0.0f};
    }
}
