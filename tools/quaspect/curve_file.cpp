#include "tools/quaspect/curve_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// More points than any instrument or grid the library uses.
constexpr std::size_t maximum_points = 2000;

} // namespace

std::optional<text_curve> curve_file__read(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    text_curve curve;
    std::string line;
    int previous = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream fields(line);
        double wavelength = 0, value = 0;
        std::string rest;
        if (!(fields >> wavelength >> value) || (fields >> rest) || !std::isfinite(value) ||
            wavelength != std::floor(wavelength) || wavelength < 1 || wavelength > 65535) {
            error = path + ":" + std::to_string(number) +
                    ": expected a whole wavelength in nm and a value in percent";
            return std::nullopt;
        }
        const int nm = static_cast<int>(wavelength);
        if (curve.values.empty()) {
            curve.first = nm;
        } else {
            const int step = nm - previous;
            if (curve.values.size() == 1 && step > 0 && step < 256)
                curve.step = step;
            if (step != curve.step) {
                error = path + ":" + std::to_string(number) +
                        ": wavelengths must rise in one regular step of 1 to 255 nm";
                return std::nullopt;
            }
        }
        if (curve.values.size() == maximum_points) {
            error = path + ": more than " + std::to_string(maximum_points) + " points";
            return std::nullopt;
        }
        previous = nm;
        curve.values.push_back(static_cast<float>(value));
    }
    if (curve.values.size() < 2) {
        error = path + ": a curve needs at least two points";
        return std::nullopt;
    }
    return curve;
}
