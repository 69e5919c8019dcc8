#pragma once

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/colour/curve.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The kinds of colour the record holds. Stored records may carry any number; those outside
// 0 .. 14 are shown as "Unknown Colour" and hold no payload.
enum colour_kind : std::int32_t {
    colour_undefined = 0,
    colour_reflectance = 1, // "Reflectance Data"
    colour_CIE_XYZ = 2,
    colour_CIE_xyz = 3,
    colour_CIE_xyY = 4,
    colour_CIE_Lab = 5,
    colour_CIE_Luv = 6,
    colour_CIE_LCh = 7, // hue in radians
    colour_Hunter_Lab = 8,
    colour_RGB_norm = 9,
    colour_CMY_norm = 10,
    colour_CMYK_norm = 11,
    colour_RGB_device = 12,
    colour_CMY_device = 13,
    colour_CMYK_device = 14,
};

// What the details of a colour describe.
enum colour_details_kind : std::int32_t {
    details_none = 0,
    details_measurement = 1,
    details_keyboard = 2,
};

// Device values 0 .. 255 (three used for RGB and CMY, four for CMYK).
using device_tupple = std::array<std::uint16_t, 4>;

// The keywords of an instrument's parameter text, in the order of the further detail texts they
// fill.
inline constexpr std::size_t measurement_parameter_count = 13;
extern const std::array<const char*, measurement_parameter_count> measurement_parameter_keywords;

// How a colour was obtained: by measurement (instrument settings) or typed in at the keyboard.
struct colour_details {
    std::int32_t kind = details_none;
    // Measurement.
    std::string aperture_name;
    std::int32_t UV = 0;
    std::string geometry;
    std::string specular;
    std::string big_long_string; // the instrument's parameter text
    // The values of the parameter text's keywords (measurement_parameter_keywords), taken from
    // big_long_string; copied with the details, not stored by the file form.
    std::array<std::string, measurement_parameter_count> further;
    // Keyboard entry.
    std::string keyboard_type;
    std::int32_t keyboard_points = 0;

    bool operator==(const colour_details&) const = default;
};

struct colour_gloss {
    std::int32_t geometry = 0; // gloss measuring geometry code
    float value = 0.0f;        // gloss reading
    bool operator==(const colour_gloss&) const = default;
};

// The raw fields of a colour read from a QTX file: the delimiter and the field names and data
// texts, each joined by the delimiter, with the number of fields.
struct colour_QTX_extra {
    std::string delimiter;
    std::string fields;
    std::string data;
    std::int32_t count = 0;
    bool operator==(const colour_QTX_extra&) const = default;
};

// One colour. A value type: copies are deep, and a disposed colour is kind 0 with nothing else.
// Only the payload of the current kind has meaning.
struct colour {
    std::int32_t kind = colour_undefined;
    spectral_curve curve;              // kind 1
    colour_coordinates coordinates{};  // kinds 2 .. 8
    std::uint32_t illuminant = 0;      // kinds 2 .. 8
    std::uint32_t observer = 0;        // kinds 2 .. 8
    std::array<float, 4> normalised{}; // kinds 9 .. 11 (three used by 9 and 10)
    device_tupple device{};            // kinds 12 .. 14 (three used by 12 and 13)
    std::optional<colour_gloss> gloss;
    colour_details details;
    std::optional<colour_QTX_extra> QTX_extra;
    std::optional<std::string> name;
};

// ---- Colour-module state ----------------------------------------------------------------------

// Sets the library's default colour and the bandpass default of new curves, and reads the curve
// specifications; colour__stop forgets them.
void colour__start();
void colour__stop();
// CIE xyY (0.313, 0.329, 15.344) under illuminant 1 and observer 1.
const colour& colour__default_colour();

// ---- Construction -----------------------------------------------------------------------------

// A colour of kinds 2 .. 10, 12 or 13 from three numbers: floats for 2 .. 10 (with the
// illuminant and observer for 2 .. 8), values rounded to the nearest integer for 12 and 13. Other
// kinds raise "insufficient description" under "colour__build(3)".
colour colour__build(std::int32_t kind, std::uint32_t illuminant, std::uint32_t observer, float c1,
                     float c2, float c3);
colour colour__build_XYZ(const colour_coordinates& XYZ, std::uint32_t illuminant,
                         std::uint32_t observer);
colour colour__build_LCh(const colour_coordinates& LCh, std::uint32_t illuminant,
                         std::uint32_t observer);
// As colour__build, with the gloss and the details of `model`.
colour colour__build_like(std::int32_t kind, std::uint32_t illuminant, std::uint32_t observer,
                          float c1, float c2, float c3, const colour& model);
// Reflectance colours of zero values (init_spectral_data_source); the second takes the grid from
// the curve specifications.
colour colour__build_curve(std::int32_t source_kind, std::int32_t points, std::int32_t first,
                           std::int32_t step);
colour colour__build_curve_by_points(std::int32_t source_kind, std::int32_t points);

colour colour__copy(const colour& source);
// Frees everything the colour holds; it becomes kind 0.
void colour__dispose(colour& c);

// ---- Names ------------------------------------------------------------------------------------

bool colour__is_named(const colour& c);
std::optional<std::string> colour__get_name(const colour& c);
// Replaces the name; no name clears it.
void colour__set_name(colour& c, std::optional<std::string_view> name);
colour colour__build_named(const colour& source, std::string_view name);

// ---- Comparison -------------------------------------------------------------------------------

// Same kind, same details and, by kind: equal curves; same illuminant and observer and
// coordinates within the tolerance; normalised values within the tolerance; equal device values.
// Colours of kind 0 or unknown kinds are never equal.
bool colour__equal(const colour& a, const colour& b);
// Unnamed colours compare as colour__equal; named ones also need equal names (letter case
// ignored when asked); a named and an unnamed colour differ.
bool colour__equal_named(const colour& a, const colour& b, bool ignore_case);

// ---- Coordinates ------------------------------------------------------------------------------
// Each answers the stored triple of a colour of its kind, whatever illuminant and observer are
// asked for; kind 0 warns "Colour Undefined" and answers zeros; a colour of any other kind is
// translated under the pair (translate__colour_specification) and the triple taken from it.

colour_coordinates colour__get_CIE_XYZ_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2);
colour_coordinates colour__get_CIE_xyY_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2);
colour_coordinates colour__get_CIE_Lab_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2);
colour_coordinates colour__get_CIE_LCh_coordinate(const colour& c, std::uint32_t illuminant,
                                                  std::uint32_t observer,
                                                  std::int32_t device_argument_1,
                                                  std::int32_t device_argument_2);

// The R, G, B of an "RGB device" colour; kind 0 warns "Colour Undefined" and answers zeros. Any
// other colour is gloss-compensated (when asked), adapted to the device white by the Framework
// (when asked, with the adaptation switch and gamut-mode code of the device arguments) and
// translated to device RGB. An adapted colour is translated with the switch off, so that it is
// adapted once.
std::array<std::uint16_t, 3>
colour__get_RGB_device_tripple(const colour& c, std::uint32_t illuminant, std::uint32_t observer,
                               bool adapt, bool compensate_gloss, std::int32_t device_argument_1,
                               std::int32_t device_argument_2);

// ---- Labels -----------------------------------------------------------------------------------

// "Colour Undefined", "Reflectance Data", "CIE XYZ", ... "CMYK device"; "Unknown Colour".
const char* colour__kind_name(std::int32_t kind);
// The three coordinate labels of a kind that has them ("X", "Y", "Z" ...), else none.
std::optional<std::array<const char*, 3>> colour__coordinate_labels(std::int32_t kind);

// ---- Details ----------------------------------------------------------------------------------

// The values of the keywords found in an instrument parameter text. The text is a list of items
// separated by ";", tabs or line breaks, each a keyword, "=" (or ":") and its value; blanks
// around both are dropped and unknown keywords ignored. The first value of a keyword counts.
std::array<std::string, measurement_parameter_count>
colour__parse_measurement_parameters(std::string_view text);
