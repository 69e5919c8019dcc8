#pragma once

// Photographs (PNG, JPEG) read into a 24-bit generic image, the tool's road from ordinary photos
// to LCh images. The files are treated as hostile: sizes are checked before anything is
// allocated, and a damaged file ends in an error message, never in an abort.

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/image/formats/image_generic.h"
#include "tools/quaspect/photo_colour_management.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct photo_image {
    // R, G, B values in `profile` (16-bit samples reduced to 8 bits, palettes and greys
    // expanded), turned upright as the photo's EXIF orientation says (a JPEG's APP1 marker, a
    // PNG's eXIf chunk).
    image_generic generic;
    // One byte per pixel, 1 for a pixel with some opacity, 0 for a fully transparent one; empty
    // when every pixel is opaque.
    std::vector<std::uint8_t> opaque;
    // The RGB or grey ICC profile of the pixel values (a grey one reads the G values): the
    // embedded profile, one made from a PNG's gamma and chromaticities, or the wide-gamut RGB
    // that CMYK pixels were converted to. Empty: sRGB.
    icc_bytes profile;
    // What was damaged in the file and set aside (a profile, an EXIF block), one sentence each.
    std::vector<std::string> warnings;
};

// Decodes a PNG or JPEG held in memory (told apart by their signatures). False with the reason
// in `error`; `image` is then empty. A damaged embedded profile gives a warning and sRGB, a
// damaged EXIF block a warning and the stored orientation; a CMYK JPEG needs a usable profile.
bool photo_file__decode(const std::uint8_t* data, std::size_t size, photo_image& image,
                        std::string& error);

// Reads and decodes the file; the image's file name is the path.
bool photo_file__read(const std::string& path, photo_image& image, std::string& error);

// CIE XYZ (white Y = 100) of an sRGB pixel seen under `white`: the IEC 61966-2-1 transfer and
// matrix give its XYZ under D65, adapted by the linear Bradford transform from the sRGB white to
// `white`. So the sRGB white becomes `white` itself.
std::function<colour_coordinates(std::uint8_t, std::uint8_t, std::uint8_t)>
photo_file__sRGB_to_XYZ(const colour_coordinates& white);

// CIE LCh (hue in radians) of an sRGB pixel: its XYZ as above, then L*C*h relative to `white`.
// So white pixels are neutral under any pair.
photo_LCh_function photo_file__sRGB_to_LCh(const colour_coordinates& white);

// CIE LCh relative to `white` of the photo's pixel values, through its profile (relative
// colorimetric) or as sRGB.
photo_LCh_function photo_file__LCh_of(const photo_image& image, const colour_coordinates& white);

// The sRGB display values of the photo's pixel values; empty for a photo in sRGB.
photo_display_function photo_file__display_of(const photo_image& image);
