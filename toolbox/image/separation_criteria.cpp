/*
 * Builds the area and colour criteria of a separation request and tests pixels and colours against
 * them. Each builder fills only the fields its kind uses. The area tests pick their rule from the
 * kind. Polygon tests use a winding number and, while a process-wide setting is on, the rasterised
 * edges; start and stop reset that setting. The colour test either checks one absolute LCh colour
 * or changes it in place. The relative flag shifts a box or a reference by the source's base
 * colour.
 */
#include "toolbox/image/separation_criteria.h"

#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Cross products of 32-bit coordinate differences need 66 bits.
__extension__ using wide = __int128;

// State shared by every polygon test in the process. Start and stop reset it by assigning a fresh
// default value, so any field added here starts off too.
struct criteria_state {
    bool polygon_edges = false;
};

criteria_state state;

// Floor of n / d for d > 0.
wide floor_divide(wide n, wide d) {
    // C++ division truncates toward zero, so a negative quotient with a remainder is one too high
    // and is stepped down. Example: n = -3, d = 2 gives q = -1 with remainder -1, and the result
    // is -2, the floor of -1.5.
    wide q = n / d;
    if (n % d != 0 && n < 0)
        --q;
    return q;
}

// Whether (x, y) is one of the pixels of the line from a to b as a raster line draws it: one
// pixel per step along the longer axis, the other coordinate the nearest to the true line
// (halves rounded up). Endpoints are ordered first, so both directions give the same pixels.
bool on_raster_line(separation_point a, separation_point b, std::int64_t x, std::int64_t y) {
    // When |dx| equals |dy| the x axis counts as major. A zero-length major span then forces a
    // zero minor span as well.
    const bool x_major = std::llabs(std::int64_t{b.x} - a.x) >= std::llabs(std::int64_t{b.y} - a.y);
    std::int64_t a_major = x_major ? a.x : a.y, a_minor = x_major ? a.y : a.x;
    std::int64_t b_major = x_major ? b.x : b.y, b_minor = x_major ? b.y : b.x;
    const std::int64_t p_major = x_major ? x : y, p_minor = x_major ? y : x;
    // Ordering the endpoints by the major coordinate makes the rounding below run from the same
    // end whichever way the edge is stored.
    if (b_major < a_major) {
        std::swap(a_major, b_major);
        std::swap(a_minor, b_minor);
    }
    if (p_major < a_major || p_major > b_major)
        return false;
    const wide d_major = b_major - a_major;
    // The major span is zero only when both endpoints coincide, so the edge is a single pixel.
    if (d_major == 0)
        return p_minor == a_minor;
    const wide t = p_major - a_major;
    const wide d_minor = b_minor - a_minor;
    // This rounds t * d_minor / d_major to the nearest integer, with halves going up. Example: a =
    // (0,0), b = (4,1), t = 2 gives floor((4 + 4) / 8) = 1, so (2,1) is on the line; t = 1 gives
    // floor((2 + 4) / 8) = 0, so (1,0) is on it.
    const wide minor = a_minor + floor_divide(2 * t * d_minor + d_major, 2 * d_major);
    return minor == p_minor;
}

// Which side of the line through a and b the point lies: > 0 left, < 0 right, 0 on it.
wide side(separation_point a, separation_point b, std::int64_t x, std::int64_t y) {
    // The cross product of (b - a) and (p - a). Coordinate differences can take 33 bits, so the
    // products are formed in the 128-bit type.
    return wide{std::int64_t{b.x} - a.x} * (y - a.y) - wide{x - a.x} * (std::int64_t{b.y} - a.y);
}

// The winding number of the closed polygon around the point (Sunday's crossing rule).
std::int64_t winding_number(const separation_polygon& polygon, std::int64_t x, std::int64_t y) {
    std::int64_t winding = 0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const separation_point a = polygon[i];
        const separation_point b = polygon[(i + 1) % n];
        // The half-open test a.y <= y < b.y counts a vertex that lies on the point's row only
        // once. A point exactly on an edge gives side 0 and is not counted, which is why edges
        // have their own test.
        if (a.y <= y) {
            if (b.y > y && side(a, b, x, y) > 0)
                ++winding;
        } else if (b.y <= y && side(a, b, x, y) < 0) {
            --winding;
        }
    }
    return winding;
}

// The rectangle a polygon outlines: every edge on the border of the bounding box and the
// enclosed area that of the box, so the outline goes round it exactly once.
std::optional<separation_area> outlined_rectangle(const separation_polygon& vertices,
                                                  std::uint8_t flags) {
    // Fewer than four vertices cannot outline a rectangle; such a polygon stays a polygon.
    if (vertices.size() < 4)
        return std::nullopt;
    std::int64_t left = vertices[0].x, right = left, top = vertices[0].y, bottom = top;
    for (const separation_point& p : vertices) {
        left = std::min<std::int64_t>(left, p.x);
        right = std::max<std::int64_t>(right, p.x);
        top = std::min<std::int64_t>(top, p.y);
        bottom = std::max<std::int64_t>(bottom, p.y);
    }
    // A box with zero width or zero height has no area, so the vertices stay a polygon.
    if (left == right || top == bottom)
        return std::nullopt;
    wide twice_area = 0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const separation_point a = vertices[i];
        const separation_point b = vertices[(i + 1) % vertices.size()];
        // Every edge must be axis-aligned and lie on the box's border. A repeated vertex on the
        // border passes this check.
        const bool on_horizontal_border = a.y == b.y && (a.y == top || a.y == bottom);
        const bool on_vertical_border = a.x == b.x && (a.x == left || a.x == right);
        if (!on_horizontal_border && !on_vertical_border)
            return std::nullopt;
        // The shoelace sum gives twice the signed area. Its sign follows the direction of travel,
        // so only its magnitude is compared.
        twice_area += wide{a.x} * b.y - wide{b.x} * a.y;
    }
    if (twice_area < 0)
        twice_area = -twice_area;
    // Matching the box's area rejects outlines that double back or go round more than once.
    // Example: a 4 by 2 box must give exactly 16 here.
    if (twice_area != 2 * wide{right - left} * (bottom - top))
        return std::nullopt;
    // Both differences fit in 32 unsigned bits because the bounds come from 32-bit signed
    // coordinates.
    return separation_criteria__rectangle(
        static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
        static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top), flags);
}

bool within_box(float v, float low, float high) {
    // Values within the shared tolerance outside either bound still count as inside.
    return v - low >= -tolerance && high - v >= -tolerance;
}

bool within_hue_range(float h, float start, float end) {
    if (tolerance__less(end, start)) // the range wraps through +-pi
        return h - start >= -tolerance || end - h >= -tolerance;
    return within_box(h, start, end);
}

} // namespace

// ---- Area criteria ----------------------------------------------------------------------------

separation_area separation_criteria__no_area() {
    return separation_area{};
}

separation_area separation_criteria__square(std::int32_t left, std::int32_t top, std::uint32_t size,
                                            std::uint8_t flags) {
    separation_area area;
    area.kind = separation_area_square;
    area.flags = flags;
    area.left = left;
    area.top = top;
    area.width = size;
    area.height = size;
    return area;
}

separation_area separation_criteria__rectangle(std::int32_t left, std::int32_t top,
                                               std::uint32_t width, std::uint32_t height,
                                               std::uint8_t flags) {
    if (width == height)
        return separation_criteria__square(left, top, width, flags);
    // The square builder sets position and flags; kind and size are overwritten here so the sides
    // can differ.
    separation_area area = separation_criteria__square(left, top, 0, flags);
    area.kind = separation_area_rectangle;
    area.width = width;
    area.height = height;
    return area;
}

separation_area separation_criteria__polygon(const separation_polygon& vertices,
                                             std::uint8_t flags) {
    // A polygon that outlines a rectangle is stored as that rectangle or square, and its vertices
    // are dropped.
    if (std::optional<separation_area> rectangle = outlined_rectangle(vertices, flags))
        return std::move(*rectangle);
    separation_area area;
    area.kind = separation_area_polygon;
    area.flags = flags;
    area.polygon = vertices;
    return area;
}

separation_area separation_criteria__polygon_pair(std::uint8_t mode,
                                                  const separation_polygon& first,
                                                  const separation_polygon& second,
                                                  std::uint8_t flags) {
    separation_area area;
    area.kind = separation_area_polygon_pair;
    area.flags = flags;
    area.pair_mode = mode;
    area.first_polygon = first;
    // The second polygon goes in the field that the containment test reads.
    area.polygon = second;
    return area;
}

separation_area separation_criteria__point_set(const std::vector<separation_point>& points,
                                               std::uint8_t flags) {
    separation_area area;
    area.kind = separation_area_point_set;
    area.flags = flags;
    area.points.reserve(points.size());
    // Packed keys in a set make repeated points count once.
    for (const separation_point& p : points)
        area.points.insert(separation_criteria__point_key(p.x, p.y));
    return area;
}

separation_area separation_criteria__object_mask(std::uint16_t object_id, std::uint8_t flags) {
    separation_area area;
    area.kind = separation_area_object_mask;
    area.flags = flags;
    area.mask_object = object_id;
    return area;
}

separation_area separation_criteria__custom_area(separation_area_function function, void* context,
                                                 std::uint8_t flags) {
    separation_area area;
    area.kind = separation_area_custom;
    area.flags = flags;
    area.function = function;
    area.context = context;
    return area;
}

std::uint64_t separation_criteria__point_key(std::int32_t x, std::int32_t y) {
    // x goes to the high word and y to the low word, both cast through uint32 so that negative
    // values map one to one. Example: (-1, 2) gives 0xFFFFFFFF00000002.
    return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
}

bool separation_criteria__area_contains(const separation_area& area, const separation_mask* mask,
                                        std::int64_t x, std::int64_t y) {
    switch (area.kind) {
    case separation_area_square:
    case separation_area_rectangle:
        // Both ends are included and the sums are taken in 64 bits. A square at left 10 with size
        // 5 therefore holds columns 10 through 15, six in all.
        return x >= area.left && x <= std::int64_t{area.left} + area.width && y >= area.top &&
               y <= std::int64_t{area.top} + area.height;
    case separation_area_polygon:
    case separation_area_polygon_pair:
        return separation_criteria__polygon_contains(area.polygon, x, y);
    case separation_area_point_set:
        // Positions outside the 32-bit range are rejected before narrowing, so they cannot wrap
        // onto another point's key.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            return false;
        return area.points.contains(separation_criteria__point_key(static_cast<std::int32_t>(x),
                                                                   static_cast<std::int32_t>(y)));
    case separation_area_object_mask: {
        if (!mask)
            return false;
        // The position is shifted into the mask raster, then read row by row at row * width +
        // column.
        const std::int64_t column = x - mask->left;
        const std::int64_t row = y - mask->top;
        if (column < 0 || row < 0 || column >= mask->width || row >= mask->height)
            return false;
        return mask->inside[static_cast<std::size_t>(row) * mask->width +
                            static_cast<std::size_t>(column)] != 0;
    }
    case separation_area_custom:
        // A missing function counts as outside the area here, whereas a missing colour function
        // passes.
        if (!area.function || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            return false;
        return area.function(area.context, static_cast<std::int32_t>(x),
                             static_cast<std::int32_t>(y));
    default:
        return true;
    }
}

bool separation_criteria__area_passes(const separation_area& area, const separation_mask* mask,
                                      std::int64_t x, std::int64_t y) {
    const bool inside = separation_criteria__area_contains(area, mask, x, y);
    // With the invert flag, an area of unknown kind, which holds every position, passes none.
    return (area.flags & separation_area_invert) ? !inside : inside;
}

bool separation_criteria__polygon_contains(const separation_polygon& polygon, std::int64_t x,
                                           std::int64_t y) {
    // An empty polygon holds nothing, whatever the edges setting.
    if (polygon.empty())
        return false;
    if (winding_number(polygon, x, y) != 0)
        return true;
    // Edges are checked only for points the winding rule left outside, and only while the setting
    // is on.
    if (!state.polygon_edges)
        return false;
    // The modulo includes the closing edge from the last vertex back to the first.
    for (std::size_t i = 0; i < polygon.size(); ++i)
        if (on_raster_line(polygon[i], polygon[(i + 1) % polygon.size()], x, y))
            return true;
    return false;
}

void separation_criteria__set_polygon_edges(bool on) {
    state.polygon_edges = on;
}

bool separation_criteria__polygon_edges() {
    return state.polygon_edges;
}

// Start and stop make the same reset, so a restarted library begins with edges off.
void separation_criteria__start() {
    state = criteria_state{};
}

void separation_criteria__stop() {
    state = criteria_state{};
}

// ---- Colour criteria --------------------------------------------------------------------------

separation_colour separation_criteria__no_colour() {
    return separation_colour{};
}

separation_colour separation_criteria__LCh_box(const colour_coordinates& minimum,
                                               const colour_coordinates& maximum,
                                               std::uint8_t flags) {
    separation_colour criterion;
    criterion.kind = separation_colour_LCh_box;
    criterion.flags = flags;
    criterion.minimum = minimum;
    criterion.maximum = maximum;
    return criterion;
}

separation_colour separation_criteria__colour_difference(const colour_coordinates& reference,
                                                         float tolerance_value,
                                                         std::uint32_t formula,
                                                         std::uint8_t flags) {
    separation_colour criterion;
    criterion.kind = separation_colour_difference;
    criterion.flags = flags;
    criterion.reference = reference;
    criterion.tolerance = tolerance_value;
    criterion.formula = formula;
    return criterion;
}

separation_colour separation_criteria__automatic(float tolerance_value, std::uint32_t formula,
                                                 std::uint8_t flags) {
    separation_colour criterion;
    criterion.kind = separation_colour_automatic;
    criterion.flags = flags;
    criterion.tolerance = tolerance_value;
    criterion.formula = formula;
    return criterion;
}

separation_colour separation_criteria__snap_to_zero(const colour_coordinates& tolerances,
                                                    std::uint8_t flags) {
    separation_colour criterion;
    criterion.kind = separation_colour_snap_to_zero;
    criterion.flags = flags;
    criterion.snap_tolerances = tolerances;
    return criterion;
}

separation_colour
separation_criteria__replace_components(bool L, bool C, bool h,
                                        const std::optional<colour_coordinates>& replacement,
                                        std::uint8_t flags) {
    separation_colour criterion;
    criterion.kind = separation_colour_replace;
    criterion.flags = flags;
    criterion.replace = {L, C, h};
    criterion.replacement = replacement;
    return criterion;
}

separation_colour separation_criteria__custom_colour(separation_colour_function function,
                                                     void* context, std::uint8_t flags) {
    separation_colour criterion;
    criterion.kind = separation_colour_custom;
    criterion.flags = flags;
    criterion.function = function;
    criterion.context = context;
    return criterion;
}

bool separation_criteria__changes_colours(const separation_colour& criterion) {
    // A custom criterion counts as changing colours because its function may rewrite the colour it
    // receives.
    return criterion.kind == separation_colour_snap_to_zero ||
           criterion.kind == separation_colour_replace ||
           criterion.kind == separation_colour_custom;
}

bool separation_criteria__colour_passes(const separation_colour& criterion, colour_coordinates& LCh,
                                        const colour_coordinates& base, std::uint32_t illuminant,
                                        std::uint32_t observer) {
    // The relative flag affects only the box and difference kinds below.
    const bool relative = (criterion.flags & separation_colour_relative) != 0;
    bool passes = true;
    switch (criterion.kind) {
    case separation_colour_LCh_box: {
        colour_coordinates tested = LCh;
        if (relative)
            tested = {LCh[0] - base[0], LCh[1] - base[1],
                      colour__normalise_hue_angle(LCh[2] - base[2])};
        const colour_coordinates& low = criterion.minimum;
        const colour_coordinates& high = criterion.maximum;
        passes = within_box(tested[0], low[0], high[0]) && within_box(tested[1], low[1], high[1]) &&
                 within_hue_range(tested[2], low[2], high[2]);
        break;
    }
    case separation_colour_difference: {
        colour_coordinates reference = criterion.reference;
        if (relative)
            reference = {reference[0] + base[0], reference[1] + base[1],
                         colour__normalise_hue_angle(reference[2] + base[2])};
        const float difference =
            colour__difference_LCh(criterion.formula, reference, LCh, illuminant, observer);
        // The shared tolerance is added so that a difference equal to the limit, up to rounding,
        // still passes.
        passes = difference <= criterion.tolerance + tolerance;
        break;
    }
    case separation_colour_snap_to_zero:
        // Each component is snapped on its own, and hue is snapped by its absolute angle. The
        // early return skips the invert flag.
        for (std::size_t i = 0; i < 3; ++i)
            if (std::fabs(LCh[i]) <= criterion.snap_tolerances[i] + tolerance)
                LCh[i] = 0.0f;
        return true;
    case separation_colour_replace:
        // A missing replacement takes the component from the base colour. Hue is normalised
        // afterwards even when it was not replaced.
        for (std::size_t i = 0; i < 3; ++i)
            if (criterion.replace[i])
                LCh[i] = criterion.replacement ? (*criterion.replacement)[i] : base[i];
        LCh[2] = colour__normalise_hue_angle(LCh[2]);
        return true;
    case separation_colour_custom:
        // A missing function passes the colour unchanged.
        passes = criterion.function ? criterion.function(criterion.context, LCh) : true;
        break;
    default:
        // The automatic kind and unknown kinds pass everything, and the invert flag is not applied
        // to them.
        return true;
    }
    // Only the box, difference and custom kinds reach this line, so only they are inverted.
    return (criterion.flags & separation_colour_invert) ? !passes : passes;
}
