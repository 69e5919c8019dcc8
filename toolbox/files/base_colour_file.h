#pragma once

// The file form of a base colour, big-endian: the magic 245642, the version (2), the reflectance
// (named colour record), its time, the second colour (named) and its time, a byte telling whether
// a third colour follows and then that colour (named), the texts A and C and, in version 2, the
// texts D and E.

#include "toolbox/base_colour/base_colour.h"
#include "toolbox/foundation/file.h"

#include <cstdint>

inline constexpr std::uint32_t base_colour_file_magic = 245642;
inline constexpr std::uint32_t base_colour_file_version = 2;

// Write at the stream's position; false at the first field that could not be written. A third
// colour is written with the line "[<function>] Should not happen YET!" on standard output. The
// second form writes the colours in the older record form.
bool base_colour__write(file_stream& stream, const base_colour& base);
bool base_colour__write_without_attributes(file_stream& stream, const base_colour& base);

// Reads a base colour from the stream's position and computes its working data under the pair
// (base_colour__set_all_working_data). Another magic, a version other than 1 or 2 and a record
// cut short raise errors naming the file.
base_colour base_colour__read(file_stream& stream, std::uint32_t illuminant, std::uint32_t observer,
                              std::int32_t device_argument_1, std::int32_t device_argument_2);
// The record alone, without the working data.
base_colour base_colour__read_record(file_stream& stream);
