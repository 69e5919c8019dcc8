#pragma once

// What the workbench takes from the colour library linked into the tool (not the component's
// copy): LCh images opened once and kept per file, the object under a pixel, renders the
// component's methods do not offer, the colours of colour files and synthetic curves. The
// library is started for the object's lifetime; one lock serialises every use of it.

#include "component/image_support_interfaces.h"
#include "tools/quaspect/colour_target.h"
#include "workbench/workbench_directory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct LCh_image;

struct workbench_object {
    std::uint16_t id = 0;
    std::string name;
    std::uint32_t pixels = 0;
    bool displayed = true;
};

struct workbench_image_info {
    std::uint16_t width = 0, height = 0;
    std::vector<workbench_object> objects;
    std::uint16_t principal = 0; // the object GetImageData recolours
};

// One colour of a colour file of the directory, as CIE XYZ under D65 and the 1931 observer,
// with the sRGB a page shows it in.
struct workbench_swatch {
    std::string file;
    std::size_t index = 0;
    std::string name;
    std::array<float, 3> XYZ{};
    std::string hex; // "#rrggbb"
};

// A colour file that could not be read, and why.
struct workbench_file_problem {
    std::string file;
    std::string message;
};

// A target colour in the terms a page shows it: CIE XYZ, CIELab and sRGB, under the pair the
// target was given for.
struct workbench_colour {
    std::array<float, 3> XYZ{}, Lab{};
    std::string hex; // "#rrggbb"
};

// How an image is rendered: for the monitor or the printer, with or without adaptation to the
// device white, out-of-gamut pixels marked in black or not.
struct workbench_view {
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
    bool printer = false, adapt = false, mark = false;
};

struct workbench_pixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    float percent_in_gamut = 0;
};

// The most pixels an image of the directory may have: renders of larger ones are refused (413)
// rather than taking the memory of several gigabytes.
inline constexpr std::uint64_t workbench_pixel_limit = std::uint64_t{1} << 25;

class workbench_library {
public:
    workbench_library();
    ~workbench_library();
    workbench_library(const workbench_library&) = delete;
    workbench_library& operator=(const workbench_library&) = delete;

    bool is_LCh_image(const workbench_file& file);

    // Size and objects. Throws workbench_error 422 for a file that is no readable LCh image
    // (with the reader's message) and 413 for one larger than the limit.
    workbench_image_info describe(const workbench_file& file);

    // The displayed object painted at the pixel, if any.
    std::optional<std::uint16_t> object_at(const workbench_file& file, std::uint32_t x,
                                           std::uint32_t y);

    // The image as it is stored, or with `object` recoloured to the XYZ (carrying its links, as
    // GetImageData recolours its principal object).
    workbench_pixels render(const workbench_file& file, const workbench_view& view,
                            std::optional<std::uint16_t> object, const std::array<float, 3>& XYZ);

    // The colours of every colour file among `files`; files that cannot be read go to `problems`.
    std::vector<workbench_swatch> swatches(const std::vector<workbench_file>& files,
                                           std::vector<workbench_file_problem>& problems);

    // The colour a target gives under the pair. A file target holds the path of a file of the
    // directory, called `file_name` in the request. Throws workbench_error: 422 for a file that
    // gives no colour, 404 for an index or name it does not hold, 400 for a Lab or LCh colour
    // outside the range of X, Y and Z.
    workbench_colour translate(const colour_target& target, const std::string& file_name,
                               std::uint32_t illuminant, std::uint32_t observer);

    // The chart of the synthetic reflectance curve of the colour, as SVG. Throws workbench_error
    // 422 with the library's message when no curve can be made.
    std::string curve_svg(const std::array<float, 3>& XYZ, std::uint32_t illuminant,
                          std::uint32_t observer);

private:
    struct cached_image;
    // The image opened under the conditions, from the cache when the file has not changed.
    std::shared_ptr<const LCh_image> image(const workbench_file& file, std::uint32_t illuminant,
                                           std::uint32_t observer, std::uint32_t render_mode);

    std::mutex lock_;
    std::list<cached_image> cache_; // most recently used first
};
