/*
 * Turns colour records into one of the seven colour-space kinds, dispatching first on the source
 * kind. Reflectance curves are integrated to XYZ, device RGB is read back through the Framework,
 * and colour-space records go through a per-kind entry that hands its direct routes to the shared
 * convert template. Every path ends in build, which makes a fresh colour of the target kind from
 * three coordinates and a pair. The target is checked before any conversion work, and each entry
 * reports errors under its own name.
 */
#include "toolbox/colour/to_colour_space.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"

#include <optional>

namespace {

constexpr const char* invalid = "invalid colour specification";

// Relies on the seven colour-space kinds being numbered contiguously from XYZ (2) to Hunter Lab
// (8).
bool is_colour_space(std::int32_t kind) {
    return kind >= colour_CIE_XYZ && kind <= colour_Hunter_Lab;
}

void check_target(std::int32_t target, const char* function) {
    if (!is_colour_space(target))
        error__report(function, invalid);
}

// Adapts the coordinate triple to colour__build's argument order: kind, illuminant, observer, then
// the three values.
colour build(std::int32_t target, const colour_coordinates& c, std::uint32_t illuminant,
             std::uint32_t observer) {
    return colour__build(target, illuminant, observer, c[0], c[1], c[2]);
}

// A colour-space colour in another kind under its own pair: copied when the kind is the same,
// `direct` when it offers a direct route to the target, else through XYZ.
template <class Direct>
colour convert(const colour& c, std::int32_t target, const char* function, Direct&& direct) {
    // The target is checked first, so even a same-kind copy rejects a target outside 2 .. 8.
    check_target(target, function);
    if (target == c.kind)
        return build(target, c.coordinates, c.illuminant, c.observer);
    // A direct route answers nullopt for targets it does not cover, which drops through to the XYZ
    // path.
    if (const std::optional<colour_coordinates> result = direct(c.coordinates, target))
        return build(target, *result, c.illuminant, c.observer);
    // For Lab to Luv, say, the Lab values become XYZ under the colour's illuminant and observer
    // and are then translated to Luv under that same pair.
    const colour_coordinates XYZ = to_colour_space__XYZ_of(c, function);
    return build(target, translate__XYZ_to_any(XYZ, target, c.illuminant, c.observer), c.illuminant,
                 c.observer);
}

// Passed by the kinds with no direct route, so every conversion between two different kinds goes
// through XYZ.
std::optional<colour_coordinates> no_direct_route(const colour_coordinates&, std::int32_t) {
    return std::nullopt;
}

} // namespace

colour_coordinates to_colour_space__XYZ_of(const colour& c, const char* function) {
    const colour_coordinates& v = c.coordinates;
    // Each non-XYZ kind has its own inverse translation; the perceptual kinds need the colour's
    // pair for their white.
    switch (c.kind) {
    case colour_CIE_XYZ:
        return v;
    case colour_CIE_xyz:
        return translate__xyz_to_XYZ(v);
    case colour_CIE_xyY:
        return translate__xyY_to_XYZ(v);
    case colour_CIE_Lab:
        return translate__Lab_to_XYZ(v, c.illuminant, c.observer);
    case colour_CIE_Luv:
        return translate__Luv_to_XYZ(v, c.illuminant, c.observer);
    case colour_CIE_LCh:
        return translate__LCh_to_XYZ(v, c.illuminant, c.observer);
    case colour_Hunter_Lab:
        return translate__Hunter_Lab_to_XYZ(v, c.illuminant, c.observer);
    default:
        error__report(function, invalid);
    }
}

colour to_colour_space(const colour& c, std::int32_t target, std::uint32_t illuminant,
                       std::uint32_t observer) {
    // Only reflectance and device colours use the pair passed in; colour-space records keep their
    // own, so the arguments are ignored for them.
    if (c.kind == colour_reflectance)
        return to_colour_space__from_reflectance_data(c, target, illuminant, observer);
    if (is_colour_space(c.kind))
        return to_colour_space__from_colour_space(c, target);
    if (c.kind == colour_RGB_device)
        return to_colour_space__from_device_tupple(c, target, illuminant, observer);
    // "RGB norm" gets its own message before the general "invalid colour specification".
    if (c.kind == colour_RGB_norm)
        error__report("to_colour_space", "normalised device spaces not supported");
    error__report("to_colour_space", invalid);
}

colour to_colour_space__from_reflectance_data(const colour& c, std::int32_t target,
                                              std::uint32_t illuminant, std::uint32_t observer) {
    check_target(target, "to_colour_space__from_reflectance_data");
    // The curve is integrated under the requested pair, and the same pair is then used for the
    // translation and stored in the result.
    const colour_coordinates XYZ = tristimulus__integrate(c.curve, illuminant, observer);
    return build(target, translate__XYZ_to_any(XYZ, target, illuminant, observer), illuminant,
                 observer);
}

colour to_colour_space__from_colour_space(const colour& c, std::int32_t target) {
    switch (c.kind) {
    case colour_CIE_XYZ:
        return to_colour_space__from_CIE_XYZ(c, target);
    case colour_CIE_xyz:
        return to_colour_space__from_CIE_lxyz(c, target);
    case colour_CIE_xyY:
        return to_colour_space__from_CIE_xyY(c, target);
    case colour_CIE_Lab:
        return to_colour_space__from_CIE_Lab(c, target);
    case colour_CIE_Luv:
        return to_colour_space__from_CIE_Luv(c, target);
    case colour_CIE_LCh:
        return to_colour_space__from_CIE_LCh(c, target);
    case colour_Hunter_Lab:
        return to_colour_space__from_Hunter_Lab(c, target);
    default:
        error__report("to_colour_space__from_colour_space", invalid);
    }
}

colour to_colour_space__from_CIE_XYZ(const colour& c, std::int32_t target) {
    return convert(c, target, "to_colour_space__from_CIE_XYZ", no_direct_route);
}

// xyz has lost its luminance: every other kind is reached from XYZ at Y = 55.
colour to_colour_space__from_CIE_lxyz(const colour& c, std::int32_t target) {
    // xyz to xyY also takes the XYZ path, so its Y comes from that fixed luminance rather than
    // from any original.
    return convert(c, target, "to_colour_space__from_CIE_lxyz", no_direct_route);
}

colour to_colour_space__from_CIE_xyY(const colour& c, std::int32_t target) {
    return convert(
        c, target, "to_colour_space__from_CIE_xyY",
        [](const colour_coordinates& xyY, std::int32_t to) -> std::optional<colour_coordinates> {
            // Only xyz is direct; every other target from xyY goes through XYZ.
            if (to == colour_CIE_xyz)
                return translate__xyY_to_xyz(xyY);
            return std::nullopt;
        });
}

colour to_colour_space__from_CIE_Lab(const colour& c, std::int32_t target) {
    return convert(
        c, target, "to_colour_space__from_CIE_Lab",
        [](const colour_coordinates& Lab, std::int32_t to) -> std::optional<colour_coordinates> {
            // Lab to LCh is a polar rewrite that needs no white, so it skips XYZ.
            if (to == colour_CIE_LCh)
                return translate__Lab_to_LCh(Lab);
            return std::nullopt;
        });
}

colour to_colour_space__from_CIE_Luv(const colour& c, std::int32_t target) {
    return convert(c, target, "to_colour_space__from_CIE_Luv", no_direct_route);
}

colour to_colour_space__from_CIE_LCh(const colour& c, std::int32_t target) {
    return convert(
        c, target, "to_colour_space__from_CIE_LCh",
        [](const colour_coordinates& LCh, std::int32_t to) -> std::optional<colour_coordinates> {
            // The reverse of the Lab case: LCh to Lab directly, everything else through XYZ.
            if (to == colour_CIE_Lab)
                return translate__LCh_to_Lab(LCh);
            return std::nullopt;
        });
}

colour to_colour_space__from_Hunter_Lab(const colour& c, std::int32_t target) {
    return convert(c, target, "to_colour_space__from_Hunter_Lab", no_direct_route);
}

colour to_colour_space__from_device_tupple(const colour& c, std::int32_t target,
                                           std::uint32_t illuminant, std::uint32_t observer) {
    // Callers reaching this function without going through to_colour_space still get the kind
    // checked here.
    if (c.kind != colour_RGB_device)
        error__report("to_colour_space__from_device_tupple", invalid);
    return to_colour_space__from_RGB_device(c, target, illuminant, observer);
}

colour to_colour_space__from_RGB_device(const colour& c, std::int32_t target,
                                        std::uint32_t illuminant, std::uint32_t observer) {
    check_target(target, "to_colour_space__from_RGB_device");
    const __RGB_coordinate RGB{c.device[0], c.device[1], c.device[2], 0};
    // The Framework converts the first three device values to XYZ under the requested pair, and
    // the result carries that pair.
    const __XYZ_coordinate device_XYZ = framework__translate_RGB_record(RGB, illuminant, observer);
    const colour_coordinates XYZ{device_XYZ.X, device_XYZ.Y, device_XYZ.Z};
    return build(target, translate__XYZ_to_any(XYZ, target, illuminant, observer), illuminant,
                 observer);
}
