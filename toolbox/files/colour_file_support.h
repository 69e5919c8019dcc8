#pragma once

// What the text colour-file readers and writers share: the limits every count read from a file is
// checked against, the whole text of a small file, line counting, scoped progress and the
// process-wide line terminator held for the length of a write.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/foundation/file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The most reflectance values one colour of a text colour file may announce: far beyond any
// instrument (401 values cover 380 .. 780 nm at 1 nm), small enough that a hostile count cannot
// make the library allocate much.
inline constexpr std::int32_t colour_file_most_points = 10000;
// Bounds of a curve grid read from a file, in nm.
inline constexpr std::int32_t colour_file_largest_wavelength = 100000;
inline constexpr std::int32_t colour_file_largest_step = 1000;

// The path has the extension (letter case ignored) and names a regular file that opens for
// reading.
bool colour_file_support__is_file_with_extension(std::string_view path, std::string_view extension);

// A time stamp of a text colour file (calendar seconds, unsigned 32-bit): the lenient integer
// of the text when it lies in 0 .. 4294967295. A negative value of the signed 32-bit range stands
// for the same 32 bits, as writers that took times for signed numbers wrote those after 2038.
// None for a value outside both ranges.
std::optional<std::uint32_t> colour_file_support__time(std::string_view text);

// The whole file as bytes; none when it cannot be opened or read.
std::optional<std::string> colour_file_support__read_text(std::string_view path);

// The number of lines of a text: the line feeds, plus one for a last line that has no line feed.
// A file of 38 lines each ended by CR LF holds 38 lines; an empty file none.
std::uint32_t colour_file_support__count_lines(std::string_view text);

// The text on one line: every carriage return and line feed becomes a blank, so that a name can
// never start a new record.
std::string colour_file_support__one_line(std::string_view text);

// Colours the writers can put into a file: reflectance colours of 1 to colour_file_most_points
// values, every one a finite number. False, with a warning under `function` naming the colour's
// position, when a colour is not.
bool colour_file_support__check_writable_colours(const colour_set& set, std::string_view function);

// Writes the set as a CR LF text file replacing `path`: `write_colour` writes one colour (given
// its position, from 1) and answers whether every write worked. False, with the old file as it
// was, for an empty path or set, a path that is not writable, a colour the text formats cannot
// hold (colour_file_support__check_writable_colours) or a failed write.
bool colour_file_support__write_text(
    std::string_view path, const colour_set& set, std::string_view function,
    const std::function<bool(file_stream&, const colour&, std::size_t position)>& write_colour);

// A progress that ends when the scope ends, however it ends.
class colour_file_progress {
public:
    colour_file_progress(const char* title, std::uint32_t steps, bool cancellable = false);
    ~colour_file_progress();
    colour_file_progress(const colour_file_progress&) = delete;
    colour_file_progress& operator=(const colour_file_progress&) = delete;
};

// A progress of one step with the title, run at once (what a reader shows once it has finished).
void colour_file_support__one_step_progress(const char* title);

// Sets the process-wide line terminator to CR LF (or CR alone) and puts the previous setting back
// when the scope ends, also when a write raises.
class line_terminator_scope {
public:
    explicit line_terminator_scope(bool crlf);
    ~line_terminator_scope();
    line_terminator_scope(const line_terminator_scope&) = delete;
    line_terminator_scope& operator=(const line_terminator_scope&) = delete;

private:
    bool previous_;
};
