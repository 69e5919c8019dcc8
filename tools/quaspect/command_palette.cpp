// render IMAGE --colours FILE --output-dir DIR: the image recoloured to every colour of a colour
// file, one PNG each, rendered on every core through one component; optionally a contact sheet.

#include "platform/com_runtime.h"
#include "platform/replace_file.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/weights.h"
#include "tools/quaspect/colour_target.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/component_session.h"
#include "tools/quaspect/contact_sheet.h"
#include "tools/quaspect/image_render.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/plot.h"
#include "tools/quaspect/png_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// A colour of the palette and what its rendering gave.
struct palette_colour {
    std::string name;
    // Within the output folder, named by file_name_of.
    std::string file; // the PNG's path
    std::array<float, 3> XYZ{};
    // The sRGB colour plot__srgb_from_XYZ gives for the XYZ, used for the contact sheet's swatch.
    std::array<double, 3> swatch{};
    // Set only when both the rendering and the PNG write succeeded; any false one fails the whole
    // command.
    bool rendered = false;
    float percent_in_gamut = 0;
    std::array<std::uint16_t, 3> caption{};
    // Filled only when a contact sheet is asked for, then moved into the sheet's entries.
    contact_sheet_thumbnail thumbnail;
};

// Letters and digits as they are, every other run of bytes one "-"; "colour" for nothing left.
std::string safe_file_name(const std::string& name) {
    // "Deep Sky/Blue" gives "Deep-Sky-Blue"; leading separators are dropped because safe is still
    // empty, and trailing ones are trimmed below.
    std::string safe;
    for (const char c : name) {
        // The byte test keeps out bytes of 0x80 and above, which isalnum may count as letters in
        // some locales.
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
            safe += c;
        else if (!safe.empty() && safe.back() != '-')
            safe += '-';
    }
    while (!safe.empty() && safe.back() == '-')
        safe.pop_back();
    // Names longer than 60 characters are cut to 60.
    if (safe.size() > 60)
        safe.resize(60);
    return safe.empty() ? "colour" : safe;
}

// "NN-name.png": NN the colour's position in the file from 0, with as many digits as the last
// position needs (at least two).
std::string file_name_of(std::size_t position, std::size_t count, const std::string& name) {
    // 150 colours give last position 149, so three digits and "007-name.png"; five colours give
    // "4", widened to two digits, so "03-name.png".
    const int digits = std::max<int>(2, static_cast<int>(std::to_string(count - 1).size()));
    char number[24];
    std::snprintf(number, sizeof number, "%0*zu", digits, position);
    return std::string(number) + "-" + safe_file_name(name) + ".png";
}

// The palette's colours as XYZ under the request's pair, with their sRGB swatches.
bool read_palette(const render_request& request, std::vector<palette_colour>& colours) {
    // Appends to colours and reports a file that cannot be read on stderr, returning false.
    std::string error;
    const std::optional<colour_set> set = colour_target__read_file(request.colours, error);
    if (!set) {
        std::fprintf(stderr, "quaspect: %s\n", error.c_str());
        return false;
    }
    const colour_request& pair = request.colour;
    const colour_coordinates white = weights__get_reference_white(pair.illuminant, pair.observer);
    std::size_t position = 0;
    for (const colour_set_entry& entry : set->entries) {
        palette_colour c;
        // An unnamed colour is called "colour N", N its position from 0.
        c.name = entry.value.name.value_or("colour " + std::to_string(position));
        // position is advanced here, once per entry, so names and numbers follow the file's order.
        c.file = (std::filesystem::path(request.output_dir) /
                  file_name_of(position++, set->entries.size(), c.name))
                     .string();
        c.XYZ = colour__get_CIE_XYZ_coordinate(entry.value, pair.illuminant, pair.observer, 1, 5);
        // The swatch is made against the same reference white the XYZ was computed under.
        c.swatch = plot__srgb_from_XYZ(c.XYZ, white);
        colours.push_back(std::move(c));
    }
    return true;
}

void print_results(const tool_options& options, const render_request& request,
                   const std::vector<palette_colour>& colours) {
    // In JSON, "sheet" is null when no contact sheet was asked for.
    if (options.json) {
        std::vector<std::string> items;
        for (const palette_colour& c : colours)
            items.push_back(json__object(
                {{"name", json__quote(c.name)},
                 {"file", json__quote(c.file)},
                 {"percent_in_gamut", json__number(c.percent_in_gamut)},
                 {"caption",
                  json__array({std::to_string(c.caption[0]), std::to_string(c.caption[1]),
                               std::to_string(c.caption[2])})}}));
        std::printf(
            "%s\n",
            json__object({{"image", json__quote(request.image)},
                          {"colours", json__array(items)},
                          {"sheet", request.sheet.empty() ? "null" : json__quote(request.sheet)}})
                .c_str());
        return;
    }
    for (const palette_colour& c : colours)
        std::printf("%-40s %6.2f %% in gamut, caption in %s  (%s)\n", c.file.c_str(),
                    static_cast<double>(c.percent_in_gamut), c.caption[0] ? "white" : "black",
                    c.name.c_str());
    if (!request.sheet.empty())
        std::printf("contact sheet written to %s\n", request.sheet.c_str());
}

} // namespace

int command__render_palette(const tool_options& options, const render_request& request) {
    // A sheet path that exists but is not a regular file is refused before any work is done.
    if (!request.sheet.empty() && !replace_file__replaceable(request.sheet)) {
        std::fprintf(stderr, "quaspect: %s exists and is not a regular file; it is not replaced\n",
                     request.sheet.c_str());
        return tool_exit_failure;
    }
    // The colours, and the chosen object made the principal one, with the colour library; the
    // renderings through the component.
    std::vector<palette_colour> colours;
    principal_copy chosen;
    // The palette and the chosen object's copy are prepared in one library session; either failure
    // ends the command with its status.
    const int read = tool__with_library("the palette could not be read", [&] {
        if (!read_palette(request, colours))
            return tool_exit_failure;
        std::string error;
        if (request.object.chosen() && !chosen.make(request.image, request.object, error)) {
            std::fprintf(stderr, "quaspect: %s\n", error.c_str());
            return tool_exit_failure;
        }
        return tool_exit_success;
    });
    if (read != tool_exit_success)
        return read;
    std::error_code ec;
    // The creation's error is ignored if the folder exists anyway, for instance because it was
    // already there.
    std::filesystem::create_directories(request.output_dir, ec);
    if (!std::filesystem::is_directory(request.output_dir)) {
        std::fprintf(stderr, "quaspect: the folder %s cannot be made%s%s\n",
                     request.output_dir.c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
        return tool_exit_failure;
    }

    component_session session;
    auto* component = session.get<IImageSupport>(IID_IImageSupport);
    if (!component)
        return tool_exit_failure;
    // All workers render the same image path; the original path goes along as well.
    const std::string image = request.object.chosen() ? chosen.path() : request.image;
    const image_render_settings settings = render_settings_of(request);
    // next hands out the colours' positions, so each colour is taken by exactly one worker; done
    // numbers the progress lines.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex report;
    auto work = [&] {
        // Each thread starts COM for itself, paired with CoUninitialize when its loop ends.
        CoInitialize(nullptr);
        for (std::size_t i = next++; i < colours.size(); i = next++) {
            palette_colour& c = colours[i];
            image_rendering rendering;
            std::string error;
            if (image_render__run(component, image, request.image, settings, c.XYZ, rendering) &&
                png_file__write_rgba(c.file, rendering.width, rendering.height, rendering.rgba,
                                     error)) {
                c.rendered = true;
                c.percent_in_gamut = rendering.percent_in_gamut;
                c.caption = rendering.caption;
                if (!request.sheet.empty())
                    c.thumbnail =
                        contact_sheet__thumbnail(rendering.rgba, rendering.width, rendering.height);
            }
            // The lock keeps the threads' messages from interleaving and keeps the increment of
            // done in step with what is printed.
            const std::lock_guard lock(report);
            if (!error.empty())
                std::fprintf(stderr, "quaspect: %s\n", error.c_str());
            else if (!options.quiet)
                std::fprintf(stderr, "[%zu/%zu] %s\n", ++done, colours.size(), c.file.c_str());
        }
        CoUninitialize();
    };
    // hardware_concurrency may give 0, raised to 1; there are never more threads than colours: 8
    // cores and 3 colours give 3, two workers plus the calling thread.
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, colours.size());
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    // Clearing the jthreads joins them, so every colour is finished before the check below.
    workers.clear();
    // One colour that failed fails the command: no sheet is written and no results are printed.
    if (!std::ranges::all_of(colours, &palette_colour::rendered))
        return tool_exit_failure;

    if (!request.sheet.empty()) {
        std::vector<contact_sheet_entry> entries;
        // The thumbnails are moved out; colours keeps its names, files and results for
        // print_results.
        for (palette_colour& c : colours)
            entries.push_back({c.name, c.swatch, c.percent_in_gamut, std::move(c.thumbnail)});
        std::string error;
        // The sheet's title joins the two file names, e.g. "cloth.lch in the colours of
        // spring.col".
        if (!contact_sheet__write(request.sheet,
                                  std::filesystem::path(request.image).filename().string() +
                                      " in the colours of " +
                                      std::filesystem::path(request.colours).filename().string(),
                                  entries, error)) {
            std::fprintf(stderr, "quaspect: %s\n", error.c_str());
            return tool_exit_failure;
        }
    }
    print_results(options, request, colours);
    return tool_exit_success;
}
