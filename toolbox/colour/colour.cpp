/*
 * Builds, names, compares and reads colour records, where the meaningful payload field depends on
 * the record's kind. The builders fill the one payload their kind uses and then set the kind.
 * colour__equal and the getters switch on kind to decide which payload counts. Getters return the
 * stored triple when the colour already has the asked kind, and otherwise go through
 * translate__colour_specification. The device getter may first apply gloss compensation and
 * Framework adaptation. colour__start must run before colour__default_colour holds a colour, and
 * colour__stop clears it together with the curve state.
 */
#include "toolbox/colour/colour.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/gloss_compensation.h"
#include "toolbox/environment/framework_client.h"

#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

#include <cmath>
#include <utility>

// Index k here is index k of colour_details::further and of the array
// colour__parse_measurement_parameters returns, so the order must not change.
const std::array<const char*, measurement_parameter_count> measurement_parameter_keywords = {
    "Correlation", "Correlation time", "CorrAvgdEBefore", "CorrAvgdEAfter",      "CorrColorEQ",
    "CModel",      "CSerial number",   "CGeometry",       "CSpecular component", "CMeasArea",
    "CUV-Filter%", "CUV-Cutoff",       "CManufacture"};

namespace {

struct colour_state {
    colour default_colour;
};

// Module state: the default colour is set by colour__start and reset to an undefined colour by
// colour__stop.
colour_state colour_module;

constexpr const char* undefined_colour = "Colour Undefined";

// Relies on kinds 2 .. 8 being contiguous in colour_kind, from CIE XYZ through Hunter Lab.
bool is_colour_space(std::int32_t kind) {
    return kind >= colour_CIE_XYZ && kind <= colour_Hunter_Lab;
}

// Device values are whole numbers 0 .. 255 in 16-bit fields; a value outside what the field can
// hold is held at its nearest end rather than wrapped.
std::uint16_t device_value(float v) {
    // Rounds halves up, so 254.5 gives 255. The negated test also sends zero, negatives and NaN
    // (for which every comparison is false) to 0, and 70000 is held at 65535.
    const double rounded = std::floor(static_cast<double>(v) + 0.5);
    if (!(rounded > 0.0))
        return 0;
    if (rounded > 65535.0)
        return 65535;
    return static_cast<std::uint16_t>(rounded);
}

// Only the fields belonging to the details kind are compared, and further is never compared.
// Records without details (or of an unknown details kind) match whenever their kinds match.
bool details_equal(const colour_details& a, const colour_details& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case details_measurement:
        return a.aperture_name == b.aperture_name && a.UV == b.UV && a.geometry == b.geometry &&
               a.specular == b.specular && a.big_long_string == b.big_long_string;
    case details_keyboard:
        return a.keyboard_type == b.keyboard_type && a.keyboard_points == b.keyboard_points;
    default:
        return true;
    }
}

// Case folding covers only the ASCII letters a .. z. Strings of different length are rejected
// before any character is read.
bool names_equal(const std::string& a, const std::string& b, bool ignore_case) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (ignore_case) {
            if (x >= 'a' && x <= 'z')
                x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z')
                y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y)
            return false;
    }
    return true;
}

// The triple of a colour in `kind` under the pair: a colour of that kind answers its own triple
// whatever pair is asked for; an undefined colour answers zeros with a warning; any other colour
// is translated.
colour_coordinates coordinates_in(const colour& c, std::int32_t kind, std::uint32_t illuminant,
                                  std::uint32_t observer, std::int32_t device_argument_1,
                                  std::int32_t device_argument_2, const char* function) {
    if (c.kind == kind)
        return c.coordinates;
    if (c.kind == colour_undefined) {
        warning__report(function, undefined_colour);
        return {};
    }
    return translate__colour_specification(c, kind, illuminant, observer, device_argument_1,
                                           device_argument_2)
        .coordinates;
}

std::string_view trim(std::string_view text) {
    // Only spaces and tabs are trimmed, because the parser has already split items at line breaks
    // and semicolons.
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// ---- Colour-module state ----------------------------------------------------------------------

void colour__start() {
    curve__set_bandpass_default(true);
    colour_module.default_colour = colour__build(colour_CIE_xyY, 1, 1, 0.313f, 0.329f, 15.344f);
    curve__start();
}

void colour__stop() {
    // Stops in the reverse order of colour__start: the curve state first, then the default colour.
    curve__stop();
    colour_module.default_colour = colour{};
}

const colour& colour__default_colour() {
    return colour_module.default_colour;
}

// ---- Construction -----------------------------------------------------------------------------

colour colour__build(std::int32_t kind, std::uint32_t illuminant, std::uint32_t observer, float c1,
                     float c2, float c3) {
    colour c;
    // Kinds 2 .. 8 keep the illuminant and observer; the normalised and device kinds leave them 0.
    // CMYK kinds fall to the error branch, since three numbers cannot fill four channels.
    if (is_colour_space(kind)) {
        c.coordinates = {c1, c2, c3};
        c.illuminant = illuminant;
        c.observer = observer;
    } else if (kind == colour_RGB_norm || kind == colour_CMY_norm) {
        c.normalised = {c1, c2, c3, 0.0f};
    } else if (kind == colour_RGB_device || kind == colour_CMY_device) {
        // Example: 254.6, -3 and 300 store 255, 0 and 300; the fourth channel stays 0 for
        // three-channel kinds.
        c.device = {device_value(c1), device_value(c2), device_value(c3), 0};
    } else {
        error__report("colour__build(3)", "insufficient description");
    }
    // The kind is set whichever branch ran, so if error__report returns, the record has the asked
    // kind with an empty payload.
    c.kind = kind;
    return c;
}

colour colour__build_XYZ(const colour_coordinates& XYZ, std::uint32_t illuminant,
                         std::uint32_t observer) {
    return colour__build(colour_CIE_XYZ, illuminant, observer, XYZ[0], XYZ[1], XYZ[2]);
}

colour colour__build_LCh(const colour_coordinates& LCh, std::uint32_t illuminant,
                         std::uint32_t observer) {
    return colour__build(colour_CIE_LCh, illuminant, observer, LCh[0], LCh[1], LCh[2]);
}

colour colour__build_like(std::int32_t kind, std::uint32_t illuminant, std::uint32_t observer,
                          float c1, float c2, float c3, const colour& model) {
    colour c = colour__build(kind, illuminant, observer, c1, c2, c3);
    // Only gloss and details come from the model; its name and QTX fields are not carried over.
    c.gloss = model.gloss;
    c.details = model.details;
    return c;
}

colour colour__build_curve(std::int32_t source_kind, std::int32_t points, std::int32_t first,
                           std::int32_t step) {
    colour c;
    init_spectral_data_source(c.curve, source_kind, points, first, step);
    c.kind = colour_reflectance;
    return c;
}

colour colour__build_curve_by_points(std::int32_t source_kind, std::int32_t points) {
    // The source kind is checked against curve_source_measured .. curve_source_designed before the
    // grid is looked up for the point count.
    if (source_kind < curve_source_measured || source_kind > curve_source_designed)
        error__report("init_spectral_data_source", "value out of range");
    const curve_specification grid = colour__curve_specification(points);
    return colour__build_curve(source_kind, points, grid.first_wavelength,
                               grid.wavelength_step_size);
}

colour colour__copy(const colour& source) {
    return source;
}

void colour__dispose(colour& c) {
    // Only reflectance colours own curve data that needs curve__dispose. Resetting the whole
    // record afterwards also drops the name, gloss, details and QTX fields.
    if (c.kind == colour_reflectance)
        curve__dispose(c.curve);
    c = colour{};
}

// ---- Names ------------------------------------------------------------------------------------

bool colour__is_named(const colour& c) {
    return c.name.has_value();
}

std::optional<std::string> colour__get_name(const colour& c) {
    return c.name;
}

void colour__set_name(colour& c, std::optional<std::string_view> name) {
    if (name)
        c.name = std::string(*name);
    else
        c.name.reset();
}

colour colour__build_named(const colour& source, std::string_view name) {
    colour c = source;
    c.name = std::string(name);
    return c;
}

// ---- Comparison -------------------------------------------------------------------------------

bool colour__equal(const colour& a, const colour& b) {
    // Kind and details are compared first, so colours with equal values but different measurement
    // settings are unequal.
    if (a.kind != b.kind || !details_equal(a.details, b.details))
        return false;
    switch (a.kind) {
    case colour_reflectance:
        return curve__equal(a.curve, b.curve);
    case colour_CIE_XYZ:
    case colour_CIE_xyz:
    case colour_CIE_xyY:
    case colour_CIE_Lab:
    case colour_CIE_Luv:
    case colour_CIE_LCh:
    case colour_Hunter_Lab:
        // The illuminant and observer must match exactly, while each coordinate only needs to
        // agree within the tolerance.
        return a.illuminant == b.illuminant && a.observer == b.observer &&
               tolerance__equal(a.coordinates[0], b.coordinates[0]) &&
               tolerance__equal(a.coordinates[1], b.coordinates[1]) &&
               tolerance__equal(a.coordinates[2], b.coordinates[2]);
    case colour_RGB_norm:
    case colour_CMY_norm:
    case colour_CMYK_norm: {
        const std::size_t count = a.kind == colour_CMYK_norm ? 4 : 3;
        for (std::size_t i = 0; i < count; ++i)
            if (!tolerance__equal(a.normalised[i], b.normalised[i]))
                return false;
        return true;
    }
    case colour_RGB_device:
    case colour_CMY_device:
    case colour_CMYK_device: {
        const std::size_t count = a.kind == colour_CMYK_device ? 4 : 3;
        for (std::size_t i = 0; i < count; ++i)
            if (a.device[i] != b.device[i])
                return false;
        return true;
    }
    // Undefined and unknown kinds carry no payload to compare, so even two identical such records
    // are unequal.
    default:
        return false;
    }
}

bool colour__equal_named(const colour& a, const colour& b, bool ignore_case) {
    if (a.name.has_value() != b.name.has_value())
        return false;
    // After the presence test, a name on a implies a name on b, so dereferencing both is sound
    // here.
    if (a.name && !names_equal(*a.name, *b.name, ignore_case))
        return false;
    return colour__equal(a, b);
}

// ---- Coordinates ------------------------------------------------------------------------------

colour_coordinates colour__get_CIE_XYZ_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2) {
    return coordinates_in(c, colour_CIE_XYZ, illuminant, observer, device_argument_1,
                          device_argument_2, "colour__get_CIE_XYZ_coordinate");
}

colour_coordinates colour__get_CIE_xyY_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2) {
    return coordinates_in(c, colour_CIE_xyY, illuminant, observer, device_argument_1,
                          device_argument_2, "colour__get_CIE_xyY_coordinate");
}

colour_coordinates colour__get_CIE_Lab_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2) {
    return coordinates_in(c, colour_CIE_Lab, illuminant, observer, device_argument_1,
                          device_argument_2, "colour__get_CIE_Lab_coordinate");
}

colour_coordinates colour__get_CIE_LCh_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2) {
    return coordinates_in(c, colour_CIE_LCh, illuminant, observer, device_argument_1,
                          device_argument_2, "colour__get_CIE_LCh_coordinate");
}

std::array<std::uint16_t, 3>
colour__get_RGB_device_tripple(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                               bool adapt, bool compensate_gloss, std::int32_t device_argument_1,
                               std::int32_t device_argument_2) {
    constexpr const char* function = "colour__get_RGB_device_tripple";
    // A colour already in device RGB is returned as stored: no gloss compensation, no adaptation,
    // and the illuminant and observer are ignored.
    if (c.kind == colour_RGB_device)
        return {c.device[0], c.device[1], c.device[2]};
    if (c.kind == colour_undefined) {
        warning__report(function, undefined_colour);
        return {0, 0, 0};
    }
    colour working = colour__compensate_gloss(c, compensate_gloss, illuminant, observer,
                                              device_argument_1, device_argument_2);
    // The first device argument doubles as the translation's adaptation switch unless the explicit
    // adaptation below turns it off.
    std::int32_t translation_switch = device_argument_1;
    if (adapt) {
        const colour_coordinates XYZ =
            coordinates_in(working, colour_CIE_XYZ, illuminant, observer, device_argument_1,
                           device_argument_2, function);
        // The first device argument is passed as a yes/no switch (any non-zero value is on), and
        // the second is passed unchanged.
        const __XYZ_coordinate adapted =
            framework__adapt({XYZ[0], XYZ[1], XYZ[2]}, illuminant, observer, device_argument_1 != 0,
                             device_argument_2);
        working = colour__build_XYZ({adapted.X, adapted.Y, adapted.Z}, illuminant, observer);
        // The colour is now relative to the device white: the device translation must not adapt
        // it a second time.
        translation_switch = 0;
    }
    const colour device = translate__colour_specification(
        working, colour_RGB_device, illuminant, observer, translation_switch, device_argument_2);
    return {device.device[0], device.device[1], device.device[2]};
}

// ---- Labels -----------------------------------------------------------------------------------

const char* colour__kind_name(std::int32_t kind) {
    // Indexed directly by kind, so this order must follow colour_kind from 0 to 14.
    static constexpr const char* names[] = {
        "Colour Undefined", "Reflectance Data", "CIE XYZ",    "CIE xyz",    "CIE xyY",
        "CIE Lab",          "CIE Luv",          "CIE LCh",    "Hunter Lab", "RGB norm",
        "CMY norm",         "CMYK norm",        "RGB device", "CMY device", "CMYK device"};
    if (kind < 0 || kind > colour_CMYK_device)
        return "Unknown Colour";
    return names[kind];
}

std::optional<std::array<const char*, 3>> colour__coordinate_labels(std::int32_t kind) {
    // Kinds without an entry here (undefined, reflectance, CMY, CMYK and both CMYK forms) get no
    // labels.
    switch (kind) {
    case colour_CIE_XYZ:
        return std::array<const char*, 3>{"X", "Y", "Z"};
    case colour_CIE_xyz:
        return std::array<const char*, 3>{"lx", "ly", "lz"};
    case colour_CIE_xyY:
        return std::array<const char*, 3>{"x", "y", "Y"};
    case colour_CIE_Lab:
        return std::array<const char*, 3>{"Lightness", "a", "b"};
    case colour_CIE_Luv:
        return std::array<const char*, 3>{"Lightness", "u", "v"};
    case colour_CIE_LCh:
        return std::array<const char*, 3>{"Lightness", "Chroma", "Hue (Degrees)"};
    case colour_Hunter_Lab:
        return std::array<const char*, 3>{"Hunter Lightness", "Hunter a", "Hunter b"};
    case colour_RGB_norm:
        return std::array<const char*, 3>{"R (Norm 0 .. 1.0)", "G (Norm 0 .. 1.0)",
                                          "B (Norm 0 .. 1.0)"};
    case colour_RGB_device:
        return std::array<const char*, 3>{"R (Device 0 .. 255)", "G (Device 0 .. 255)",
                                          "B (Device 0 .. 255)"};
    default:
        return std::nullopt;
    }
}

// ---- Details ----------------------------------------------------------------------------------

std::array<std::string, measurement_parameter_count>
colour__parse_measurement_parameters(std::string_view text) {
    std::array<std::string, measurement_parameter_count> values;
    std::array<bool, measurement_parameter_count> found{};
    std::size_t start = 0;
    // The loop condition allows start to equal the size, so a final empty item after a trailing
    // separator is visited. The loop stops once start passes the size after the last item.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(";\t\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view item = text.substr(start, end - start);
        // "=" is looked for before ":". For example, in "CModel: X=1" the "=" is found first, so
        // the keyword "CModel: X" matches nothing.
        std::size_t separator = item.find('=');
        if (separator == std::string_view::npos)
            separator = item.find(':');
        if (separator != std::string_view::npos) {
            const std::string_view keyword = trim(item.substr(0, separator));
            for (std::size_t k = 0; k < measurement_parameter_count; ++k) {
                // The found flag keeps the first value of a keyword, so later repeats in the text
                // do not overwrite it.
                if (!found[k] && keyword == measurement_parameter_keywords[k]) {
                    // Example: "CModel = S; CGeometry:d/8" stores "S" at index 5 and "d/8" at
                    // index 7, and leaves every other entry empty.
                    values[k] = std::string(trim(item.substr(separator + 1)));
                    found[k] = true;
                }
            }
        }
        start = end + 1;
    }
    return values;
}
