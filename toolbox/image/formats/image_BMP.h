#pragma once

// Windows BMP files (image types 52 to 56): little-endian, a 14-byte file header, an
// information header, an optional colour table and rows stored from the bottom, each padded to
// a multiple of 4 bytes.
//
// Read: 12-byte (OS/2) headers, and 40-byte headers with their longer successors (52, 56, 64,
// 108, 124 bytes) read in the 40-byte layout; 1, 4, 8 and 24 bits; uncompressed, RLE8 with 8
// bits and RLE4 with 4 bits. A negative height means rows stored from the top (uncompressed
// only). Everything else is refused with a warning naming the file.
//
// Written: 40-byte header, uncompressed; 24 bits for a 24-bit image (8 bits for a greyscale
// one), else 1, 4 or 8 bits by the number of distinct map colours used.

#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_generic.h"

#include <cstdint>
#include <string_view>

inline constexpr std::uint32_t image_type_BMP_1 = 53;
inline constexpr std::uint32_t image_type_BMP_4 = 54;
inline constexpr std::uint32_t image_type_BMP_8 = 55;

// Reads a BMP file into the image; false, with a warning and the image untouched, when the file
// is refused. Pixel data cut short gives the warning "File appears truncated.  Winging it.\n"
// and true, with the missing pixels zero.
bool image_bmp__build_image_generic(std::string_view file_name, image_generic& image);
// The same from the stream's current position to its end; `name` heads the warnings.
bool image_bmp__read_from_stream(file_stream& stream, std::string_view name, image_generic& image);

// Writes the image as a BMP file of the given type (52 to 56) through a temporary file that
// replaces the target only when every write succeeded; false, with a warning, otherwise.
bool image_bmp__build_from_image_generic(const image_generic& image, std::string_view file_name,
                                         std::uint32_t type);
