// Colour files: list a file's colours, write them in another format, describe a file, list the
// colour files of a folder, and append colours, recoloured images and backgrounds to an
// environment file through the component. Every format goes through the colour library's
// colour-file dispatcher.

#include "platform/bstr.h"
#include "platform/task_memory.h"
#include "toolbox/colour/colour.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/component_session.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/output_check.h"
#include "tools/quaspect/pair_check.h"
#include "tools/quaspect/plain_text.h"
#include "tools/quaspect/plot.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One colour of a file, as listed: its role in the file ("standard", "batch" or "colour") and the
// colour with its time stamp.
struct colour_file_entry {
    std::string role;
    timed_colour colour;
};

// These names appear in the message for a file that exists but that no format reads. crv is read
// but is not among writable_extensions, so colours write cannot produce it.
constexpr const char* readable_formats = "col, qtx, dat, lsp, exp, crv";

// The format that reads the file; none (after telling why) when no format does.
std::optional<colour_file_format> format_of(const std::string& path) {
    // Existence is checked first so that a missing file and a file of unknown format get different
    // messages on standard error.
    if (!file__exists(path)) {
        std::fprintf(stderr, "quaspect: %s: no such file, or not a readable file\n", path.c_str());
        return std::nullopt;
    }
    const colour_file_format format = colour_file__format(path);
    if (format != colour_file_format::none)
        return format;
    std::fprintf(stderr, "quaspect: %s is no colour file this tool reads (%s)\n", path.c_str(),
                 readable_formats);
    return std::nullopt;
}

// The colours of a file in file order; a QTX file and a colour set have a standard and batches.
std::optional<std::vector<colour_file_entry>> read_entries(const std::string& path,
                                                           colour_file_format format) {
    std::optional<colour_set> set = colour_file__read(path);
    if (!set) {
        std::fprintf(stderr, "quaspect: %s: no colour could be read\n", path.c_str());
        return std::nullopt;
    }
    // Only QTX files and colour sets give their colours the standard and batch roles; every other
    // format lists plain colours.
    const bool standard_first =
        format == colour_file_format::qtx || format == colour_file_format::col;
    std::vector<colour_file_entry> entries;
    for (colour_set_entry& entry : set->entries) {
        // The first entry taken becomes the standard. A QTX file of three colours gives standard,
        // batch, batch, while an lsp file of three gives colour three times. Each value is moved
        // out of the set, which is not used afterwards.
        const char* role = !standard_first ? "colour" : entries.empty() ? "standard" : "batch";
        entries.push_back({role, {std::move(entry.value), entry.time}});
    }
    return entries;
}

// "measured", "synthetic", "designed", "keyboard"; the kind's name for colours without a curve.
std::string source_of(const colour& c) {
    // The keyboard detail is tested before the kind, so a keyboard-entered colour reads "keyboard"
    // whatever its kind.
    if (c.details.kind == details_keyboard)
        return "keyboard";
    if (c.kind != colour_reflectance)
        return colour__kind_name(c.kind);
    return curve__source_name(c.curve.source_kind);
}

// Shows seconds since 1970 in UTC: 0 gives "1970-01-01 00:00:00". The text stays "?" when gmtime
// cannot convert the time.
std::string utc_text(std::uint32_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    char text[32] = "?";
    if (const std::tm* utc = std::gmtime(&time))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", utc);
    return text;
}

struct colours_show_request {
    std::string path;
    std::string plot; // an .svg or .png chart of the file's curves, when not empty
};

// Every reflectance curve of the file on one chart, each in its colour's own sRGB (D65, 1931
// observer); false, told on standard error, when there is none or the chart cannot be written.
bool plot_entries(const std::vector<colour_file_entry>& entries, const std::string& path,
                  const std::string& title) {
    // The white comes from pair 1, 1, the same pair under which each curve's XYZ is taken below,
    // so the line colours match the colours they stand for.
    const framework_triple white = framework__reference_white(1, 1);
    std::vector<plot_curve> curves;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const colour& c = entries[i].colour.value;
        // Colours without a reflectance curve are skipped, but i still counts them, so a fallback
        // name keeps its file position, for example "batch 2".
        if (c.kind != colour_reflectance)
            continue;
        const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(c, 1, 1, 1, 5);
        curves.push_back(plot__curve_on_grid(
            c.name.value_or(entries[i].role + " " + std::to_string(i)), c.curve.first_wavelength,
            c.curve.wavelength_step_size, c.curve.data,
            plot__srgb_from_XYZ({XYZ[0], XYZ[1], XYZ[2]}, white)));
    }
    if (curves.empty()) {
        std::fprintf(stderr, "quaspect: %s holds no reflectance curve to plot\n", title.c_str());
        return false;
    }
    std::string error;
    if (!plot__write(path, "Reflectance curves of " + title, curves, error)) {
        std::fprintf(stderr, "quaspect: the plot was not written: %s\n", error.c_str());
        return false;
    }
    return true;
}

int command__colours_show(const tool_options& options, const colours_show_request& request) {
    return tool__with_library("the colours could not be read", [&] {
        // Each failure returns 1 after its helper has already told why on standard error.
        const std::optional<colour_file_format> format = format_of(request.path);
        if (!format)
            return 1;
        const std::optional<std::vector<colour_file_entry>> read =
            read_entries(request.path, *format);
        if (!read)
            return 1;
        const std::vector<colour_file_entry>& entries = *read;
        if (!request.plot.empty() &&
            !plot_entries(entries, request.plot, path__name_part(request.path)))
            return 1;
        // A colour set also shows its ids, notes and description.
        if (*format == colour_file_format::col)
            return command__colour_set_show(options, request.path);
        const char* format_name = colour_file__format_name(*format);
        std::vector<std::string> json_entries;
        if (!options.json)
            std::printf("%s (%s): %zu colours; CIELab under D65, 1931 observer\n",
                        request.path.c_str(), format_name, entries.size());
        if (!options.json && !entries.empty())
            std::printf("%-3s %-8s %-24s %-19s %-15s %-10s %8s %8s %8s\n", "#", "role", "name",
                        "time (UTC)", "wavelengths", "source", "L", "a", "b");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const colour& c = entries[i].colour.value;
            // CIELab is always taken under pair 1, 1, whatever the file holds, and this matches
            // the header line.
            const colour_coordinates Lab = colour__get_CIE_Lab_coordinate(c, 1, 1, 1, 5);
            const std::string name = c.name.value_or("");
            const bool curve = c.kind == colour_reflectance;
            if (options.json) {
                std::vector<std::string> values;
                for (float value : c.curve.data)
                    values.push_back(json__number(value));
                // Colours without a curve give null for first, step and values in the JSON output.
                json_entries.push_back(json__object(
                    {{"name", json__quote(name)},
                     {"role", json__quote(entries[i].role)},
                     {"time", std::to_string(entries[i].colour.time)},
                     {"first", curve ? std::to_string(c.curve.first_wavelength) : "null"},
                     {"step", curve ? std::to_string(c.curve.wavelength_step_size) : "null"},
                     {"values", curve ? json__array(values) : "null"},
                     {"source", json__quote(source_of(c))},
                     {"L", json__number(Lab[0])},
                     {"a", json__number(Lab[1])},
                     {"b", json__number(Lab[2])}}));
            } else {
                // Gives first-last/step, for example "400-700/10"; a colour without a curve shows
                // "-".
                const std::string wavelengths =
                    curve ? std::to_string(c.curve.first_wavelength) + "-" +
                                std::to_string(c.curve.last_wavelength()) + "/" +
                                std::to_string(c.curve.wavelength_step_size)
                          : "-";
                // Rows are numbered from 0 in file order, so the standard of a QTX file is row 0.
                std::printf("%-3zu %-8s %-24s %-19s %-15s %-10s %8.2f %8.2f %8.2f\n", i,
                            entries[i].role.c_str(), plain_text__shown(name).c_str(),
                            utc_text(entries[i].colour.time).c_str(), wavelengths.c_str(),
                            source_of(c).c_str(), static_cast<double>(Lab[0]),
                            static_cast<double>(Lab[1]), static_cast<double>(Lab[2]));
            }
        }
        if (options.json)
            std::printf("%s\n", json__object({{"format", json__quote(format_name)},
                                              {"colours", json__array(json_entries)}})
                                    .c_str());
        return 0;
    });
}

struct colours_write_request {
    std::string input;
    std::string output;
};

// The extensions colours write names its output by.
constexpr const char* writable_extensions[] = {"col", "qtx", "dat", "lsp", "exp"};

bool is_writable_format(const std::string& path) {
    for (const char* extension : writable_extensions)
        if (path__has_extension(path, extension))
            return true;
    return false;
}

int command__colours_write(const tool_options& options, const colours_write_request& request) {
    // The output path is compared with the input before the library is started, and a clash
    // returns the usage code.
    if (!output_check__not_an_input(request.output, {request.input}))
        return tool_exit_usage;
    return tool__with_library("the colours could not be written", [&] {
        const std::optional<colour_file_format> format = format_of(request.input);
        if (!format)
            return 1;
        // A colour set copied as a colour set keeps its description and notes as they are.
        if (*format == colour_file_format::col && path__has_extension(request.output, "col"))
            return command__colour_set_write(options, request.input, request.output);
        std::optional<colour_set> set = colour_file__read(request.input);
        // An unreadable file and a readable file with no colour both get the same "holds no
        // colour" message.
        if (!set || set->entries.empty()) {
            std::fprintf(stderr, "quaspect: %s holds no colour\n", request.input.c_str());
            return 1;
        }
        std::string extension, base;
        // Only the extension is used afterwards, as the JSON format member, for example "qtx" for
        // out.qtx.
        path__split_extension(request.output, base, extension);
        if (!colour_file__write(request.output, *set, 0)) {
            std::fprintf(stderr,
                         "quaspect: %s could not be written (a colour the format cannot hold, or "
                         "a place that cannot be written); an existing file is unchanged\n",
                         request.output.c_str());
            return 1;
        }
        if (options.json)
            std::printf("%s\n", json__object({{"path", json__quote(request.output)},
                                              {"format", json__quote(extension)},
                                              {"colours", std::to_string(set->entries.size())}})
                                    .c_str());
        else
            std::printf("%zu colours written to %s\n", set->entries.size(), request.output.c_str());
        return 0;
    });
}

// The library's line about a file; for a colour set, the set's own description line.
std::optional<std::string> description_of(const std::string& path, colour_file_format format) {
    // A colour set is read as a set for its description line, and none is returned when the set
    // cannot be read. Every other format is described by the library.
    if (format == colour_file_format::col) {
        const std::optional<colour_set> set = colour_set__read(path);
        return set ? std::optional<std::string>(colour_set__describe(*set)) : std::nullopt;
    }
    return colour_file__describe(path);
}

int command__colours_describe(const tool_options& options, const std::string& path) {
    return tool__with_library(path + " could not be described", [&] {
        const std::optional<colour_file_format> format = format_of(path);
        if (!format)
            return 1;
        const std::optional<std::string> description = description_of(path, *format);
        if (!description) {
            std::fprintf(stderr, "quaspect: %s: the file could not be read\n", path.c_str());
            return 1;
        }
        if (options.json)
            std::printf("%s\n",
                        json__object({{"path", json__quote(path)},
                                      {"format", json__quote(colour_file__format_name(*format))},
                                      {"description", json__quote(*description)}})
                            .c_str());
        else
            std::printf("%s\n", plain_text__shown(*description).c_str());
        return 0;
    });
}

int command__colours_list(const tool_options& options, const std::string& directory) {
    return tool__with_library("the colour files of " + directory + " could not be listed", [&] {
        // A missing folder is refused. An existing folder with no colour file still returns 0: the
        // JSON output then has an empty files array, and the text output warns on standard error.
        if (!directory__exists(directory)) {
            std::fprintf(stderr, "quaspect: %s: no such folder\n", directory.c_str());
            return 1;
        }
        const std::vector<std::string> paths = colour_file__list(directory);
        std::vector<std::string> files;
        for (const std::string& path : paths) {
            const colour_file_format format = colour_file__format(path);
            // A file whose description cannot be read is still listed, with null in the JSON or
            // "-" in the text.
            const std::optional<std::string> description = description_of(path, format);
            const char* name = colour_file__format_name(format);
            if (options.json)
                files.push_back(json__object(
                    {{"path", json__quote(path)},
                     {"format", json__quote(name)},
                     {"description", description ? json__quote(*description) : "null"}}));
            else
                std::printf("%-32s %-4s %s\n", path__name_part(path).c_str(), name,
                            plain_text__shown(description.value_or("-")).c_str());
        }
        if (options.json)
            std::printf("%s\n", json__object({{"directory", json__quote(directory)},
                                              {"files", json__array(files)}})
                                    .c_str());
        else if (paths.empty())
            std::fprintf(stderr, "quaspect: %s holds no colour file\n", directory.c_str());
        return 0;
    });
}

// The options of append. qtx, with an optional index and an optional image, names a colour and
// excludes background. The illuminant and observer are used only for the black and white
// backgrounds.
struct append_request {
    std::string environment;
    std::string qtx;
    std::optional<std::uint32_t> index;
    std::string image;
    std::string background; // n5, n7, black, white or user
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
};

// Gives none on any filesystem error, for example a missing file, because the error_code overload
// does not throw.
std::optional<std::uintmax_t> size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return size;
}

int command__append(const tool_options& options, const append_request& request) {
    // The pair is checked before the component session is opened, and an unknown pair returns the
    // usage code.
    if (!pair_check__known(request.illuminant, request.observer))
        return tool_exit_usage;
    component_session session;
    auto* writer = session.get<IWriteColour>(IID_IWriteColour);
    auto* image_support = session.get<IImageSupport>(IID_IImageSupport);
    // Both interfaces are needed, since a black or white background uses the image-support getters
    // before the writer appends.
    if (!writer || !image_support)
        return 1;
    bstr_holder environment(bstr_from_utf8(request.environment));
    // The size before the append is kept so the bytes added can be reported afterwards.
    const std::optional<std::uintmax_t> before = size_of(request.environment);
    HRESULT hr = S_OK;
    std::string what;
    if (!request.qtx.empty()) {
        bstr_holder qtx(bstr_from_utf8(request.qtx));
        // With no --index, the index is 0, which the option's help names as the standard.
        const ULONG index = request.index.value_or(0);
        if (request.image.empty()) {
            what = "appending colour " + std::to_string(index) + " of " + request.qtx;
            hr = writer->AppendColourFromQTXFileToEnvironmentFile(environment.get(), qtx.get(),
                                                                  index);
        } else {
            what = "appending " + request.image + " recoloured";
            bstr_holder image(bstr_from_utf8(request.image));
            hr = writer->AppendRecolouredImageToEnvironmentFile(environment.get(), image.get(),
                                                                qtx.get(), index);
        }
    } else {
        const std::string& b = request.background;
        what = "appending the " + b + " background";
        // Black and white are what their getters last computed: compute them for the pair first.
        if (b == "black" || b == "white") {
            __RGB_coordinate* RGB = nullptr;
            hr = b == "black" ? image_support->GetBackgroundBlackRGB(request.illuminant,
                                                                     request.observer, 0, 0, &RGB)
                              : image_support->GetBackgroundWhiteRGB(request.illuminant,
                                                                     request.observer, 0, 0, &RGB);
            // The returned array is only freed, because only the getter's effect on the later
            // append matters. CoTaskMemFree accepts null, so a getter that set nothing is handled.
            CoTaskMemFree(RGB);
        }
        // If the black or white getter failed, nothing is appended and that failure is reported.
        if (SUCCEEDED(hr)) {
            // Any value other than n5, n7, black or white falls to the user-defined colour. The
            // option's IsMember check allows only these five values, so that last branch is user.
            hr = b == "n5"      ? writer->AppendMunsellN5ColourToEnvironmentFile(environment.get())
                 : b == "n7"    ? writer->AppendMunsellN7ColourToEnvironmentFile(environment.get())
                 : b == "black" ? writer->AppendBlackColourToEnvironmentFile(environment.get())
                 : b == "white"
                     ? writer->AppendWhiteColourToEnvironmentFile(environment.get())
                     : writer->AppendUserDefinedColourToEnvironmentFile(environment.get());
        }
    }
    if (FAILED(hr))
        return component_session::report_failure(what + " to " + request.environment, hr);
    // The growth of the file is reported as the bytes appended: a size of 1000 before and 1240
    // after reports 240. An unreadable size counts as 0.
    const std::uintmax_t appended = size_of(request.environment).value_or(0) - before.value_or(0);
    if (options.json)
        std::printf("%s\n", json__object({{"appended_bytes", std::to_string(appended)}}).c_str());
    else
        std::printf("%ju bytes appended to %s\n", appended, request.environment.c_str());
    return 0;
}

} // namespace

// Creates the colours subcommand, which add_colour_diff_command looks up afterwards.
// require_subcommand(1) makes colours demand exactly one subcommand.
void add_colour_file_commands(CLI::App& app, const tool_options& options,
                              std::function<int()>& run) {
    auto* colours = app.add_subcommand(
        "colours", "Colour files (col, qtx, dat, lsp, exp, crv): show, convert, describe, list");
    colours->require_subcommand(1);

    // The requests live as long as the commands that fill them and the runs that read them.
    auto show = std::make_shared<colours_show_request>();
    auto* show_command =
        colours->add_subcommand("show", "List the colours of a colour file of any format");
    show_command->add_option("FILE", show->path, "The colour file")->required();
    show_command->add_option("--plot", show->plot,
                             "Also draw every reflectance curve on one chart (.svg or .png)");
    // Each callback only validates and stores a run. The shared request it captures keeps the
    // parsed values alive until that run executes.
    show_command->callback([&run, &options, show] {
        if (!show->plot.empty() && !plot__is_supported_path(show->plot))
            throw CLI::ValidationError("--plot", "the chart is an .svg or .png file");
        run = [&options, show] { return command__colours_show(options, *show); };
    });

    auto write = std::make_shared<colours_write_request>();
    auto* write_command = colours->add_subcommand(
        "write", "Write the colours of a colour file in the format OUT's extension names");
    write_command->add_option("IN", write->input, "The colour file to read")->required();
    write_command
        ->add_option("OUT", write->output, "The file to write (.col, .qtx, .dat, .lsp or .exp)")
        ->required();
    write_command->callback([&run, &options, write] {
        if (!is_writable_format(write->output))
            throw CLI::ValidationError(
                "OUT", "the format is chosen by the extension: .col, .qtx, .dat, .lsp or .exp");
        run = [&options, write] { return command__colours_write(options, *write); };
    });

    auto describe = std::make_shared<std::string>();
    auto* describe_command =
        colours->add_subcommand("describe", "Print the one-line description of a colour file");
    describe_command->add_option("FILE", *describe, "The colour file")->required();
    describe_command->callback([&run, &options, describe] {
        run = [&options, describe] { return command__colours_describe(options, *describe); };
    });

    auto list = std::make_shared<std::string>();
    auto* list_command = colours->add_subcommand(
        "list", "List the colour files of a folder, sorted by name, with their descriptions");
    list_command->add_option("DIR", *list, "The folder")->required();
    list_command->callback([&run, &options, list] {
        run = [&options, list] { return command__colours_list(options, *list); };
    });

    auto append = std::make_shared<append_request>();
    // The reference a only binds the options to the shared request's fields, and the callbacks
    // keep the request itself alive through append.
    append_request& a = *append;
    auto* append_command = app.add_subcommand(
        "append", "Append a QTX colour, a recoloured image or a background to an environment file");
    append_command->add_option("ENV_FILE", a.environment, "An existing environment file")
        ->required();
    // The option pointer is kept so that --index and --image can need it, --background can exclude
    // it, and the callback can count it.
    auto* qtx = append_command->add_option("--qtx", a.qtx, "QTX file of the colour");
    append_command->add_option("--index", a.index, "0 for the standard, n for the n-th batch")
        ->needs(qtx);
    append_command
        ->add_option("--image", a.image, "LCh image to recolour to that colour and append")
        ->needs(qtx);
    auto* background =
        append_command->add_option("--background", a.background, "n5, n7, black, white or user")
            ->check(CLI::IsMember({"n5", "n7", "black", "white", "user"}))
            ->excludes(qtx);
    append_command
        ->add_option("--illuminant", a.illuminant,
                     "Illuminant code of the black and white backgrounds (1 = D65)")
        ->capture_default_str();
    append_command
        ->add_option("--observer", a.observer,
                     "Observer code of the black and white backgrounds (1 = CIE 1931)")
        ->capture_default_str();
    // One of --qtx or --background is required, and the two exclude each other, so exactly one of
    // them reaches command__append.
    append_command->callback([&run, &options, append, qtx, background] {
        if (qtx->count() == 0 && background->count() == 0)
            throw CLI::ValidationError("append", "needs --qtx FILE or --background WHICH");
        run = [&options, append] { return command__append(options, *append); };
    });
}
