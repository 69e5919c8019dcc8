#pragma once

// SGI IRIS RGB files (image types 24 to 26): big-endian, a 512-byte header (magic 474), then
// either the channels verbatim or run-length rows reached through offset and length tables.
// One byte per channel; channels 0 to 2 are red, green and blue, a fourth (alpha) and any
// further channels are ignored. One or two channels read as greyscale.

#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_generic.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Reads an IRIS file into the image; false, with a warning naming the file and the image
// untouched, when it is refused. Data cut short gives "File appears to be truncated." and true.
bool image_Iris_RGB__build_image_generic(std::string_view file_name, image_generic& image);
// The same from the stream's current position to its end; `name` heads the warnings.
bool image_Iris_RGB__read_from_stream(file_stream& stream, std::string_view name,
                                      image_generic& image);

// Writes the image as a run-length IRIS file (red, green and blue for a full-colour image, one
// grey channel for every other colour style) through a temporary file that replaces the target
// only on success.
bool image_Iris_RGB__build_from_image_generic(const image_generic& image,
                                              std::string_view file_name);

// One channel row in the run-length form: literal runs (128 + n, then n bytes) for stretches
// without three equal values in a row, repeat runs (n, value) for the equal values, n at most
// 126, and a closing zero byte.
std::vector<std::uint8_t> image_Iris_RGB__compress_row(std::span<const std::uint8_t> row);
