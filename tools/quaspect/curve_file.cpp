/*
 * Reads a reflectance curve from a text file into a text_curve, one line at a time. It first
 * checks that the path names a regular file, then skips blank and comment lines and parses every
 * other line as a whole wavelength and a value, each checked against fixed ranges. The first point
 * sets the start, the second sets the step, and every later point must continue that step. After
 * the loop the curve must hold at least two points and overlap 360 .. 780 nm. Every failure
 * returns nothing, with a message that names the file and, for faults in a line, the line number.
 */
#include "tools/quaspect/curve_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// More points than any instrument or grid the library uses.
constexpr std::size_t maximum_points = 2000;
// The wavelengths an instrument measures; the curve must also reach into the visible range.
constexpr int shortest_wavelength = 200, longest_wavelength = 1100;
constexpr int visible_first = 360, visible_last = 780;
// Reflectance in percent: a little below zero from instrument noise, well above 100 for
// fluorescent samples, never more.
constexpr double lowest_value = -10, highest_value = 1000;

// Only these spacings become the step. Any other spacing between the first two points leaves
// curve.step at 0, so a gap such as 3 nm fails the equality check below.
bool usable_step(int step) {
    return step == 1 || step == 2 || step == 5 || step == 10 || step == 20;
}

} // namespace

std::optional<text_curve> curve_file__read(const std::string& path, std::string& error) {
    // Only a regular file is read: a pipe or a device would block or never end.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + ": is not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    text_curve curve;
    std::string line;
    int previous = 0;
    // The line number counts every line read, skipped ones included, so a message points at the
    // line as an editor shows it.
    for (int number = 1; std::getline(in, line); ++number) {
        // Spaces, tabs and carriage returns are skipped first, so a line from a CRLF file that
        // holds only "\r" counts as blank, and an indented "#" still marks a comment.
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream fields(line);
        double wavelength = 0, value = 0;
        std::string rest;
        // Reading one more token must fail, so a third column is rejected. The floor test rejects
        // 380.5 but accepts 380.0.
        if (!(fields >> wavelength >> value) || (fields >> rest) ||
            wavelength != std::floor(wavelength)) {
            error = path + ":" + std::to_string(number) +
                    ": expected a whole wavelength in nm and a value in percent";
            return std::nullopt;
        }
        if (wavelength < shortest_wavelength || wavelength > longest_wavelength) {
            error = path + ":" + std::to_string(number) + ": the wavelength must lie from " +
                    std::to_string(shortest_wavelength) + " to " +
                    std::to_string(longest_wavelength) + " nm";
            return std::nullopt;
        }
        // NaN compares false with both bounds, so the range test alone would let it through.
        if (!std::isfinite(value) || value < lowest_value || value > highest_value) {
            error = path + ":" + std::to_string(number) +
                    ": the value must be a finite percentage from -10 to 1000";
            return std::nullopt;
        }
        // The conversion is exact because the wavelength is whole and lies within 200 .. 1100.
        const int nm = static_cast<int>(wavelength);
        if (curve.values.empty()) {
            curve.first = nm;
        } else {
            const int step = nm - previous;
            // The second point fixes the step. For example 380 then 385 gives 5, and the third
            // point must then be 390.
            if (curve.values.size() == 1 && usable_step(step))
                curve.step = step;
            if (step != curve.step) {
                error = path + ":" + std::to_string(number) +
                        ": wavelengths must rise in one regular step of 1, 2, 5, 10 or 20 nm";
                return std::nullopt;
            }
        }
        // This is checked before the push, so the curve never exceeds maximum_points and the
        // 2001st data point fails.
        if (curve.values.size() == maximum_points) {
            error = path + ": more than " + std::to_string(maximum_points) + " points";
            return std::nullopt;
        }
        // previous holds the last accepted wavelength, so after the loop it is the curve's last
        // point.
        previous = nm;
        curve.values.push_back(static_cast<float>(value));
    }
    if (curve.values.size() < 2) {
        error = path + ": a curve needs at least two points";
        return std::nullopt;
    }
    // The overlap test accepts 700 .. 1100 and rejects 200 .. 350, because 350 < 360.
    if (curve.first > visible_last || previous < visible_first) {
        error = path + ": the curve must cover part of the visible range (" +
                std::to_string(visible_first) + " to " + std::to_string(visible_last) + " nm)";
        return std::nullopt;
    }
    return curve;
}
