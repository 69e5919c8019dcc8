#pragma once

// The pixel list from which new LCh image objects are built: runs of pixels with their absolute
// CIE LCh colour and display RGB, the bounding box of the runs and the ranges of L and C.

#include "toolbox/colour/colour.h"

#include <cstdint>
#include <limits>
#include <vector>

struct LCh_pixel {
    float L = 0.0f, C = 0.0f, h = 0.0f; // absolute CIE LCh, h in radians
    std::uint16_t R = 0, G = 0, B = 0;
    std::uint16_t x = 0, y = 0;
    std::uint16_t count = 0; // pixels of the run that starts at x, y
};

struct LCh_pixel_list {
    std::uint32_t capacity = 0;
    std::vector<LCh_pixel> entries; // grows as entries arrive, never beyond the capacity
    // Bounding box: smallest x and y, largest x + count - 1 and largest y.
    std::uint32_t left = 0xFFFF, top = 0xFFFF, right = 0, bottom = 0;
    float L_min = std::numeric_limits<float>::max();
    float L_max = std::numeric_limits<float>::min();
    float C_min = std::numeric_limits<float>::max();
    float C_max = std::numeric_limits<float>::min();
    bool sorted = false;
};

LCh_pixel_list LCh_pixel_list__create(std::uint32_t capacity);
void LCh_pixel_list__dispose(LCh_pixel_list& list);

// An entry of no pixels at 0, 0 with L, C and h (normalised first) kept to three decimals, as a
// list keeps them.
LCh_pixel LCh_pixel__kept(float L, float C, float h, std::uint16_t R, std::uint16_t G,
                          std::uint16_t B);

// Adds a run of `count` pixels. A count of 0 adds nothing; a full list warns "Attempt to add too
// many pixels - Extra Pixels Ignored" and adds nothing. L, C and h (normalised first) are kept
// to three decimals.
void image_LCh__main_add_LCh_colour_to_colour_map(LCh_pixel_list& list, float L, float C, float h,
                                                  std::uint16_t R, std::uint16_t G, std::uint16_t B,
                                                  std::uint16_t x, std::uint16_t y,
                                                  std::uint16_t count);
void image_LCh__add_LCh_colour_to_colour_map(LCh_pixel_list& list, const colour_coordinates& LCh,
                                             const std::array<std::uint16_t, 3>& RGB,
                                             std::uint16_t x, std::uint16_t y, std::uint16_t count);
// Widens the box and the L and C ranges of the list by an entry, as adding it would, and marks
// the list unsorted.
void LCh_pixel_list__widen(LCh_pixel_list& list, const LCh_pixel& pixel);
// An "RGB device" colour: its device values are the display values, and it is taken to CIE LCh
// under the pair.
void image_LCh__add_device_colour_to_colour_map(LCh_pixel_list& list, const colour& device,
                                                std::uint32_t illuminant, std::uint32_t observer,
                                                std::uint16_t x, std::uint16_t y,
                                                std::uint16_t count);

// Sorts by h, then C, then L, then y, then x.
void LCh_pixel_list__sort(LCh_pixel_list& list);
