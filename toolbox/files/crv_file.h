#pragma once

// 'crv' curve files (extension "crv", any letter case): one reflectance curve per file, in one of
// four layouts:
//   A  the name; the number of points; a curve-source word; one value per line.
//   B  the name; a free line; a curve-source word; a detail text; the number of points; the
//      values; optionally 9027, a source kind, a word and a time stamp.
//   C  as B, each point a wavelength (dropped) and a value.
//   D  the number of points, the first wavelength, the step and one ignored integer; the values.
// Numbers of layouts B to D are separated by blanks, line breaks, "," or ";", with "//" and
// "/* */" comments allowed between them; layout A has one value at the start of each line.
//
// Every regular file with the extension is a curve file (layout D takes any file); it gives a
// curve only when it holds what its layout announces: 1 to colour_file_most_points points, every
// value a finite number, and for layout D a step of 1 to colour_file_largest_step nm and a first
// wavelength of 0 to colour_file_largest_wavelength nm. What follows the values (other than the
// stored source of layouts B and C) is not part of the curve.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/files/standard_and_batches.h"

#include <optional>
#include <string>
#include <string_view>

enum crv_layout { crv_layout_none = 0, crv_layout_A, crv_layout_B, crv_layout_C, crv_layout_D };

// The layout of a curve file that gives a curve; crv_layout_none for anything else.
crv_layout crv_file__layout(std::string_view path);
// The path names a regular file with the extension "crv" (any letter case).
bool crv_file__test(std::string_view path);

// The file's curve with its time stamp (the stored one of layouts B and C, else now): A a curve of
// the named source, B and C measured curves whose source the stored kind or the curve-source word
// and the detail text set, D a designed curve on the file's own grid; A to C lie on the
// specification grid of their number of points. None, with `failure` set to why ("cannot find
// 'crv' file", "load 'crv' file cannot find curve type", "No system found in curve file", or
// what does not fit the layout, such as "31 points" or "value 7 is missing or not a number"), for
// anything else.
std::optional<timed_colour> crv_file__read_colour(std::string_view path, std::string& failure);

// A set holding the file's one colour (`first_only` changes nothing); none, with the warning
// "No Valid Curve File Found" naming the file and the reason, when it is not a valid curve file.
std::optional<colour_set> crv_file__read(std::string_view path, bool first_only);
