/*
 * Turns colour records into an "RGB device" colour, the only target it accepts. Reflectance curves
 * are integrated under the pair passed in, colour-space records are first brought to XYZ under
 * their own pair, and both then go through the Framework's XYZ-to-device translation in
 * device_colour. An existing device colour is copied, "RGB norm" is refused, and every per-kind
 * entry checks the target and reports errors under its own name.
 */
#include "toolbox/colour/to_device_tupple.h"

#include "toolbox/colour/to_colour_space.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"

namespace {

constexpr const char* invalid = "invalid colour specification";

// The first device argument is passed to the Framework as a flag (any nonzero value is true) and
// the second unchanged; the result keeps the illuminant and observer used for the translation.
colour device_colour(const colour_coordinates& XYZ, std::uint32_t illuminant,
                     std::uint32_t observer, std::int32_t device_argument_1,
                     std::int32_t device_argument_2) {
    const __RGB_coordinate RGB = framework__translate_XYZ(
        {XYZ[0], XYZ[1], XYZ[2]}, illuminant, observer, device_argument_1 != 0, device_argument_2);
    return colour__build(colour_RGB_device, illuminant, observer, RGB.R, RGB.G, RGB.B);
}

// Shared by the seven colour-space entries. The target is checked before any conversion, and the
// XYZ and the result both use the colour's own illuminant and observer.
colour from_colour_space(const colour& c, std::int32_t target, const char* function,
                         std::int32_t device_argument_1, std::int32_t device_argument_2) {
    if (target != colour_RGB_device)
        error__report(function, invalid);
    const colour_coordinates XYZ = to_colour_space__XYZ_of(c, function);
    return device_colour(XYZ, c.illuminant, c.observer, device_argument_1, device_argument_2);
}

} // namespace

// The illuminant and observer arguments matter only for reflectance data; colour-space records
// convert under their own pair and device colours are copied as they are.
colour to_device_tupple(const colour& c, std::int32_t target, std::uint32_t illuminant,
                        std::uint32_t observer, std::int32_t device_argument_1,
                        std::int32_t device_argument_2) {
    switch (c.kind) {
    case colour_reflectance:
        return to_device_tupple__from_reflectance_data(c, target, illuminant, observer,
                                                       device_argument_1, device_argument_2);
    case colour_CIE_XYZ:
    case colour_CIE_xyz:
    case colour_CIE_xyY:
    case colour_CIE_Lab:
    case colour_CIE_Luv:
    case colour_CIE_LCh:
    case colour_Hunter_Lab:
        return to_device_tupple__from_colour_space(c, target, device_argument_1, device_argument_2);
    case colour_RGB_device:
        // A device colour cannot become any other kind here; only the same-kind request succeeds.
        if (target != colour_RGB_device)
            error__report("to_device_tupple", invalid);
        return colour__copy(c);
    case colour_RGB_norm:
        error__report("to_device_tupple", "normalised device spaces not supported");
    default:
        error__report("to_device_tupple", invalid);
    }
}

// Called directly, this still rejects any target other than "RGB device" before integrating.
colour to_device_tupple__from_reflectance_data(const colour& c, std::int32_t target,
                                               std::uint32_t illuminant, std::uint32_t observer,
                                               std::int32_t device_argument_1,
                                               std::int32_t device_argument_2) {
    if (target != colour_RGB_device)
        error__report("to_device_tupple__from_reflectance_data", invalid);
    // The curve's XYZ is computed under the requested pair and handed straight to the device
    // translation with the same pair.
    const colour_coordinates XYZ = tristimulus__integrate(c.curve, illuminant, observer);
    return device_colour(XYZ, illuminant, observer, device_argument_1, device_argument_2);
}

// Routes each colour-space kind to its named entry so that errors name that entry; any other kind
// is refused here.
colour to_device_tupple__from_colour_space(const colour& c, std::int32_t target,
                                           std::int32_t device_argument_1,
                                           std::int32_t device_argument_2) {
    switch (c.kind) {
    case colour_CIE_XYZ:
        return to_device_tupple__from_CIE_XYZ(c, target, device_argument_1, device_argument_2);
    case colour_CIE_xyz:
        return to_device_tupple__from_CIE_lxyz(c, target, device_argument_1, device_argument_2);
    case colour_CIE_xyY:
        return to_device_tupple__from_CIE_xyY(c, target, device_argument_1, device_argument_2);
    case colour_CIE_Lab:
        return to_device_tupple__from_CIE_Lab(c, target, device_argument_1, device_argument_2);
    case colour_CIE_Luv:
        return to_device_tupple__from_CIE_Luv(c, target, device_argument_1, device_argument_2);
    case colour_CIE_LCh:
        return to_device_tupple__from_CIE_LCh(c, target, device_argument_1, device_argument_2);
    case colour_Hunter_Lab:
        return to_device_tupple__from_Hunter_Lab(c, target, device_argument_1, device_argument_2);
    default:
        error__report("to_device_tupple__from_colour_space", invalid);
    }
}

// XYZ needs no conversion: to_colour_space__XYZ_of returns the coordinates as they are.
colour to_device_tupple__from_CIE_XYZ(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_CIE_XYZ", device_argument_1,
                             device_argument_2);
}

// xyz has no luminance, so the XYZ sent to the device translation is taken at Y = 55 and the
// device colour reflects that fixed level.
colour to_device_tupple__from_CIE_lxyz(const colour& c, std::int32_t target,
                                       std::int32_t device_argument_1,
                                       std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_CIE_lxyz", device_argument_1,
                             device_argument_2);
}

// xyY reaches XYZ through translate__xyY_to_XYZ before the device translation.
colour to_device_tupple__from_CIE_xyY(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_CIE_xyY", device_argument_1,
                             device_argument_2);
}

// Lab needs the colour's own white to reach XYZ, so its illuminant and observer decide the device
// result.
colour to_device_tupple__from_CIE_Lab(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_CIE_Lab", device_argument_1,
                             device_argument_2);
}

// Luv, like Lab, is converted to XYZ against the white of the colour's own pair.
colour to_device_tupple__from_CIE_Luv(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_CIE_Luv", device_argument_1,
                             device_argument_2);
}

// LCh reaches XYZ by way of Lab inside to_colour_space__XYZ_of, then follows the same device path.
colour to_device_tupple__from_CIE_LCh(const colour& c, std::int32_t target,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_CIE_LCh", device_argument_1,
                             device_argument_2);
}

// Hunter Lab goes to XYZ under the colour's own pair; a target other than "RGB device" is reported
// under this function's name.
colour to_device_tupple__from_Hunter_Lab(const colour& c, std::int32_t target,
                                         std::int32_t device_argument_1,
                                         std::int32_t device_argument_2) {
    return from_colour_space(c, target, "to_device_tupple__from_Hunter_Lab", device_argument_1,
                             device_argument_2);
}
