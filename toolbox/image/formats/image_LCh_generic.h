#pragma once

// LCh images into and out of the generic image: drawing the displayed objects onto a background
// (LCh to generic), and one new object built from the pixels (generic to LCh).

#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_generic.h"
#include "toolbox/image/image_LCh.h"

#include <string_view>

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
