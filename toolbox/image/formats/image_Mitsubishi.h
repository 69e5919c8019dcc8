#pragma once

// The print stream of the Mitsubishi S3600-30 printer (image type 57): 67 bytes of commands
// (the width after ESC "&H" at byte 48 and the height after ESC "&V" at byte 53, each 16 bits
// high byte first; ESC "#R1" at byte 41 for a landscape image), then R, G, B per pixel with the
// rows from the top, then a form feed (0x0C).

#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_generic.h"

#include <cstdint>
#include <string_view>

inline constexpr std::uint64_t image_S3600_30_header_bytes = 67;

// Reads a print file into the image (24-bit, flag 1). False when it cannot be opened or a side is
// 0 (without a message), and with a warning when the pixels the sizes announce are not all in
// the file or the size is not acceptable; the image is then untouched.
bool image_Mitsu_S3600_30__build_image_generic(std::string_view file_name, image_generic& image);
// The same from the stream's current position.
bool image_Mitsu_S3600_30__read_from_stream(file_stream& stream, image_generic& image);

// Writes the print stream through a temporary file that replaces the target only on success.
bool image_Mitsu_S3600_30__build_from_image_generic(const image_generic& image,
                                                    std::string_view file_name);
