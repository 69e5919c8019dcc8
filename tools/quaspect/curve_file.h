#pragma once

#include <optional>
#include <string>
#include <vector>

// A reflectance curve read from a text file: one "wavelength value" pair per line (nm and
// percent) on a regular grid of 1, 2, 5, 10 or 20 nm within 200 .. 1100 nm that reaches into
// 360 .. 780 nm, values from -10 to 1000 %; blank lines and lines starting with "#" are skipped.
// Only a regular file is read.
struct text_curve {
    int first = 0;
    int step = 0;
    std::vector<float> values;
};

// The curve, or nothing with the reason in `error` (naming the file and the line).
std::optional<text_curve> curve_file__read(const std::string& path, std::string& error);
