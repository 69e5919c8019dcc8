#pragma once

// 'lsp' colour files (extension "lsp"): 7 lines per colour, a Lisp-like property record:
//
//   (defprop C00001
//    ("Navy"
//     {0.10000 0.12000 ... (values 1 to 8)
//      ... (values 9 to 16)}
//     NIL)
//    Color_Sample)
//
// Values are reflectance factors (0 .. 1).

#include "toolbox/base_colour/colour_set.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The path has the extension "lsp" (any letter case), the file opens, the word "defprop" occurs
// and the line count divided by 7 (`count`, rounded towards zero) is above 0.
bool lsp_file__test(std::string_view path, std::uint32_t& count);

// A new set of the file's colours in file order: for each record the name between the first pair
// of double quotes after "defprop" (unnamed when empty) and the numbers after "{" up to the first
// that is not a number, each times 100, as a measured curve of that many points on the
// specification grid with the source detail "'lsp' File", stamped now. With `first_only` only the
// first colour. The reading ends where no further "defprop" follows; a record without a closing
// quote or "{", or with no number or 100 numbers or more, ends it with a warning naming the file
// and the record. The colours before the end are kept. None, after a one-step progress "Reading
// 'lsp' File", when the test fails, and none when not one colour could be read.
std::optional<colour_set> lsp_file__read(std::string_view path, bool first_only);

// Writes every colour of the set in order with CR LF line ends, each curve fitted to 16 points and
// divided by 100, 5 decimals in 7 characters; an unnamed colour k is written as "F2%05i SP". Line
// breaks and double quotes in names become blanks and single quotes. The file replaces `path`
// only when every line was written. False (the old file untouched) for an empty set, a colour
// that is not a reflectance curve, a path that is not writable or a failed write. The
// process-wide line terminator is as it was afterwards.
bool lsp_file__write(std::string_view path, const colour_set& set);
