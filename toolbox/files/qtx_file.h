#pragma once

// QTX colour files: a text exchange format for measured colours, one standard and any number of
// batches, each a section of KEY=VALUE lines headed by "[STANDARD_DATA n]" or "[BATCH_DATA n]".
//
// Reading treats the file as hostile: lines of any length, LF or CR LF, a header only where the
// first non-blank character of a line is "[", and a section whose point count exceeds its
// reflectance values is refused with a warning naming file and section.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/files/standard_and_batches.h"
#include "toolbox/foundation/file.h"

#include <cstdint>
#include <optional>
#include <string_view>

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

// The file exists and contains "STANDARD_DATA" or "BATCH_DATA".
bool qtx_file__is_qtx_file(std::string_view path);

// Reads the standard and every batch, in file order, from the stream's current position into
// `colours` (replaced). False, with the warning "standard missing", when the file holds no valid
// standard section; `colours` is then empty.
bool qtx_file__read_qtx_colours(file_stream& stream, standard_and_batches& colours);
// The same by file name; false when the file does not exist.
bool qtx_file__read_qtx_colours(std::string_view path, standard_and_batches& colours);

// A new set of the standard and then every batch, each with its time stamp, in file order (the
// standard alone with `first_only`), read in a progress "Building colour set from qtx file...";
// none when the file cannot be read as a QTX file.
std::optional<colour_set> qtx_file__read_colour_set(std::string_view path, bool first_only);

// Colour `index` of a QTX file with its time stamp: 0 the standard, n the n-th batch. A missing
// file, a file without a valid standard and an index past the last batch raise errors naming the
// file.
timed_colour qtx_file__read_colour(std::string_view path, std::uint32_t index);

// Writes the standard and the batches in the QTX layout, through a temporary file that replaces
// `path` only when every line was written. Every colour must be a reflectance colour. Line breaks
// in texts are written as blanks, so the file always reads back. Failures raise errors under
// "colour__write_qtx_colours" naming the file; the target is then as it was.
void colour__write_qtx_colours(std::string_view path, const standard_and_batches& colours);
