#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Charts of reflectance curves, drawn with cairo into an SVG or PNG file.

// One curve of a chart: reflectance in percent at each wavelength (nm), drawn in the colour's
// own sRGB (components 0..1) and named in the legend.
struct plot_curve {
    std::string name;
    std::vector<float> wavelengths;
    std::vector<float> values;
    std::array<double, 3> srgb{0.5, 0.5, 0.5};
};

// The sRGB (components 0..1, clipped) of CIE XYZ seen under a reference white (both with the
// white's Y = 100): Bradford adaptation to D65, the sRGB matrix and transfer curve.
std::array<double, 3> plot__srgb_from_XYZ(const std::array<float, 3>& XYZ,
                                          const std::array<float, 3>& white);

// A curve on a regular grid: values[k] at first + k * step nm.
plot_curve plot__curve_on_grid(std::string name, std::int32_t first, std::int32_t step,
                               const std::vector<float>& values, const std::array<double, 3>& srgb);

// The name of the synthetic curve made for a colour ("XYZ 20 15 10") and the title of its chart,
// which also names the method that made it.
std::string plot__synthetic_curve_name(const std::array<float, 3>& XYZ);
std::string plot__synthetic_title(const std::array<float, 3>& XYZ, const std::string& method);

// Whether the path names a file plot__write can make (".svg" or ".png", any case).
bool plot__is_supported_path(const std::string& path);

// Draws the curves on one chart (wavelength against reflectance, axes labelled, a legend) under
// the title and writes it to `path`, an .svg or .png file replaced only once it is complete.
// False with the reason in `error` (unknown extension, no curves, a curve whose wavelengths and
// values differ in count, a file that cannot be written).
bool plot__write(const std::string& path, const std::string& title,
                 const std::vector<plot_curve>& curves, std::string& error);

// One batch of a difference chart: its differences from the standard (batch minus standard) and
// its own sRGB (components 0..1).
struct plot_batch {
    std::string name;
    float dL = 0, da = 0, db = 0, dE = 0;
    std::array<double, 3> srgb{0.5, 0.5, 0.5};
};

// Draws the batches around the standard (the centre, in its own sRGB) on a chart of delta a* and
// delta b*, each batch's delta L* as a bar beside it, and a legend of numbers, names and delta E;
// writes `path` (.svg or .png), replaced only once complete. False with the reason in `error`.
bool plot__write_differences(const std::string& path, const std::string& title,
                             const std::array<double, 3>& standard_srgb,
                             const std::vector<plot_batch>& batches, std::string& error);

// The same chart as SVG text in `svg`; false with the reason in `error`.
bool plot__svg(const std::string& title, const std::vector<plot_curve>& curves, std::string& svg,
               std::string& error);
