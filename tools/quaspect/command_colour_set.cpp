// Colour-set commands: show a ".col" file, write one, and print its colours sorted or selected.
// Reading a file into display entries and printing them are kept apart from the command line, so
// that other colour-file formats can share the printing.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/text.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/plain_text.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// One colour of a colour file as the tool shows it.
struct colour_display_entry {
    // A colour without a name gets an empty string here through value_or, so printing and JSON
    // never meet a missing name.
    std::string name;
    std::string role; // "standard" for the first colour, "batch" for the others
    // Zero stands for no time: the table prints "-" for it, while JSON writes the 0 as it is.
    std::uint32_t time = 0;
    std::uint32_t id = 0;
    std::string note1, note2;
    std::string difference; // set by a selection by difference
    std::string kind;
    std::string source;
    // A reflectance's grid and values (percent).
    std::int32_t first = 0, step = 0;
    // Stays empty for every kind but reflectance, and json_entry uses that emptiness to decide
    // whether first, step and values are written at all.
    std::vector<float> values;
    // CIE L*a*b* under D65 and the 1931 observer, for the kinds that translate to it.
    std::optional<colour_coordinates> Lab;
};

// The kinds whose CIE L*a*b* the tool shows: reflectance, the colour spaces that keep their
// luminance and monitor RGB.
bool has_Lab(std::int32_t kind) {
    // The middle test relies on the kind codes from colour_CIE_xyY to colour_Hunter_Lab being
    // consecutive; a kind placed between them in that numbering would get L*a*b* too.
    return kind == colour_reflectance || kind == colour_CIE_XYZ ||
           (kind >= colour_CIE_xyY && kind <= colour_Hunter_Lab) || kind == colour_RGB_device;
}

// The order of the tests matters: keyboard details win even for a reflectance, then a reflectance
// names its curve's source, then measured details; anything else has no source.
std::string entry_source(const colour& c) {
    if (c.details.kind == details_keyboard)
        return "keyboard";
    if (c.kind == colour_reflectance)
        return curve__source_name(c.curve.source_kind);
    if (c.details.kind == details_measurement)
        return "measured";
    return "";
}

// Builds one display entry per set entry, in the set's order, so sorting or selecting the set
// beforehand decides the printed order.
std::vector<colour_display_entry> colour_set_display_entries(const colour_set& set) {
    std::vector<colour_display_entry> entries;
    for (const colour_set_entry& e : set.entries) {
        colour_display_entry d;
        d.name = e.value.name.value_or("");
        // entries is empty only on the first pass, so the first colour of the set becomes
        // "standard" and every later one "batch".
        d.role = entries.empty() ? "standard" : "batch";
        d.time = e.time;
        d.id = e.id;
        d.note1 = e.note_1;
        d.note2 = e.note_2;
        d.difference = e.annotation_1;
        d.kind = colour__kind_name(e.value.kind);
        d.source = entry_source(e.value);
        if (e.value.kind == colour_reflectance) {
            d.first = e.value.curve.first_wavelength;
            d.step = e.value.curve.wavelength_step_size;
            // The curve's values are copied, so the entry stays usable after the set it came from
            // is gone.
            d.values = e.value.curve.data;
        }
        if (has_Lab(e.value.kind))
            d.Lab = colour__get_CIE_Lab_coordinate(e.value, 1, 1, 0, 5);
        entries.push_back(std::move(d));
    }
    return entries;
}

// Writes the members in a fixed order; the grid members appear only when there are reflectance
// values, while L, a and b are always present.
std::string json_entry(const colour_display_entry& d) {
    std::vector<std::pair<std::string, std::string>> members{
        {"id", std::to_string(d.id)},    {"name", json__quote(d.name)},
        {"role", json__quote(d.role)},   {"time", std::to_string(d.time)},
        {"note1", json__quote(d.note1)}, {"note2", json__quote(d.note2)},
        {"kind", json__quote(d.kind)},   {"source", json__quote(d.source)},
    };
    // A reflectance whose curve has no data is written like a non-reflectance kind, without first,
    // step or values.
    if (!d.values.empty()) {
        std::vector<std::string> values;
        for (float v : d.values)
            values.push_back(json__number(v));
        members.push_back({"first", std::to_string(d.first)});
        members.push_back({"step", std::to_string(d.step)});
        members.push_back({"values", json__array(values)});
    }
    // L, a and b become JSON null rather than being left out, so every colour object carries the
    // same three keys.
    members.push_back({"L", d.Lab ? json__number((*d.Lab)[0]) : "null"});
    members.push_back({"a", d.Lab ? json__number((*d.Lab)[1]) : "null"});
    members.push_back({"b", d.Lab ? json__number((*d.Lab)[2]) : "null"});
    // The difference is kept as text from the file and converted with text__to_float, so JSON gets
    // a number instead of a quoted string.
    if (!d.difference.empty())
        members.push_back({"difference", json__number(text__to_float(d.difference.c_str()))});
    return json__object(members);
}

// Takes the entries apart from the set so the caller can print a sorted or selected set; the set
// itself supplies only the header fields.
void print_colour_set(const tool_options& options, const colour_set& set,
                      const std::vector<colour_display_entry>& entries) {
    if (options.json) {
        std::vector<std::string> colours;
        for (const colour_display_entry& d : entries)
            colours.push_back(json_entry(d));
        std::printf("%s\n",
                    json__object({{"format", json__quote("col")},
                                  {"description", json__quote(set.description)},
                                  {"last_saved", json__quote(set.last_saved)},
                                  {"allow_duplicates", set.allow_duplicates ? "true" : "false"},
                                  {"colours", json__array(colours)}})
                        .c_str());
        return;
    }
    // Without JSON, one header line about the file comes first, then a column heading and one row
    // per colour.
    std::printf("%s: %zu colours, description \"%s\", last saved %s, duplicates %s\n",
                path__name_part(set.file_path).c_str(), entries.size(),
                plain_text__shown(set.description).c_str(),
                set.last_saved.empty() ? "unknown" : set.last_saved.c_str(),
                set.allow_duplicates ? "allowed" : "not allowed");
    // The widths here must match the row format below; the L, a and b heading columns are three
    // 8-wide fields that the Lab text fills.
    std::printf("%5s  %-8s  %-24s  %-22s  %-16s  %-9s  %8s %8s %8s  %s\n", "id", "role", "name",
                "time", "kind", "source", "L", "a", "b", "notes");
    for (const colour_display_entry& d : entries) {
        const std::string time = d.time ? text__date(static_cast<std::time_t>(d.time), false) : "-";
        // The placeholder is 26 characters, the same width as the three "%8.2f" fields with their
        // two separating spaces, so rows without L*a*b* stay aligned.
        char Lab[40] = "       -        -        -";
        // snprintf is bounded by the buffer size, so an unusually large coordinate is cut short
        // instead of overrunning Lab.
        if (d.Lab)
            std::snprintf(Lab, sizeof Lab, "%8.2f %8.2f %8.2f", static_cast<double>((*d.Lab)[0]),
                          static_cast<double>((*d.Lab)[1]), static_cast<double>((*d.Lab)[2]));
        // Notes are joined with " / " only when both are present: note1 "a" and note2 "b" give "a
        // / b", while only note2 "b" gives "b".
        std::string notes = d.note1;
        if (!d.note2.empty())
            notes += (notes.empty() ? "" : " / ") + d.note2;
        // The difference goes in front: difference "1.2" with notes "a / b" gives "dE 1.2  a / b".
        if (!d.difference.empty())
            notes = "dE " + d.difference + (notes.empty() ? "" : "  " + notes);
        std::printf("%5u  %-8s  %-24s  %-22s  %-16s  %-9s  %s  %s\n", d.id, d.role.c_str(),
                    plain_text__shown(d.name).c_str(), time.c_str(), d.kind.c_str(),
                    d.source.c_str(), Lab, plain_text__shown(notes).c_str());
    }
}

// Reads a colour-set file; none (told on standard error) when the file is missing or is not one.
std::optional<colour_set> read_set(const std::string& path) {
    // Checking for the file first gives a missing file its own message, distinct from a file that
    // exists but cannot be read as a colour set.
    if (!file__exists(path)) {
        std::fprintf(stderr, "quaspect: %s: no such file\n", path.c_str());
        return std::nullopt;
    }
    // colour_set__read yields no value when the file cannot be read as a colour set, and that
    // empty optional is passed on to the caller unchanged.
    std::optional<colour_set> set = colour_set__read(path);
    if (!set)
        std::fprintf(stderr, "quaspect: %s is not a colour set file\n", path.c_str());
    return set;
}

} // namespace

// The lambda returns the exit code: 1 when the file could not be read, 0 after printing; the text
// passed first names what could not be done.
int command__colour_set_show(const tool_options& options, const std::string& path) {
    return tool__with_library(path + " could not be read", [&] {
        const std::optional<colour_set> set = read_set(path);
        if (!set)
            return 1;
        print_colour_set(options, *set, colour_set_display_entries(*set));
        return 0;
    });
}

// Reads the whole set from input and writes it to output, so a file that read_set rejects is never
// written.
int command__colour_set_write(const tool_options& options, const std::string& input,
                              const std::string& output) {
    return tool__with_library(input + " could not be copied to " + output, [&] {
        std::optional<colour_set> set = read_set(input);
        if (!set)
            return 1;
        // When writing fails, the message goes to standard error and the command returns 1 without
        // printing the success report.
        if (!colour_set__write(*set, output)) {
            std::fprintf(stderr,
                         "quaspect: %s could not be written; an existing file is "
                         "unchanged\n",
                         output.c_str());
            return 1;
        }
        // The colour count is written as a bare JSON number, and last_saved is taken from the set
        // as it was read.
        if (options.json)
            std::printf("%s\n", json__object({{"path", json__quote(output)},
                                              {"colours", std::to_string(set->entries.size())},
                                              {"last_saved", json__quote(set->last_saved)}})
                                    .c_str());
        else
            std::printf("%zu colours written to %s\n", set->entries.size(), output.c_str());
        return 0;
    });
}

namespace {

// Filled by the "sort" subcommand's options; the same object is read again when the deferred run
// executes.
struct sort_request {
    std::string path;
    // Chooses which of L, C and h decide first; the option is required and limited to 0 through 5.
    std::uint32_t order = 0;
    std::vector<float> tolerances; // L, C, h (h in degrees)
    // Both default to code 1 (D65, CIE 1931 2°) when the options are not given.
    std::uint32_t illuminant = 1, observer = 1;
};

int sort(const tool_options& options, const sort_request& request) {
    return tool__with_library(request.path + " could not be sorted", [&] {
        std::optional<colour_set> set = read_set(request.path);
        if (!set)
            return 1;
        // Tolerances are applied only when all three were given; h is converted from degrees to
        // radians, e.g. 5° becomes about 0.0873.
        if (request.tolerances.size() == 3)
            colour_set__set_sort_tolerances(
                request.tolerances[0], request.tolerances[1],
                static_cast<float>(request.tolerances[2] * std::numbers::pi / 180.0));
        // colour_set__set_sort_tolerances takes no set, so it is called before the sort that is
        // meant to use it; the sort reorders the set in place, and printing follows in the new
        // order.
        colour_set__sort_LCh(*set, request.order, request.illuminant, request.observer, 0, 5);
        print_colour_set(options, *set, colour_set_display_entries(*set));
        return 0;
    });
}

struct select_request {
    std::string path;
    std::vector<float> near; // X, Y, Z
    // The largest difference kept; the callback rejects values below 0 and non-finite values.
    float within = 0;
    std::uint32_t method = difference_CIE_Lab;
    std::uint32_t illuminant = 1, observer = 1;
};

// Builds an XYZ reference from --near, gathers the colours within --within into a new set, and
// prints that set with the source file's header.
int select(const tool_options& options, const select_request& request) {
    return tool__with_library("no colours could be selected from " + request.path, [&] {
        const std::optional<colour_set> set = read_set(request.path);
        if (!set)
            return 1;
        // near always has three values here, because --near is required and expects exactly three.
        const colour reference = colour__build(colour_CIE_XYZ, request.illuminant, request.observer,
                                               request.near[0], request.near[1], request.near[2]);
        colour_set selected = colour_set__create();
        // The header fields are copied so the printed header names the source file, its
        // description and its save time, not the empty new set's.
        selected.file_path = set->file_path;
        selected.description = set->description;
        selected.last_saved = set->last_saved;
        selected.allow_duplicates = set->allow_duplicates;
        colour_set__select_by_difference(*set, selected, reference, request.within, request.method,
                                         request.illuminant, request.observer, 0, 5, "");
        print_colour_set(options, selected, colour_set_display_entries(selected));
        return 0;
    });
}

// An empty vector passes, so leaving --tolerances out is not an error.
bool finite(const std::vector<float>& values) {
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Differences and tolerances are distances between colours: never below 0.
bool not_negative(const std::vector<float>& values) {
    // A NaN compares false with 0 and would pass, which is why the callbacks test finite before
    // this check.
    for (float v : values)
        if (v < 0)
            return false;
    return true;
}

// What the command line fills in; it lives as long as the registered commands.
struct command_state {
    sort_request sorting;
    select_request selection;
};

} // namespace

// Registers "sort" and "select" under an existing "colours" subcommand; each callback checks the
// parsed values and only then stores the command to execute in run.
void add_colour_set_commands(CLI::App& app, const tool_options& options,
                             std::function<int()>& run) {
    // show and write of every colour-file format are registered with the colour-file commands;
    // sorting and selecting join them under "colours".
    CLI::App* colours = app.get_subcommand("colours");

    // The shared state is captured by value in the callbacks and in run, keeping the requests
    // alive after this function returns.
    auto state = std::make_shared<command_state>();
    sort_request& sorting = state->sorting;
    auto* sort_command =
        colours->add_subcommand("sort", "List the colours sorted by CIE L, C and h");
    sort_command->add_option("FILE", sorting.path, "A .col file")->required();
    sort_command
        ->add_option("--order", sorting.order,
                     "Which of L, C and h decide: 0 L C h, 1 L h C, 2 h C L, 3 h L C, 4 C L h, "
                     "5 C h L")
        ->required()
        ->check(CLI::Range(0, 5));
    // expected(3) makes CLI11 demand exactly three numbers when the option is given, which is the
    // size sort tests for.
    sort_command
        ->add_option("--tolerances", sorting.tolerances,
                     "Tolerances of L, C and h (degrees) within which the next coordinate decides")
        ->expected(3);
    sort_command->add_option("--illuminant", sorting.illuminant, "Illuminant code (1 = D65)")
        ->capture_default_str();
    sort_command->add_option("--observer", sorting.observer, "Observer code (1 = CIE 1931 2°)")
        ->capture_default_str();
    // The callback runs after parsing; validation errors thrown here are CLI11 errors, so a bad
    // value stops the command before any file is opened.
    sort_command->callback([&, state] {
        if (!finite(state->sorting.tolerances))
            throw CLI::ValidationError("--tolerances", "must be finite numbers");
        if (!not_negative(state->sorting.tolerances))
            throw CLI::ValidationError("--tolerances",
                                       "tolerances are differences of L, C and h: 0 or more");
        // options is captured by reference, so it must outlive run.
        run = [&options, state] { return sort(options, state->sorting); };
    });

    select_request& selection = state->selection;
    auto* select_command = colours->add_subcommand(
        "select", "List the colours within a colour difference of an XYZ colour");
    select_command->add_option("FILE", selection.path, "A .col file")->required();
    select_command->add_option("--near", selection.near, "CIE X Y Z of the reference colour")
        ->expected(3)
        ->required();
    select_command->add_option("--within", selection.within, "The largest difference taken")
        ->required();
    // Only the codes 0, 2, 4 and 5 are accepted, matching the help text.
    select_command
        ->add_option("--method", selection.method,
                     "Difference method: 0 CIELab, 2 CIELuv, 4 CMC(1:1), 5 CMC(2:1)")
        ->capture_default_str()
        ->check(CLI::IsMember({0, 2, 4, 5}));
    select_command->add_option("--illuminant", selection.illuminant, "Illuminant code (1 = D65)")
        ->capture_default_str();
    select_command->add_option("--observer", selection.observer, "Observer code (1 = CIE 1931 2°)")
        ->capture_default_str();
    select_command->callback([&, state] {
        // isfinite is checked before the sign, because a NaN within would not fail the test for
        // less than 0.
        if (!finite(state->selection.near) || !std::isfinite(state->selection.within))
            throw CLI::ValidationError("--near/--within", "must be finite numbers");
        if (state->selection.within < 0)
            throw CLI::ValidationError("--within", "a colour difference is 0 or more");
        run = [&options, state] { return select(options, state->selection); };
    });
}
