#pragma once

// A contact sheet of renderings, drawn with cairo into a PNG file: a grid of thumbnails, each
// with its colour's swatch, name and share in gamut.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A rendering reduced to the size of a cell of the sheet (RGBA, rows from the top).
struct contact_sheet_thumbnail {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The thumbnail of width x height RGBA pixels. Safe to call from several threads at once.
contact_sheet_thumbnail contact_sheet__thumbnail(const std::vector<std::uint8_t>& rgba,
                                                 std::uint32_t width, std::uint32_t height);

struct contact_sheet_entry {
    std::string name;
    std::array<double, 3> swatch{}; // sRGB, components 0..1
    float percent_in_gamut = 0;
    contact_sheet_thumbnail thumbnail;
};

// Draws the entries in reading order under the title and writes the sheet to `path`, replaced only
// once it is complete. False with the reason in `error`.
bool contact_sheet__write(const std::string& path, const std::string& title,
                          const std::vector<contact_sheet_entry>& entries, std::string& error);
