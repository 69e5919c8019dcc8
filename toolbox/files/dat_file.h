#pragma once

// 'dat' colour files (extension "dat"): 19 lines per colour: the name, "MII2", "  0.00" and the
// 16 reflectance values in percent (400 .. 700 nm at 20 nm), one per line.

#include "toolbox/base_colour/colour_set.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The path has the extension "dat" (any letter case), the file opens, and its line count divided
// by 19 (`count`, rounded towards zero) is above 0.
bool dat_file__test(std::string_view path, std::uint32_t& count);

// A new set of the file's colours in file order: measured 16-point curves with the source detail
// "'dat' File", named by their first line (unnamed when it is empty), stamped now. With
// `first_only` only the first colour. Blank lines after a record end the reading; a record whose
// values are not all numbers ends it with a warning naming the file and the record. The colours
// before the end are kept. None, after a one-step progress "Reading 'dat' File", when the test
// fails, and none when not one colour could be read.
std::optional<colour_set> dat_file__read(std::string_view path, bool first_only);

// Writes every colour of the set in order with CR LF line ends, each curve fitted to 16 points:
// the name ("F2%04i" with the colour's position from 1 when it has none; line breaks become
// blanks), "MII2", "  0.00", then each value as " " and the value with 2 decimals in 6
// characters. The file replaces `path` only when every line was written. False (the old file
// untouched) for an empty set, a colour that is not a reflectance curve, a path that is not
// writable or a failed write. The process-wide line terminator is as it was afterwards.
bool dat_file__write(std::string_view path, const colour_set& set);
