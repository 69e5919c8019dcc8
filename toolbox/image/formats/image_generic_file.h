#pragma once

// The generic RGB file (image types 58 to 60): the generic image field for field, big-endian.
//
//   0 identifier 120968, 4 bits (8 or 24), 8 width, 12 height, 16 depth kind, 20 source width,
//   24 source height, 28 source format, 32 colour style, 36 flag, 40 full format name (128
//   bytes), 168 short format name (128 bytes), 296 reserved (64 bytes), 360 pixels, then the red,
//   green and blue maps (256 bytes each, 8 bits only), then the file name as a counted string.

#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_generic.h"

#include <cstdint>
#include <string_view>

inline constexpr std::uint32_t image_generic_identifier = 120968;
inline constexpr std::uint64_t image_generic_header_bytes = 360;

// The file exists and its first 32-bit value is 120968.
bool image_generic__is_valid_file(std::string_view file_name);

// Reads a generic RGB file into the image (replaced only when the whole file was read). A file
// that fails the validity test gives the warning "File is not a valid Corvantix QUASPECT Generic
// RGB image"; bits other than 8 or 24 give false without a message; a header whose depth kind
// disagrees with its bits, whose size is not acceptable, or whose pixels, maps or file name
// are not all in the file gives a warning naming the file and false.
bool image_generic__read(std::string_view file_name, image_generic& image);
// The same from the stream's current position (the identifier included).
bool image_generic__read_from_stream(file_stream& stream, image_generic& image);

// Writes the image as a generic RGB file (bits 24 for depth kind 1, 8 for 0) through a temporary
// file that replaces the target only when every write succeeded. False for a depth kind other
// than 0 or 1, and (with a warning) for pixels that do not match the size.
bool image_generic__write(const image_generic& image, std::string_view file_name);
// The same at the stream's current position; false at the first write that fails.
bool image_generic__write_to_stream(const image_generic& image, file_stream& stream);
