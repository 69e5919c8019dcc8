/*
 * Helpers shared by the text colour-file readers and writers. colour_file_support__write_text
 * first vets the whole set with colour_file_support__check_writable_colours. It then holds CR LF
 * line ends with a line_terminator_scope and streams each colour through the caller's callback
 * into a file_replacement. The replacement is committed only when every write succeeded. The
 * progress and terminator classes tie a process-wide setting to a scope, so it is undone on every
 * exit, exceptions included.
 */
#include "toolbox/files/colour_file_support.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

bool colour_file_support__is_file_with_extension(std::string_view path,
                                                 std::string_view extension) {
    // The cheap text and extension tests run first, so the file system is only asked about paths
    // that could match.
    return path__has_text(path) && path__has_extension(path, extension, true) && file__exists(path);
}

std::optional<std::uint32_t> colour_file_support__time(std::string_view text) {
    const std::int64_t value = text__to_integer_64(std::string(text).c_str());
    // The lower bound is the signed 32-bit minimum, not zero, so a negative stamp is kept. The
    // cast then wraps it modulo 2^32: -1 becomes 4294967295 and -2147483648 becomes 2147483648.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> colour_file_support__read_text(std::string_view path) {
    try {
        file_stream stream = file__open(path);
        if (!stream)
            return std::nullopt;
        const std::vector<std::uint8_t> bytes =
            file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
        return std::string(bytes.begin(), bytes.end());
    } catch (const E_tanagrin_error&) {
        return std::nullopt;
    }
}

std::uint32_t colour_file_support__count_lines(std::string_view text) {
    const auto feeds = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    // One extra line is counted only for an unterminated last line: "a\nb" gives 1 feed + 1 = 2,
    // "a\nb\n" gives 2 and "" gives 0.
    return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::string colour_file_support__one_line(std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\r', ' ');
    // Each break character is replaced on its own, so "A\r\nB" becomes "A  B" with two blanks.
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

bool colour_file_support__check_writable_colours(const colour_set& set, std::string_view function) {
    // The position counts from 1 to match the colour number named in the warnings. The loop stops
    // at the first colour that fails.
    std::size_t position = 1;
    for (const colour_set_entry& entry : set.entries) {
        const colour& c = entry.value;
        if (c.kind != colour_reflectance || c.curve.data.empty()) {
            warning__report_detail(function, "only reflectance colours with values can be written",
                                   "colour " + std::to_string(position) + " is " +
                                       colour__kind_name(c.kind));
            return false;
        }
        // What could not be read back is not written.
        if (c.curve.points() > colour_file_most_points ||
            !std::all_of(c.curve.data.begin(), c.curve.data.end(),
                         [](float v) { return std::isfinite(v); })) {
            warning__report_detail(function, "a curve that cannot be read back",
                                   "colour " + std::to_string(position) + " has " +
                                       std::to_string(c.curve.points()) +
                                       " values, or one that is not a number");
            return false;
        }
        ++position;
    }
    return true;
}

bool colour_file_support__write_text(
    std::string_view path, const colour_set& set, std::string_view function,
    const std::function<bool(file_stream&, const colour&, std::size_t position)>& write_colour) {
    if (!path__has_text(path) || set.entries.empty() || !file__is_writable(path) ||
        !colour_file_support__check_writable_colours(set, function))
        return false;
    // The scope is set before the try, so the previous terminator is restored whether the write
    // returns, fails or raises.
    const line_terminator_scope crlf(true);
    try {
        file_replacement out(path, function);
        bool ok = true;
        std::size_t position = 1;
        // The loop stops at the first callback that answers false, and commit is then not reached.
        for (auto entry = set.entries.begin(); ok && entry != set.entries.end();
             ++entry, ++position)
            ok = write_colour(out.stream(), entry->value, position);
        return ok && out.commit();
    } catch (const E_tanagrin_error&) {
        // Already told; the target is as it was.
        return false;
    }
}

colour_file_progress::colour_file_progress(const char* title, std::uint32_t steps,
                                           bool cancellable) {
    // The progress starts here and the destructor finishes it, so an early return or an exception
    // in a reader still ends it.
    progress__start_cancellable(title, steps, cancellable);
}

colour_file_progress::~colour_file_progress() {
    progress__finish();
}

void colour_file_support__one_step_progress(const char* title) {
    progress__start(title, 1);
    progress__step();
    progress__finish();
}

line_terminator_scope::line_terminator_scope(bool crlf)
    : previous_(text_file__line_terminator_is_crlf()) {
    text_file__set_line_terminator(crlf);
}

line_terminator_scope::~line_terminator_scope() {
    text_file__set_line_terminator(previous_);
}
