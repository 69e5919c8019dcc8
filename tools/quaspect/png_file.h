#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 8-bit RGBA pixels (width x height x 4 bytes, rows from the top) as a PNG file; the file
// is written to a temporary file of its own beside the target and renamed over it, so that two
// writers never mix their bytes and a failure leaves the target as it was. A target that exists
// and is not a regular file is refused. False with the reason in `error`.
bool png_file__write_rgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint8_t>& rgba, std::string& error);

// The same pixels as the bytes of a PNG file, compressed at the zlib level (1 fastest, 9
// smallest); false for no pixels or a size that does not match.
bool png_file__encode_rgba(std::uint32_t width, std::uint32_t height,
                           const std::vector<std::uint8_t>& rgba, int compression_level,
                           std::string& bytes);
