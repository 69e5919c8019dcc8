/*
 * Builds base_colour records and refreshes their derived data: base_colour__build stores a colour
 * as a reflectance, and the set_* functions derive the working colour, gamut flag, device and
 * caption RGB and display text from that reflectance. The kind the working colour is translated to
 * is one library-wide value in the anonymous-namespace state. start and stop reset it to CIE LCh,
 * and base_colour__set_working_colour_kind changes it only to kinds with working coordinates.
 * Records keep the working colour they were last given, so their working data are recomputed by
 * calling a set_* function again.
 */
#include "toolbox/base_colour/base_colour.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/number.h"

#include <cmath>
#include <ctime>
#include <numbers>

namespace {

// Device arguments for translations that never reach a device: no adaptation, gamut mode 5.
constexpr std::int32_t no_adaptation = 0;
constexpr std::int32_t unmarked_gamut = 5;

// The one piece of shared state: every translation to the working colour reads it.
struct base_colour_state {
    std::int32_t working_colour_kind = colour_CIE_LCh;
};
base_colour_state state;

// Accepts every kind numbered from colour_CIE_XYZ through colour_Hunter_Lab, plus device RGB; the
// range test depends on how those kinds are numbered.
bool has_working_coordinates(std::int32_t kind) {
    return (kind >= colour_CIE_XYZ && kind <= colour_Hunter_Lab) || kind == colour_RGB_device;
}

void check_reflectance(const base_colour& base, const char* function) {
    if (base.reflectance.kind != colour_reflectance)
        error__report(function, "invalid colour specification");
}

// Only the reflectance is translated; the second and third colours are never used here.
void set_working_colour(base_colour& base, std::uint32_t illuminant, std::uint32_t observer,
                        std::int32_t device_argument_1, std::int32_t device_argument_2) {
    base.working =
        translate__colour_specification(base.reflectance, state.working_colour_kind, illuminant,
                                        observer, device_argument_1, device_argument_2);
}

} // namespace

void base_colour__set_working_colour_kind(std::int32_t kind) {
    // An unsupported kind only warns, leaving the current kind in place.
    if (!has_working_coordinates(kind)) {
        warning__report("base_colour__set_working_colour_kind", "invalid colour specification");
        return;
    }
    state.working_colour_kind = kind;
}

std::int32_t base_colour__get_working_colour_kind() {
    return state.working_colour_kind;
}

void base_colour__start() {
    state = base_colour_state{};
}

void base_colour__stop() {
    state = base_colour_state{};
}

base_colour base_colour__build(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                               std::uint32_t time) {
    base_colour base;
    // Translated with no adaptation, then the source colour's name is set on the result; working
    // data stay at their empty defaults.
    base.reflectance = translate__colour_specification(c, colour_reflectance, illuminant, observer,
                                                       no_adaptation, unmarked_gamut);
    colour__set_name(base.reflectance, c.name);
    base.time = time;
    return base;
}

base_colour base_colour__build_now(const colour& c, std::uint32_t illuminant,
                                   std::uint32_t observer) {
    return base_colour__build(c, illuminant, observer,
                              static_cast<std::uint32_t>(std::time(nullptr)));
}

base_colour base_colour__copy(const base_colour& source) {
    return source;
}

void base_colour__set_all_working_data(base_colour& base, std::uint32_t illuminant,
                                       std::uint32_t observer, std::int32_t device_argument_1,
                                       std::int32_t device_argument_2) {
    // The working colour is translated first because, when the working kind is XYZ, the XYZ for
    // the gamut test is read from it rather than from the reflectance.
    check_reflectance(base, "base_colour__set_all_working_data");
    set_working_colour(base, illuminant, observer, device_argument_1, device_argument_2);
    const colour& XYZ_source =
        state.working_colour_kind == colour_CIE_XYZ ? base.working : base.reflectance;
    const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(
        XYZ_source, illuminant, observer, device_argument_1, device_argument_2);
    base.in_gamut = framework__is_in_gamut({XYZ[0], XYZ[1], XYZ[2]}, illuminant, observer);
    base.device_RGB = colour__get_RGB_device_tripple(base.reflectance, illuminant, observer, false,
                                                     false, device_argument_1, device_argument_2);
    // Summed in int, so three uint16 channels cannot overflow. Example: RGB (100, 100, 100) sums
    // to 300, below 384, giving white caption 255; (200, 200, 200) sums to 600, giving black
    // caption 0.
    const int sum = base.device_RGB[0] + base.device_RGB[1] + base.device_RGB[2];
    const std::uint16_t caption = sum < 384 ? 255 : 0;
    for (std::size_t i = 0; i < 3; ++i) {
        base.normalised_RGB[i] = static_cast<float>(base.device_RGB[i]) / 255.0f;
        base.caption_RGB[i] = caption;
        base.normalised_caption_RGB[i] = static_cast<float>(caption) / 255.0f;
    }
    base.display_text = base_colour__display_text(base.working, base.in_gamut);
}

void base_colour__set_working_tri_stimulus_data(base_colour& base, std::uint32_t illuminant,
                                                std::uint32_t observer) {
    check_reflectance(base, "base_colour__set_working_tri_stimulus_data");
    set_working_colour(base, illuminant, observer, no_adaptation, unmarked_gamut);
    // in_gamut is not recomputed, so the "GW " prefix reflects the last full computation; a
    // freshly built record has false and gets the prefix.
    base.display_text = base_colour__display_text(base.working, base.in_gamut);
}

std::string base_colour__display_text(const colour& working, bool in_gamut) {
    const auto labels = colour__coordinate_labels(working.kind);
    // A kind without labels or working coordinates yields only the gamut prefix.
    if (!labels || !has_working_coordinates(working.kind))
        return in_gamut ? "" : "GW ";
    std::array<float, 3> values{};
    if (working.kind == colour_RGB_device) {
        // Device RGB is shown from its device channels, not its coordinates.
        for (std::size_t i = 0; i < 3; ++i)
            values[i] = working.device[i];
    } else {
        values = working.coordinates;
        // The hue is held in radians and shown in degrees, as its label says.
        if (working.kind == colour_CIE_LCh)
            values[2] = static_cast<float>(values[2] * 180.0 / std::numbers::pi);
    }
    std::string text = in_gamut ? "" : "GW ";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0)
            text += ' ';
        text += (*labels)[i];
        text += number__format(values[i], 2, 8, true);
    }
    return text;
}

void base_colour__dispose_base_colour(base_colour& base) {
    // Freeing never fails: a record that does not hold a reflectance is freed all the same.
    if (base.reflectance.kind != colour_reflectance)
        warning__report("Base Colour Diposal", "ERROR [base_colour__dispose_base_colour] :: trying "
                                               "to dispose of a non-base colour");
    // Resets the record to a default-constructed one.
    base = base_colour{};
}
