#pragma once

// The tool's commands. Each group of commands lives in its own command_<group>.cpp with one
// registration function declared below, called by one line of main.cpp.
//
// How a command behaves, so that the tool works in pipes and scripts:
// - Results, and only results, go to standard output; with --json exactly one JSON document
//   (build it with json.h). Messages, warnings and the library's output go to standard error.
// - A command answers its exit status from the function it leaves in `run`:
//     0  success;
//     1  the work failed (bad data in a file, a component or library error, a file that cannot
//        be written): write ONE line "quaspect: <what failed>: <why>" on standard error
//        (component_session::report_failure and tool__with_library do this) and return 1;
//     2  bad usage (an argument CLI11 could not check): throw CLI::ValidationError from the
//        command's callback, or return tool_exit_usage after one "quaspect: ..." line.
//   Anything thrown from `run` is told on one line and ends with 1.
// - The library's banner shows only with --verbose; --quiet leaves only errors.

#include "tools/quaspect/image_render.h"
#include "tools/quaspect/object_choice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace CLI {
class App;
}

inline constexpr int tool_exit_success = 0;
inline constexpr int tool_exit_failure = 1;
inline constexpr int tool_exit_usage = 2;

// Options every command sees (the global options, set once the command line is parsed).
struct tool_options {
    bool json = false;
    bool verbose = false;
    bool quiet = false;
};

// Registration of each group of commands: adds the group's subcommands to `app`; the callback
// of the chosen subcommand stores the work to run in `run`.
void add_about_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
void add_registration_commands(CLI::App& app, const tool_options& options,
                               std::function<int()>& run);
void add_coordinate_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
void add_curve_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
void add_colour_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
void add_image_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
void add_device_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
// "colours show FILE", "colours write IN OUT" and "append ENV_FILE ...": colour files and the
// environment-file appends of the component.
void add_colour_file_commands(CLI::App& app, const tool_options& options,
                              std::function<int()>& run);
// "colours sort" and "colours select", added to the "colours" command of the colour files.
void add_colour_set_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);

// "colours diff FILE": the QC report of a colour file's batches against its standard, added to
// the "colours" command of the colour files.
void add_colour_diff_command(CLI::App& app, const tool_options& options, std::function<int()>& run);

// "primaries" and "primaries nearest X Y Z": the primaries database of "Using Database".
void add_primaries_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);

// Commands that need no registered component and must not register it automatically.
inline constexpr const char* commands_without_registration[] = {"register", "unregister"};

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

// The synthetic reflectance curve of a colour, made by the colour library itself; drawn into
// `plot` (an .svg or .png file) when it is not empty.
int command__curve(const tool_options& options, const colour_request& request,
                   const std::string& plot = {});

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
    // The object to recolour instead of the principal one, when chosen.
    object_choice object;
    // A palette instead of one colour: every colour of this colour file, one PNG each in
    // output_dir, and a contact sheet of them when `sheet` is not empty.
    std::string colours, output_dir, sheet;
};
// The component's rendering settings of the request.
image_render_settings render_settings_of(const render_request& request);
// The image with its principal object (or the chosen one) recoloured to the colour, rendered
// through the component's GetImageData and written as a PNG.
int command__render(const tool_options& options, const render_request& request);
int command__render_palette(const tool_options& options, const render_request& request);

// A colour set (.col) listed with its ids, notes and description, and copied as a .col file.
int command__colour_set_show(const tool_options& options, const std::string& path);
int command__colour_set_write(const tool_options& options, const std::string& input,
                              const std::string& output);
// detect, convert and reduce: image files through the colour library's generic image.
void add_image_file_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);

// principal IMAGE --object ID | --at X,Y: the object GetImageData recolours, stored in the file.
void add_principal_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
// serve DIR: the web workbench over the LCh images and colour files of a directory.
void add_serve_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);

// import: a PNG or JPEG photo to an LCh image separated into objects of similar colour.
void add_import_commands(CLI::App& app, const tool_options& options, std::function<int()>& run);
