/*
 * Collects image pixels, or horizontal runs of them, as L, C and h values rounded to three
 * decimals together with their RGB device values. The add functions convert or split their input
 * and end in image_LCh__main_add_LCh_colour_to_colour_map, which enforces the capacity and then
 * widens the list's bounding box and L and C ranges through LCh_pixel_list__widen. Every addition
 * clears list.sorted, and LCh_pixel_list__sort orders the entries by hue, chroma, lightness, then
 * row and column, and sets it again.
 */
#include "toolbox/image/LCh_pixel_list.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace {

float three_decimals(float v) {
    // Rounds half up to the nearest thousandth, up to float error: 1.23456 becomes about 1.235,
    // and -1.2345 about -1.234.
    return std::floor(v * 1000.0f + 0.5f) / 1000.0f;
}

// Values are kept to three decimals, so two of them either are the same or differ by about
// 0.001, well beyond the library's tolerance: an exact order sorts them as the tolerance would,
// and IEEE total order keeps the sort well defined even for a NaN.
std::strong_ordering order(float a, float b) {
    return std::strong_order(a, b);
}

} // namespace

LCh_pixel_list LCh_pixel_list__create(std::uint32_t capacity) {
    LCh_pixel_list list;
    // Only the capacity is set; no room is reserved in entries.
    list.capacity = capacity;
    return list;
}

void LCh_pixel_list__dispose(LCh_pixel_list& list) {
    list = LCh_pixel_list{};
}

LCh_pixel LCh_pixel__kept(float L, float C, float h, std::uint16_t R, std::uint16_t G,
                          std::uint16_t B) {
    LCh_pixel pixel;
    pixel.L = three_decimals(L);
    pixel.C = three_decimals(C);
    // The hue is normalised before rounding, and x, y and count keep their defaults.
    pixel.h = three_decimals(colour__normalise_hue_angle(h));
    pixel.R = R;
    pixel.G = G;
    pixel.B = B;
    return pixel;
}

void image_LCh__main_add_LCh_colour_to_colour_map(LCh_pixel_list& list, float L, float C, float h,
                                                  std::uint16_t R, std::uint16_t G, std::uint16_t B,
                                                  std::uint16_t x, std::uint16_t y,
                                                  std::uint16_t count) {
    // An empty run is dropped silently, without a warning and without touching the bounds.
    if (count == 0)
        return;
    // The capacity limits entries, not pixels, so one run of many pixels takes a single place.
    if (list.entries.size() >= list.capacity) {
        warning__report("image_LCh__main_add_LCh_colour_to_colour_map",
                        "Attempt to add too many pixels - Extra Pixels Ignored");
        return;
    }
    LCh_pixel pixel = LCh_pixel__kept(L, C, h, R, G, B);
    pixel.x = x;
    pixel.y = y;
    pixel.count = count;
    list.entries.push_back(pixel);
    LCh_pixel_list__widen(list, pixel);
}

void LCh_pixel_list__widen(LCh_pixel_list& list, const LCh_pixel& pixel) {
    list.left = std::min<std::uint32_t>(list.left, pixel.x);
    list.top = std::min<std::uint32_t>(list.top, pixel.y);
    // count is treated as a horizontal run from x: x = 10 and count = 4 give a right edge of 13. A
    // count of 0 would reach one column to the left of x.
    list.right = std::max<std::uint32_t>(list.right, std::uint32_t{pixel.x} + pixel.count - 1);
    list.bottom = std::max<std::uint32_t>(list.bottom, pixel.y);
    // The negated comparison also replaces a NaN bound.
    if (!(pixel.L > list.L_min))
        list.L_min = pixel.L;
    // A tolerance below the 0.001 step makes this act as "not below" for rounded values while
    // absorbing float error in the rounding.
    if (!(list.L_max - pixel.L > 0.000499f))
        list.L_max = pixel.L;
    if (!(pixel.C > list.C_min))
        list.C_min = pixel.C;
    if (!(list.C_max - pixel.C > 0.000499f))
        list.C_max = pixel.C;
    list.sorted = false;
}

void image_LCh__add_LCh_colour_to_colour_map(LCh_pixel_list& list, const colour_coordinates& LCh,
                                             const std::array<std::uint16_t, 3>& RGB,
                                             std::uint16_t x, std::uint16_t y,
                                             std::uint16_t count) {
    image_LCh__main_add_LCh_colour_to_colour_map(list, LCh[0], LCh[1], LCh[2], RGB[0], RGB[1],
                                                 RGB[2], x, y, count);
}

void image_LCh__add_device_colour_to_colour_map(LCh_pixel_list& list, const colour& device,
                                                std::uint32_t illuminant, std::uint32_t observer,
                                                std::uint16_t x, std::uint16_t y,
                                                std::uint16_t count) {
    // An empty run returns before the colour translation is done.
    if (count == 0)
        return;
    const colour LCh =
        translate__colour_specification(device, colour_CIE_LCh, illuminant, observer, 0, 5);
    image_LCh__add_LCh_colour_to_colour_map(
        list, LCh.coordinates, {device.device[0], device.device[1], device.device[2]}, x, y, count);
}

void LCh_pixel_list__sort(LCh_pixel_list& list) {
    // The comparison order is hue, chroma, lightness, then row and column.
    std::sort(list.entries.begin(), list.entries.end(), [](const LCh_pixel& a, const LCh_pixel& b) {
        if (auto c = order(a.h, b.h); c != 0)
            return c < 0;
        if (auto c = order(a.C, b.C); c != 0)
            return c < 0;
        if (auto c = order(a.L, b.L); c != 0)
            return c < 0;
        if (a.y != b.y)
            return a.y < b.y;
        return a.x < b.x;
    });
    list.sorted = true;
}
