/*
 * Converts a colour of any supported kind into a reflectance colour. Reflectance input is copied.
 * Colour-space kinds are first reduced to XYZ under the colour's own illuminant and observer, and
 * device RGB is translated to XYZ by the framework under the caller's pair. Either XYZ then goes
 * to synthetic__reflectance_from_XYZ, and reflectance_colour wraps the returned curve.
 */
#include "toolbox/synthetic/to_reflectance_data.h"

#include "toolbox/colour/translate.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/synthetic/synthetic.h"

namespace {

constexpr const char* invalid = "invalid colour specification";

// Takes the curve by value and moves it into the result, so a temporary curve is not copied a
// second time.
colour reflectance_colour(spectral_curve curve) {
    colour result;
    result.kind = colour_reflectance;
    result.curve = std::move(curve);
    return result;
}

} // namespace

// The illuminant and observer arguments reach only the device path. Colour-space kinds ignore them
// and use the pair stored in the colour itself.
colour to_reflectance_data(const colour& c, std::uint32_t illuminant, std::uint32_t observer) {
    switch (c.kind) {
    case colour_reflectance:
        return colour__copy(c);
    case colour_CIE_XYZ:
    case colour_CIE_xyz:
    case colour_CIE_xyY:
    case colour_CIE_Lab:
    case colour_CIE_Luv:
    case colour_CIE_LCh:
    case colour_Hunter_Lab:
        // All seven coordinate kinds share one converter, which chooses the translation by kind
        // again.
        return to_reflectance_data_from_colour_space(c);
    case colour_RGB_norm:
        error__report("to_reflectance_data", "normalised device spaces not sulpported");
    case colour_RGB_device:
        return to_reflectance_data_from_device_tupple(c, illuminant, observer);
    default:
        error__report("to_reflectance_data", invalid);
    }
}

colour to_reflectance_data_from_colour_space(const colour& c) {
    const colour_coordinates& v = c.coordinates;
    // Value-initialised, so the default branch never leaves indeterminate coordinates behind.
    colour_coordinates XYZ{};
    switch (c.kind) {
    case colour_CIE_XYZ:
        // XYZ needs no translation; every other kind goes through the translate__ function
        // matching its space.
        XYZ = v;
        break;
    case colour_CIE_xyz:
        XYZ = translate__xyz_to_XYZ(v);
        break;
    case colour_CIE_xyY:
        XYZ = translate__xyY_to_XYZ(v);
        break;
    case colour_CIE_Lab:
        // Lab, Luv, LCh and Hunter Lab are relative to a white point, so their translation needs
        // the colour's illuminant and observer; xyz and xyY do not.
        XYZ = translate__Lab_to_XYZ(v, c.illuminant, c.observer);
        break;
    case colour_CIE_Luv:
        XYZ = translate__Luv_to_XYZ(v, c.illuminant, c.observer);
        break;
    case colour_CIE_LCh:
        XYZ = translate__LCh_to_XYZ(v, c.illuminant, c.observer);
        break;
    case colour_Hunter_Lab:
        XYZ = translate__Hunter_Lab_to_XYZ(v, c.illuminant, c.observer);
        break;
    default:
        error__report("to_reflectance_data_from_colour_space", invalid);
    }
    // The curve is fitted to reproduce the XYZ under the colour's own pair, which is the pair the
    // XYZ was computed for.
    return reflectance_colour(synthetic__reflectance_from_XYZ(XYZ, c.illuminant, c.observer));
}

colour to_reflectance_data_from_device_tupple(const colour& c, std::uint32_t illuminant,
                                              std::uint32_t observer) {
    // This function is also callable directly, so it checks the kind itself rather than relying on
    // the dispatcher.
    if (c.kind != colour_RGB_device)
        error__report("to_reflectance_data_from_device_tupple", invalid);
    const __RGB_coordinate RGB{c.device[0], c.device[1], c.device[2], 0};
    // The device values are turned into XYZ under the caller's illuminant and observer, and the
    // curve below is fitted under that same pair.
    const __XYZ_coordinate XYZ = framework__translate_RGB_record(RGB, illuminant, observer);
    return reflectance_colour(
        synthetic__reflectance_from_XYZ({XYZ.X, XYZ.Y, XYZ.Z}, illuminant, observer));
}
