#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 8-bit RGBA pixels (width x height x 4 bytes, rows from the top) as a PNG file; the file
// is written beside the target and renamed over it. False with the reason in `error`.
bool png_file__write_rgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint8_t>& rgba, std::string& error);
