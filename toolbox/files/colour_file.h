#pragma once

// Colour files of every format the library knows, picked by their extension and content: colour
// sets ("col"), the 'exp' export ("exp" with its "exq"), 'dat', 'lsp', QTX ("qtx") and 'crv'
// curve files. One entry point reads any of them into a colour set, one lists the colour files
// of a folder, one writes a set in the format its path's extension names, and one describes a
// file in a line.

#include "toolbox/base_colour/colour_set.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class colour_file_format { none, col, exp, dat, lsp, qtx, crv };

// The format that colour_file__read picks for the file, trying in this order: a colour-set file
// with the extension "col"; the 'exp' test; the 'dat' test; the 'lsp' test; the extension "qtx"
// with the QTX test; the extension "crv" with the 'crv' test. none for anything else.
colour_file_format colour_file__format(std::string_view path);
// "col", "exp", "dat", "lsp", "qtx", "crv"; "" for none.
const char* colour_file__format_name(colour_file_format format);

// Reads the colours of a colour file of any format into a new set, in file order, each with its
// time stamp; none for a missing file, a file of no known format (after the one-step progress
// "  "), a file whose reader gives no colour (with the reader's warning naming the file). After
// the reader a one-step progress shows the format ("Reading Colour Way File", "Reading EXP File",
// "Reading DAT File", "Reading LSP File", "Reading QTX File", "Reading Curve File").
// With `first_only` the 'dat', 'lsp' and QTX readers stop after the first colour (QTX: the
// standard alone). A 64-point reflectance curve whose values 17 to 64 are all 0 or below comes
// back as a 16-point curve from 400 to 700 nm at 20 nm holding its first 16 values.
// A damaged colour-set file raises the colour-set reader's errors naming the file; the text
// formats never raise for what a file holds.
std::optional<colour_set> colour_file__read(std::string_view path, bool first_only = false);

// The full paths of the regular files of `directory` that colour_file__is_colour_file accepts,
// sorted by name (byte order), so that every run reads the same files in the same order. Empty
// for a missing or empty directory. Never shows progress.
std::vector<std::string> colour_file__list(std::string_view directory);

// A colour-set file, or a file that one of the format tests recognises.
bool colour_file__is_colour_file(std::string_view path);

// Writes the set in the format the extension of `path` names (letter case ignored):
//   "col": version 0 or 3 the current colour-set form, version 2 the older one; others false;
//   "exp": the "exq" and "exp" pair; "dat", "lsp": CR LF text; "qtx": the first colour as the
//   standard, the others as batches.
// Every format replaces its old file only when everything was written. False (nothing changed,
// nothing raised) for an empty path or set, another extension, a colour the format cannot hold,
// a path that is not writable or a failed write.
bool colour_file__write(std::string_view path, colour_set& set, std::int32_t version = 0);

// One line about the file, or none:
//   QTX    "Corvantix qtx File [STD: '<standard's name>']" (none when it cannot be read);
//   'dat'  "'dat' Colour File (<n> Colours)"; 'lsp' "'lsp' Colour File (<n> Colours)";
//   'exp'  "'Corvantix' Vimora Colour File (<n> Colours)";
//   'crv'  "[<name, cut or blank-padded to 18>] <points> Point <source> curve " ("No Identifier"
//          in place of a missing name; the source's display name, "measured" ...);
// none for colour sets and anything else. Counts are those of the format tests.
std::optional<std::string> colour_file__describe(std::string_view path);
