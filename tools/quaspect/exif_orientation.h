#pragma once

// The orientation an EXIF block records (the TIFF tag 274 of its first directory), and the
// pixels turned so that the photo shows upright.

#include "toolbox/image/formats/image_generic.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The orientation 1 .. 8 recorded in the TIFF data of an EXIF block (after the "Exif\0\0"
// header of a JPEG's APP1 marker; the whole of a PNG's eXIf chunk); 1 when none is recorded. None
// when the block is damaged: offsets or counts beyond its end, an unknown byte order, or an
// orientation out of range.
std::optional<int> exif__orientation(const std::uint8_t* tiff, std::size_t size);

// Turns the 24-bit pixels, and the one-byte-a-pixel mask when it is not empty, from stored order
// to the order the orientation shows: 2 mirrored, 3 half a turn, 4 flipped, 5 transposed, 6 a
// quarter turn clockwise, 7 transversed, 8 a quarter turn anticlockwise. Sides swap for 5 to 8.
void exif__apply_orientation(image_generic& image, std::vector<std::uint8_t>& mask,
                             int orientation);
