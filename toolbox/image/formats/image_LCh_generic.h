#pragma once

// LCh images into and out of the generic image: drawing the displayed objects onto a background
// (LCh to generic), and one new object built from the pixels (generic to LCh).

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_generic.h"
#include "toolbox/image/image_LCh.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// Opens the LCh file and draws it into a 24-bit generic image. A file that fails the validity
// test gives the warning "File is not a valid LCh image" and false.
bool image_LCh__build_image_generic(std::string_view file_name, image_generic& generic,
                                    const image_convert_options& options);

// Draws the displayed objects of an open image (converting objects whose display values are
// stale) over the background into a new 24-bit generic image of the image's size, runs clipped
// to it. An image without objects gives the warning "LCh image has no objects" and false.
bool image_LCh__to_image_generic(LCh_image& image, image_generic& generic,
                                 const image_convert_options& options);

// A new LCh image holding one object built from every pixel of the generic image, each device
// colour taken to CIE LCh under the options' illuminant and observer. Refuses (warning, none) an
// empty or inconsistent generic image and one whose sides do not fit an LCh image.
std::optional<LCh_image> image_LCh__build_from_image_generic(const image_generic& generic,
                                                             const image_convert_options& options);

// Where the pixels of a generic image take their CIE LCh from, and which of them count.
struct image_LCh_generic_source {
    // LCh (hue in radians) of a device colour under the options' pair; empty: the library's
    // device route (the monitor's RGB model), as the plain build uses.
    std::function<colour_coordinates(std::uint8_t R, std::uint8_t G, std::uint8_t B)> LCh_of;
    // The display values kept for a device colour; empty: the device values themselves.
    std::function<std::array<std::uint8_t, 3>(std::uint8_t R, std::uint8_t G, std::uint8_t B)>
        display_of;
    // One byte per pixel, rows from the top: 0 leaves the pixel out of the object. Empty: every
    // pixel counts.
    std::vector<std::uint8_t> included;
};

// The same build with the LCh of each distinct colour from `source.LCh_of` and only the
// pixels that `source.included` keeps; the pixels' RGB stay their display values. A selection
// that does not match the image's size or keeps no pixel is refused (warning, none).
std::optional<LCh_image>
image_LCh__build_from_image_generic(const image_generic& generic,
                                    const image_convert_options& options,
                                    const image_LCh_generic_source& source);
