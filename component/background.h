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

// The colour kept in the cache file; an undefined colour when the file is missing or foreign. A
// file that cannot be read as a cache (empty, cut short, or holding a damaged colour record) is
// foreign too: it is passed over with a warning, so that the component still starts and a new
// colour can replace it.
colour background__load(std::string_view name);

// The user background as a designed curve of `points` values from `first` nm every `step` nm.
// Raises, before anything is changed, "values missing" for a null array with values announced,
// and "Unknown Curve Specification" (with the grid) when the step is 0 or when no curve
// specification has that number of points, first wavelength and step.
colour background__designed_curve(const float* values, std::uint32_t points, std::uint32_t first,
                                  std::uint32_t step);

// Replaces the cache file with the colour (named "user colour"). The new file is written to a
// temporary file of its own beside the old one and renamed over it, so a failed write keeps the
// old colour and two writers never mix their bytes.
void background__save(std::string_view name, const colour& c);

// The built-in backgrounds, used when no cache file holds one.
colour background__default_MandS();
colour background__default_N5();
colour background__default_N7();
