#pragma once

// The file form of a colour set (extension "col"), big-endian: the magic 239845, the version,
// the description, the last-saved text, the entry count, the allow-duplicates byte (version 3
// on), then each entry's named colour record and, from version 2 on, its time and two notes.
// Version 3 holds its colours in the older record form; the colour reader tells the forms apart.
// Version 4 is written now.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/foundation/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::uint32_t colour_set_file_magic = 239845;
inline constexpr std::uint32_t colour_set_file_version = 4;

// A new set from a colour-set file (file_path the path, changed false), read in a progress titled
// "Reading colour set File ...". None for a missing file or another magic. A version outside
// 1 .. 4, a count the file cannot hold and a file cut short raise errors naming the file.
std::optional<colour_set> colour_set__read(std::string_view path);
// The same from an open stream (from its current position); the stream's path names it in
// errors and becomes the set's file_path.
std::optional<colour_set> colour_set__read(file_stream& stream);

// Writes the set in version 4 to a temporary file beside `path` and renames it over `path` once
// every byte is written; only then does the set take the path, the new last-saved text (the local
// time now, "7 Mar 2024, 09:05:00") and changed false. False, with the set and any old file
// unchanged, when the path is not writable or a write fails.
bool colour_set__write(colour_set& set, std::string_view path);
// As colour_set__write, in version 3 with the older colour records.
bool colour_set__write_version_3(colour_set& set, std::string_view path);
// Writes to the set's own file path; false when it has none.
bool colour_set__save(colour_set& set);

// The path has the extension "col" (any letter case) and names an existing file that starts with
// the magic.
bool colour_set__is_file(std::string_view path);
// As colour_set__is_file, with a version of 1 .. 4; gives the description and the count.
bool colour_set__peek(std::string_view path, std::string& description, std::uint32_t& count);
