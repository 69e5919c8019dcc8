#pragma once

// QTX colour files: a text exchange format for measured colours, one standard and any number of
// batches, each a section of KEY=VALUE lines headed by "[STANDARD_DATA n]" or "[BATCH_DATA n]".
//
// Reading treats the file as hostile: lines of any length, LF or CR LF, a header only where the
// first non-blank character of a line is "[", and a section whose point count exceeds its
// reflectance values, or whose grid, values or time stamp lie beyond what a colour holds, gives no
// colour (with a warning naming file, section and reason). Writing ends lines in a line feed.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/files/standard_and_batches.h"
#include "toolbox/foundation/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The section words, key parts and separator that reader and writer share.
namespace qtx_key {
inline constexpr const char* standard_section = "STANDARD_DATA";
inline constexpr const char* batch_section = "BATCH_DATA";
inline constexpr const char* standard_prefix = "STD_";
inline constexpr const char* batch_prefix = "BAT_";
inline constexpr const char* separator = "=";
// Each follows the prefix of its section.
inline constexpr const char* name = "NAME";
inline constexpr const char* date_time = "DATETIME";
inline constexpr const char* points = "REFLPOINTS";
inline constexpr const char* interval = "REFLINTERVAL";
inline constexpr const char* low = "REFLLOW";
inline constexpr const char* viewing = "VIEWING";
inline constexpr const char* gloss_geometry = "GLOSS_GEOMETRY";
inline constexpr const char* gloss_adjusted_geometry = "GLOSS_ADJ_GEOMETRY";
inline constexpr const char* gloss = "GLOSS";
inline constexpr const char* gloss_value = "GLOSS_VALUE";
inline constexpr const char* instrument_type = "INST_TYPE";
inline constexpr const char* serial_number = "INSTRUMENT_SERIAL_NO";
inline constexpr const char* reflectance = "R";
inline constexpr const char* parameters = "MEASDLL_PARAMS";
// The instrument texts of colours that were not measured, and of unknown instruments.
inline constexpr const char* synthetic_source = "Synthetic";
inline constexpr const char* keyboard_source = "Keyboard";
inline constexpr const char* unknown = "<Unknown>";
} // namespace qtx_key

// The delimiter between the field names (and between the data texts) of a colour's QTX fields.
inline constexpr const char* qtx_fields_delimiter = "\n";

// A batch section of a QTX file: its colour, or none with the reason why the section gives none.
struct qtx_batch {
    std::optional<timed_colour> colour;
    std::string failure;
};

// What a QTX file holds: its standard and every batch section after the standard, in file order,
// each in its place whether it gives a colour or not.
struct qtx_colours {
    timed_colour standard;
    std::vector<qtx_batch> batches;
};

// The file exists and contains "STANDARD_DATA" or "BATCH_DATA".
bool qtx_file__is_qtx_file(std::string_view path);

// Reads the first standard section and every batch section after it, in file order, from the
// stream's current position into `colours` (replaced). Sections before the standard are ignored
// with a warning naming them; a second standard section is ignored with a warning. A batch that
// gives no colour keeps its place with its reason, after a warning naming it. False, with a
// warning, when the file holds no standard section ("standard missing") or its standard gives no
// colour (the reason); `colours` is then empty.
bool qtx_file__read_qtx_colours(file_stream& stream, qtx_colours& colours);
// The same by file name; false when the file does not exist.
bool qtx_file__read_qtx_colours(std::string_view path, qtx_colours& colours);

// A new set of the standard and then every batch that gives a colour, each with its time stamp,
// in file order (the standard alone with `first_only`), read in a progress "Building colour set
// from qtx file..."; none when the file cannot be read as a QTX file.
std::optional<colour_set> qtx_file__read_colour_set(std::string_view path, bool first_only);

// Colour `index` of a QTX file with its time stamp: 0 the standard, n the n-th batch after it. A
// missing file, a file without a standard that gives a colour, an index past the last batch and a
// batch that gives no colour raise errors naming the file and the reason.
timed_colour qtx_file__read_colour(std::string_view path, std::uint32_t index);

// Writes the standard and the batches in the QTX layout, through a temporary file that replaces
// `path` only when every line was written. Every colour must be a reflectance colour. Line breaks
// in texts are written as blanks, so the file always reads back. Failures raise errors under
// "colour__write_qtx_colours" naming the file; the target is then as it was.
void colour__write_qtx_colours(std::string_view path, const standard_and_batches& colours);
