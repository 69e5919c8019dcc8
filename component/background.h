#pragma once

// The small cache files that keep the background colours between sessions, in the
// background-colour cache location: a magic word, a version word and one named colour.

#include "toolbox/colour/colour.h"

#include <string_view>

inline constexpr std::uint32_t background_file_magic = 875450;
inline constexpr std::uint32_t background_file_version = 1;

inline constexpr const char* background_file_MandS = "standard_background_colour.bin";
inline constexpr const char* background_file_N5 = "N5.bin";
inline constexpr const char* background_file_N7 = "N7.bin";
inline constexpr const char* background_file_user = "user_background_colour.bin";

// The colour kept in the cache file; an undefined colour when the file is missing or foreign.
colour background__load(std::string_view name);

// Replaces the cache file with the colour (named "user colour"). The new file is written to a
// temporary file of its own beside the old one and renamed over it, so a failed write keeps the
// old colour and two writers never mix their bytes.
void background__save(std::string_view name, const colour& c);

// The built-in backgrounds, used when no cache file holds one.
colour background__default_MandS();
colour background__default_N5();
colour background__default_N7();
