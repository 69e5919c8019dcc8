/*
 * Reads and writes 'lsp' colour files, text files holding one Lisp-like "defprop" record per
 * colour. lsp_text checks the extension, loads the whole file, requires a "defprop" and estimates
 * the record count from the line count; both the test and the reader use it. The reader opens that
 * text as an in-memory stream and calls read_record once per expected record, stopping early at
 * the first record that is missing or refused. The writer hands a lambda to
 * colour_file_support__write_text that writes the seven lines of one record per colour.
 */
#include "toolbox/files/lsp_file.h"

#include "toolbox/files/colour_file_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>
#include <vector>

namespace {

// Function names used in the warnings this file reports.
constexpr const char* read_function = "lsp_file__read";
constexpr const char* write_function = "lsp_file__write";
// Matches the seven write_line calls the writer makes per colour, so a file this writer produced
// yields its colour count in lsp_text.
constexpr std::uint32_t lines_per_colour = 7;
// The writer splits these 16 points into two lines of 8 (indices 0..8 and 8..16).
constexpr std::int32_t written_points = 16;
// A record of this many numbers is not a colour.
constexpr std::size_t too_many_values = 100;
// Names are kept up to this many characters.
constexpr std::size_t name_room = 1023;

// Records are numbered from 1, in the reader's loop order.
std::string record_text(std::string_view path, std::uint32_t record) {
    return std::string(path) + " colour " + std::to_string(record);
}

// The text up to the next double quote, which is consumed; none at the end of the file.
std::optional<std::string> quoted_rest(file_stream& stream) {
    // Characters past name_room are still read but dropped, so the stream always ends up just
    // after the closing quote; a 1500-character name keeps its first 1023.
    std::string text;
    for (;;) {
        const int c = std::fgetc(stream.handle());
        if (c == EOF)
            return std::nullopt;
        if (c == '"')
            return text;
        if (text.size() < name_room)
            text += static_cast<char>(c);
    }
}

// One record from the stream's position; none, with the reason, when it is not a colour, and
// none without a reason when no record follows.
std::optional<colour> read_record(file_stream& stream, std::string& reason) {
    // No "defprop" means no further record, and `reason` is left empty so the caller can tell the
    // end of the file from a refused record.
    if (!text_file__find_word(stream, "defprop"))
        return std::nullopt;
    std::optional<std::string> name;
    if (text_file__skip_to_char(stream, '"'))
        name = quoted_rest(stream);
    if (!name || !text_file__skip_to_char(stream, '{')) {
        reason = "colour record without a quoted name and values";
        return std::nullopt;
    }
    std::vector<float> values;
    float value = 0.0f;
    // The cap stops the loop once 100 values are taken, so 99 values are accepted and 100 or more
    // are refused below as too many.
    while (values.size() < too_many_values && text_file__next_number_on_line(stream, value)) {
        if (!std::isfinite(value)) {
            reason = "a value that is not a number";
            return std::nullopt;
        }
        values.push_back(value);
    }
    if (values.empty() || values.size() >= too_many_values) {
        reason = values.empty() ? "a value that is not a number" : "too many values";
        return std::nullopt;
    }
    colour c = colour__build_curve_by_points(curve_source_measured,
                                             static_cast<std::int32_t>(values.size()));
    // Relies on the curve built for values.size() points holding at least that many entries; file
    // values 0..1 become 0..100, so 0.12 is stored as 12.
    std::transform(values.begin(), values.end(), c.curve.data.begin(),
                   [](float v) { return v * 100.0f; });
    c.curve.source_text = "'lsp' File";
    // An empty quoted name leaves the colour's name unset.
    if (!name->empty())
        c.name = std::move(*name);
    return c;
}

std::optional<std::string> lsp_text(std::string_view path, std::uint32_t& count) {
    // Set first so every failure leaves `count` at 0.
    count = 0;
    if (!colour_file_support__is_file_with_extension(path, "lsp"))
        return std::nullopt;
    std::optional<std::string> text = colour_file_support__read_text(path);
    if (!text)
        return std::nullopt;
    file_stream stream = file__open_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
        std::string(path));
    if (!text_file__find_word(stream, "defprop"))
        return std::nullopt;
    // Integer division: a 15-line file gives 2, and a file with "defprop" but fewer than 7 lines
    // gives 0 and is refused.
    count = colour_file_support__count_lines(*text) / lines_per_colour;
    if (count == 0)
        return std::nullopt;
    return text;
}

// Half-open range from..to of `values`, which must hold at least `to` entries; numbers are divided
// back from 0..100 to 0..1 and separated by single blanks.
std::string values_text(const std::vector<float>& values, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            text += ' ';
        text += number__format(values[i] / 100.0, 5, 7, true);
    }
    return text;
}

} // namespace

bool lsp_file__test(std::string_view path, std::uint32_t& count) {
    // Reads the whole file only to decide; the text is discarded.
    return lsp_text(path, count).has_value();
}

std::optional<colour_set> lsp_file__read(std::string_view path, bool first_only) {
    std::uint32_t count = 0;
    const std::optional<std::string> text = lsp_text(path, count);
    if (!text) {
        // The failure still gets one progress step so callers see a progress for every read.
        colour_file_support__one_step_progress("Reading 'lsp' File");
        return std::nullopt;
    }
    colour_set set = colour_set__create();
    {
        // Steps are the estimated count, so the loop never reads more records than lines / 7 even
        // when more "defprop" records follow.
        colour_file_progress progress("Reading 'lsp' File Colours", count, true);
        file_stream stream = file__open_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
            std::string(path));
        for (std::uint32_t record = 1; record <= count; ++record) {
            std::string reason;
            std::optional<colour> c = read_record(stream, reason);
            if (!c) {
                if (!reason.empty())
                    warning__report_detail(read_function, reason, record_text(path, record));
                // Ends the read silently when no record follows, with a warning when one was
                // refused; colours read so far are kept.
                break;
            }
            // Every colour is stamped with the current time, not a time from the file.
            colour_set__add(set, *c, static_cast<std::uint32_t>(std::time(nullptr)), {}, {}, true);
            if (!progress__step_and_continue()) {
                // A cancelled progress drops every colour read so far and returns none.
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

bool lsp_file__write(std::string_view path, const colour_set& set) {
    return colour_file_support__write_text(
        path, set, write_function, [](file_stream& stream, const colour& c, std::size_t position) {
            char number[32];
            // `position` becomes the five-digit record tag, e.g. 3 gives "00003", so the record
            // starts "(defprop C00003".
            std::snprintf(number, sizeof number, "%05zu", position);
            std::string name_line;
            if (c.name) {
                std::string name = colour_file_support__one_line(*c.name);
                // Double quotes in a name would end quoted_rest early when the file is read back,
                // so they become single quotes.
                std::replace(name.begin(), name.end(), '"', '\'');
                name_line = " (\"" + name + "\"";
            } else {
                // An unnamed colour at position 3 is written as "F200003 SP".
                name_line = std::string(" (\"F2") + number + " SP\"";
            }
            const spectral_curve fitted =
                colour__fit_curve_to_specification(c.curve, written_points, 0);
            // The chain stops at the first failed write and the lambda returns false, which
            // write_text treats as a failed file.
            return text_file__write_line(stream, std::string("(defprop C") + number) &&
                   text_file__write_line(stream, name_line) &&
                   text_file__write_line(stream, "  {" + values_text(fitted.data, 0, 8)) &&
                   text_file__write_line(stream, "   " + values_text(fitted.data, 8, 16) + "}") &&
                   text_file__write_line(stream, "  NIL)") &&
                   text_file__write_line(stream, " Color_Sample) ") &&
                   text_file__write_line(stream, "");
        });
}
