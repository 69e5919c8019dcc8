#pragma once

// The 'exp' colour export: a pair of files of one name, "<name>.exq" holding the field list and
// "<name>.exp" the data, one line per colour:
//
//   <name>.exq (library line ends)       <name>.exp (line feeds)
//   [Fields]                             TOTALSETS 2
//   ColorSample= Label, ModiTime, ...    (empty line)
//                                        SET ColorSample
//                                        NEXTSET "Navy"; 1700000000; ...; (0.1,0.2,...);
//                                        NEXTSET ...
//                                        (empty line)
//                                        EXPORTOK
//
// How the fields are encoded (gloss bytes, the packed instrument parameters) is described in
// resources/README.md; reader and writer agree on it.

#include "toolbox/base_colour/colour_set.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The field names the writer lists, in order.
inline constexpr std::array<const char*, 12> exp_fields = {
    "Label",      "ModiTime",    "RefTrans",    "Gloss85",    "Gloss60",   "Gloss20",
    "SurfReflec", "SaundIntern", "SaundExtern", "SpefoParms", "SpecDescr", "Spectrum"};

// The kind byte of the packed instrument parameters (hexadecimal characters 17 and 18 of
// SpefoParms, counted from 1).
inline constexpr std::uint8_t exp_kind_measured = 0x01;
inline constexpr std::uint8_t exp_kind_designed = 0xF0;
inline constexpr std::uint8_t exp_kind_synthetic = 0xF2;

// The "exq" file beside an "exp" path ("exq" or "EXQ", whichever exists; "exq" when neither).
std::string exp_file__field_list_path(std::string_view path);

// The path has the extension "exp" (any letter case), opens, its "exq" file exists, and the word
// "TOTALSETS" is followed by a token; `count` is the absolute value of that token's integer, which
// may announce more colours than the file holds.
bool exp_file__test(std::string_view path, std::uint32_t& count);

// A new set of the exported colours in file order, each with its ModiTime (now when missing).
// At most the announced number of colours is read, and "EXPORTOK" ends them early; nothing is
// allocated by the announced number. None, after a one-step progress "Reading 'exp' File", when
// the test fails; none, with a warning
// naming the file, when the field list or the "SET ColorSample" header is missing, a counted
// colour line is neither a "NEXTSET" line nor the end ("EXPORTOK"), the file lacks "EXPORTOK",
// or no colour could be read. A colour line that gives no colour (no values, a value that is not
// a number, a SpecDescr that disagrees with the values or announces an impossible grid) is
// skipped with a warning naming the file and the colour. `first_only` changes nothing.
std::optional<colour_set> exp_file__read(std::string_view path, bool first_only);

// Writes the "exq" file and the "exp" file of the set, both through temporary files; the "exq"
// replaces its old file first and then the "exp", only when both were written completely. Names
// have line breaks turned into blanks, ";" into "," and '"' into "'". False (old files untouched)
// for an empty set, a colour that is not a reflectance curve, a path that is not writable or a
// failed write.
bool exp_file__write(std::string_view path, const colour_set& set);
