#pragma once

// The criteria of a separation request: an area criterion that picks pixels by position and a
// colour criterion that picks (or changes) the distinct colours of an object. Either may be
// absent (kind 0); a kind this library does not know counts as absent.
//
// Positions are signed and both ends of every range are included. Colours are absolute CIE LCh
// triples, hue in radians in (-pi, pi].

#include "toolbox/colour/colour_coordinates.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

// ---- Area criteria ----------------------------------------------------------------------------

enum separation_area_kind : std::uint8_t {
    separation_area_none = 0,
    separation_area_square = 1,
    separation_area_rectangle = 2,
    separation_area_polygon = 3,
    separation_area_polygon_pair = 4,
    separation_area_point_set = 5,
    separation_area_object_mask = 6,
    separation_area_custom = 7,
};

// Area flags, combined into one byte.
inline constexpr std::uint8_t separation_area_invert = 1;
// The source object's position is added to the object-relative pixel position before the test.
inline constexpr std::uint8_t separation_area_image_coordinates = 4;
// With a colour criterion as well, pixels outside the area are kept with their own colour.
inline constexpr std::uint8_t separation_area_keep_outside = 8;

struct separation_point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const separation_point&) const = default;
};
// A closed polygon: the last vertex joins the first.
using separation_polygon = std::vector<separation_point>;

// Answers whether the pixel at (x, y) lies in the area.
using separation_area_function = bool (*)(void* context, std::int32_t x, std::int32_t y);

struct separation_area {
    std::uint8_t kind = separation_area_none;
    std::uint8_t flags = 0;
    // Square and rectangle: columns left .. left + width, rows top .. top + height.
    std::int32_t left = 0, top = 0;
    std::uint32_t width = 0, height = 0;
    // The polygon; for a pair, the second polygon, the one that is tested.
    separation_polygon polygon;
    // A pair's mode byte and first polygon are kept with it; the test does not use them.
    std::uint8_t pair_mode = 0;
    separation_polygon first_polygon;
    // Point set: (x, y) packed as separation_criteria__point_key.
    std::unordered_set<std::uint64_t> points;
    // Object mask: the object whose pixels form the area.
    std::uint16_t mask_object = 0;
    separation_area_function function = nullptr;
    void* context = nullptr;
};

// The pixels of the masking object in image positions, built when a request is applied. A
// position outside the raster is outside the mask.
struct separation_mask {
    std::int64_t left = 0, top = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> inside; // width * height, row by row
};

separation_area separation_criteria__no_area();
separation_area separation_criteria__square(std::int32_t left, std::int32_t top, std::uint32_t size,
                                            std::uint8_t flags = 0);
// A rectangle whose width equals its height becomes a square.
separation_area separation_criteria__rectangle(std::int32_t left, std::int32_t top,
                                               std::uint32_t width, std::uint32_t height,
                                               std::uint8_t flags = 0);
// A polygon of four or more vertices that outlines an axis-aligned rectangle once becomes the
// rectangle (or square) of its bounding box.
separation_area separation_criteria__polygon(const separation_polygon& vertices,
                                             std::uint8_t flags = 0);
separation_area separation_criteria__polygon_pair(std::uint8_t mode,
                                                  const separation_polygon& first,
                                                  const separation_polygon& second,
                                                  std::uint8_t flags = 0);
// Repeated points count once.
separation_area separation_criteria__point_set(const std::vector<separation_point>& points,
                                               std::uint8_t flags = 0);
separation_area separation_criteria__object_mask(std::uint16_t object_id, std::uint8_t flags = 0);
separation_area separation_criteria__custom_area(separation_area_function function, void* context,
                                                 std::uint8_t flags = 0);

std::uint64_t separation_criteria__point_key(std::int32_t x, std::int32_t y);

// Whether (x, y) lies in the area, the invert flag not applied; an area without a known kind
// holds every position. The mask is consulted by the object-mask kind only (none: empty).
bool separation_criteria__area_contains(const separation_area& area, const separation_mask* mask,
                                        std::int64_t x, std::int64_t y);
// The same with the invert flag applied: whether the pixel passes.
bool separation_criteria__area_passes(const separation_area& area, const separation_mask* mask,
                                      std::int64_t x, std::int64_t y);

// Whether the polygon holds the point: a nonzero winding number of its edges around it, or,
// while the polygon-edges setting is on, the point lying on the rasterised line of an edge.
bool separation_criteria__polygon_contains(const separation_polygon& polygon, std::int64_t x,
                                           std::int64_t y);
// The process-wide polygon-edges setting; off at library start.
void separation_criteria__set_polygon_edges(bool on);
bool separation_criteria__polygon_edges();
// The library start and stop of the setting (both switch it off).
void separation_criteria__start();
void separation_criteria__stop();

// ---- Colour criteria --------------------------------------------------------------------------

enum separation_colour_kind : std::uint8_t {
    separation_colour_none = 0,
    separation_colour_LCh_box = 1,
    separation_colour_difference = 2,
    separation_colour_automatic = 3,
    separation_colour_snap_to_zero = 4,
    separation_colour_replace = 5,
    separation_colour_custom = 6,
};

// Colour flags, combined into one byte.
inline constexpr std::uint8_t separation_colour_invert = 1;
// Box and difference criteria: the stored values are offsets from the source object's base
// colour rather than absolute colours.
inline constexpr std::uint8_t separation_colour_relative = 2;

// Receives an absolute CIE LCh colour, may change it and answers whether it passes.
using separation_colour_function = bool (*)(void* context, colour_coordinates& LCh);

struct separation_colour {
    std::uint8_t kind = separation_colour_none;
    std::uint8_t flags = 0;
    // LCh box: (L min, C min, hue start) and (L max, C max, hue end); a hue end below the start
    // wraps the range through +-pi.
    colour_coordinates minimum{};
    colour_coordinates maximum{};
    // Colour difference and automatic: reference (difference only), tolerance, formula.
    colour_coordinates reference{};
    float tolerance = 0.0f;
    std::uint32_t formula = 0;
    // Snap to zero: the tolerances of L, C and h.
    colour_coordinates snap_tolerances{};
    // Replace components: which of L, C, h, and by what (none: the source's base colour).
    std::array<bool, 3> replace{};
    std::optional<colour_coordinates> replacement;
    separation_colour_function function = nullptr;
    void* context = nullptr;
};

separation_colour separation_criteria__no_colour();
separation_colour separation_criteria__LCh_box(const colour_coordinates& minimum,
                                               const colour_coordinates& maximum,
                                               std::uint8_t flags = 0);
separation_colour separation_criteria__colour_difference(const colour_coordinates& reference,
                                                         float tolerance, std::uint32_t formula,
                                                         std::uint8_t flags = 0);
separation_colour separation_criteria__automatic(float tolerance, std::uint32_t formula,
                                                 std::uint8_t flags = 0);
separation_colour separation_criteria__snap_to_zero(const colour_coordinates& tolerances,
                                                    std::uint8_t flags = 0);
separation_colour
separation_criteria__replace_components(bool L, bool C, bool h,
                                        const std::optional<colour_coordinates>& replacement,
                                        std::uint8_t flags = 0);
separation_colour separation_criteria__custom_colour(separation_colour_function function,
                                                     void* context, std::uint8_t flags = 0);

// Whether the criterion tests colours (box, difference, custom) or changes them (snap,
// replace, custom).
bool separation_criteria__changes_colours(const separation_colour& criterion);

// Applies the criterion to one absolute colour of an object whose base colour (under the
// request's illuminant and observer) is `base`: answers whether it passes and changes it where
// the kind does. A criterion without a known kind (or the automatic one) passes everything.
bool separation_criteria__colour_passes(const separation_colour& criterion, colour_coordinates& LCh,
                                        const colour_coordinates& base, std::uint32_t illuminant,
                                        std::uint32_t observer);

// ---- Request ----------------------------------------------------------------------------------

struct separation_request {
    separation_area area;
    separation_colour colour;
};
