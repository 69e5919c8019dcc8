#pragma once

// Gloss determination: the gloss of a sample estimated from two measurements of it. The
// difference DY of their luminance factors is looked up in the gloss ladder, a table relating DY
// to gloss readings at the 20, 60 and 85 degree geometries, read at every library start from
// "Gloss_Ladder.gloss_determination" in the gloss-determination location (a default ladder is
// written there when the file is missing).

#include "toolbox/colour/colour.h"

#include <cstdint>
#include <span>
#include <string>

// The shape of a colour's gloss fields.
struct gloss_result {
    bool valid = false;         // a usable reading was found
    std::int32_t geometry = 60; // 20, 60 or 85 degrees
    float value = 0.0f;         // gloss reading
    bool operator==(const gloss_result&) const = default;
};

inline constexpr const char* gloss_ladder_file_name = "Gloss_Ladder.gloss_determination";
inline constexpr const char* gloss_preferred_geometry_file_name = "preferred_gloss_geometry.txt";

// Library start: reads the ladder, first writing the default file when it is missing (and its
// location is writable). A ladder of fewer than two steps, or with a row that cannot be read
// completely, stays unloaded with a warning naming the file.
void gloss__read_ladder();
// Library shutdown: forgets the ladder.
void gloss__release_ladder();
bool gloss__ladder_loaded();
// The number of steps of the loaded ladder (0 when none).
std::uint32_t gloss__ladder_steps();

// The default ladder file's text, dated `created` (the library's date and time form).
std::string gloss__default_ladder_text(const std::string& created);

// Estimates the gloss from two measurements of one sample: DY = |Y1 - Y2| under illuminant 1 and
// observer 2 gives the 60 degree reading; below 10 the 85 degree, above 70 the 20 degree reading
// is used instead. False (and an invalid 60 degree result of 0) when no ladder is loaded.
bool gloss__determine(const colour& colour_1, const colour& colour_2, gloss_result& result,
                      std::int32_t device_argument_1, std::int32_t device_argument_2);

// One of three readings by the preferred geometry held in "preferred_gloss_geometry.txt" (20,
// 60 or 85; 60 when the file is missing or holds another value). Always true.
bool gloss__preferred_geometry(float gloss_20, float gloss_60, float gloss_85,
                               gloss_result& result);

// Piecewise-linear interpolation in a table of ascending x, extrapolating along the end segments;
// a single point gives the line through the origin. The first n entries of the columns are used.
float gloss__interpolate(float x, std::span<const float> x_column, std::span<const float> y_column,
                         std::uint32_t n);
