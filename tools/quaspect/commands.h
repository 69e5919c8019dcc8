#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace CLI {
class App;
}

// Options every command sees.
struct tool_options {
    bool json = false;
};

// A colour as the component's methods take it: CIE XYZ under an illuminant and an observer.
struct colour_request {
    float X = 0, Y = 0, Z = 0;
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
};

// Prints the component's four About properties, read through its interface.
int command__about(const tool_options& options);

// CIELab and CIE LCh of a colour, through the component's coordinate translations.
int command__lab(const tool_options& options, const colour_request& request);
int command__lch(const tool_options& options, const colour_request& request);

// The synthetic reflectance curve of a colour, made by the colour library itself.
int command__curve(const tool_options& options, const colour_request& request);

// A standard and a batch colour under one illuminant and observer.
struct difference_request {
    std::array<float, 3> standard{}, batch{};
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
    bool cmc = false;
};
// CIELab or CMC(2:1) difference, batch minus standard.
int command__diff(const tool_options& options, const difference_request& request);

struct tile_request {
    colour_request colour;
    bool printer = false, adapt = false, mark = false;
};
// Device RGB of one colour, its gamut and the text colour that reads on it.
int command__tile(const tool_options& options, const tile_request& request);

struct background_request {
    std::string which; // ms, n5, n7, white, black or user
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
    bool adapt = false, mark = false;
};
int command__background(const tool_options& options, const background_request& request);

struct set_background_request {
    colour_request colour;
    std::string curve_file; // a reflectance curve instead of the XYZ colour
};
int command__set_background(const tool_options& options, const set_background_request& request);

// When the monitor was last calibrated (seconds since 1970), for an illuminant and observer.
int command__calibration(const tool_options& options, const colour_request& request);

// Writes the demo's sample LCh image.
int command__sample(const tool_options& options, const std::string& path);

// Size and objects of an LCh image, read with the colour library.
int command__info(const tool_options& options, const std::string& path);

struct render_request {
    std::string image;
    std::string output; // PNG with alpha
    colour_request colour;
    bool printer = false, adapt = false, mark = false;
};
// The image with its principal object recoloured to the colour, rendered through the
// component's GetImageData and written as a PNG.
int command__render(const tool_options& options, const render_request& request);

// "colours show|write|sort|select" for colour sets (.col files): registers the commands, which set
// `run` to the work asked for.
void add_colour_set_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);

// detect, convert and reduce: image files through the colour library's generic image.
void add_image_file_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
