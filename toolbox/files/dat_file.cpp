/*
 * Reads and writes 'dat' colour files, which hold a fixed 19-line record per colour. The test
 * derives the colour count from the line count alone. The reader holds the whole text and walks it
 * through an in-memory stream one record at a time: a name line, two skipped lines, 16 numbers,
 * then a line skip. It stops at trailing blanks, at a bad record, on cancelled progress, or after
 * the first colour when asked. The writer passes a per-colour line writer to the shared text
 * writer, which handles the file itself.
 */
#include "toolbox/files/dat_file.h"

#include "toolbox/files/colour_file_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/text_file.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>

namespace {

constexpr const char* read_function = "dat_file__read";
constexpr const char* write_function = "dat_file__write";
constexpr std::uint32_t lines_per_colour = 19;
constexpr std::int32_t points = 16;
// Name lines are kept up to this many characters.
constexpr std::size_t name_room = 1024;

// Only whole records count: 40 lines give 40 / 19 = 2 colours, and 18 lines give 0, which makes
// the test fail.
std::uint32_t colour_count(std::string_view text) {
    return colour_file_support__count_lines(text) / lines_per_colour;
}

std::string record_text(std::string_view path, std::uint32_t record) {
    return std::string(path) + " colour " + std::to_string(record);
}

} // namespace

bool dat_file__test(std::string_view path, std::uint32_t& count) {
    count = 0;
    if (!colour_file_support__is_file_with_extension(path, "dat"))
        return false;
    const std::optional<std::string> text = colour_file_support__read_text(path);
    if (!text)
        return false;
    count = colour_count(*text);
    return count > 0;
}

std::optional<colour_set> dat_file__read(std::string_view path, bool first_only) {
    std::uint32_t count = 0;
    std::optional<std::string> text;
    if (dat_file__test(path, count))
        text = colour_file_support__read_text(path);
    if (!text) {
        colour_file_support__one_step_progress("Reading 'dat' File");
        return std::nullopt;
    }
    // The count is taken again from the text actually held, so the loop bound matches the content
    // being walked.
    count = colour_count(*text);

    colour_set set = colour_set__create();
    {
        colour_file_progress progress("Reading 'dat' File Colours", count, true);
        file_stream stream = file__open_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
            std::string(path));
        for (std::uint32_t record = 1; record <= count; ++record) {
            // Blank lines after the last record end the file, not a record.
            if (text->find_first_not_of(" \t\r\n", file__position(stream)) == std::string::npos)
                break;
            // A new measured 16-point curve for each record; its data is filled in place below, so
            // its size fixes how many numbers are read.
            colour c = colour__build_curve_by_points(curve_source_measured, points);
            std::string name;
            // A record without a name line means the text ran out; colours added before it stay in
            // the set.
            if (!text_file__read_line_into(stream, name, name_room)) {
                warning__report_detail(read_function, "colour record missing",
                                       record_text(path, record));
                break;
            }
            text_file__skip_line(stream);
            text_file__skip_line(stream);
            bool complete = true;
            // The loop stops at the first value that is missing or not finite, such as a parsed
            // inf or nan.
            for (float& value : c.curve.data) {
                if (!text_file__next_number_on_line(stream, value) || !std::isfinite(value)) {
                    complete = false;
                    break;
                }
            }
            if (!complete) {
                warning__report_detail(read_function, "a value that is not a number",
                                       record_text(path, record));
                break;
            }
            text_file__skip_line(stream);
            c.curve.source_text = "'dat' File";
            if (!name.empty())
                c.name = std::move(name);
            // Every colour is stamped with the time it was read, not with any time from the file.
            colour_set__add(set, c, static_cast<std::uint32_t>(std::time(nullptr)), {}, {}, true);
            // Cancelling throws away everything read so far, whereas a bad record keeps the
            // earlier colours.
            if (!progress__step_and_continue()) {
                colour_set__dispose(set);
                return std::nullopt;
            }
            if (first_only)
                break;
        }
    }
    if (set.entries.empty())
        return std::nullopt;
    return set;
}

bool dat_file__write(std::string_view path, const colour_set& set) {
    return colour_file_support__write_text(
        path, set, write_function, [](file_stream& stream, const colour& c, std::size_t position) {
            std::string name;
            if (c.name) {
                name = colour_file_support__one_line(*c.name);
            } else {
                char generated[32];
                // The position is padded to four digits: position 3 gives "F20003".
                std::snprintf(generated, sizeof generated, "F2%04zu", position);
                name = generated;
            }
            bool ok = text_file__write_line(stream, name) &&
                      text_file__write_line(stream, "MII2") &&
                      text_file__write_line(stream, "  0.00");
            // Each curve is resampled to the 16 points the format fixes, whatever grid it has.
            const spectral_curve fitted = colour__fit_curve_to_specification(c.curve, points, 0);
            for (std::size_t i = 0; ok && i < fitted.data.size(); ++i)
                ok = text_file__write_line(
                    stream, std::string(1, ' ').append(number__format(fitted.data[i], 2, 6, true)));
            return ok;
        });
}
