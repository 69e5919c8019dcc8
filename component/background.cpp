/*
 * Reads, writes and supplies the background colours. A cache file is located through the
 * environment's background-cache location, checked against the magic word and read as one named
 * colour. Saving writes the same layout into a replacement file that takes the old file's place
 * only on commit. A designed user background is checked against the known curve grids before its
 * curve colour is built, and three fixed xyY colours serve as built-in defaults.
 */
#include "component/background.h"

#include "toolbox/colour/colour_file.h"
#include "toolbox/colour/curve.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/safe_write.h"

#include <algorithm>
#include <cstdio>
#include <string>

colour background__load(std::string_view name) {
    const std::string path = sys_clr_env__file(location_background_cache, name);
    // A missing file is answered with an undefined colour and no warning, unlike a damaged one.
    if (!file__exists(path))
        return colour{};
    try {
        file_stream stream = file__open(path);
        if (file__read_u32(stream) != background_file_magic)
            return colour{};
        // The version word is written as 1 and accepted whatever it holds.
        file__read_u32(stream);
        return colour__read_named(stream);
    } catch (const E_tanagrin_exception&) {
        warning__report_detail("background__load", "damaged background cache file ignored", path);
        return colour{};
    }
}

colour background__designed_curve(const float* values, std::uint32_t points, std::uint32_t first,
                                  std::uint32_t step) {
    const char* function = "background__designed_curve";
    if (points > 0 && values == nullptr)
        error__report(function, "values missing");
    const auto& grids = curve__specifications();
    // The step is tested first, so a zero step is rejected before the grids are searched; a grid
    // matches only when its points, first wavelength and step all equal the arguments.
    const bool known = step > 0 && std::any_of(grids.begin(), grids.end(), [&](const auto& grid) {
                           return grid.points == static_cast<std::int32_t>(points) &&
                                  grid.first_wavelength == static_cast<std::int32_t>(first) &&
                                  grid.wavelength_step_size == static_cast<std::int32_t>(step);
                       });
    if (!known)
        error__report_detail(function, "Unknown Curve Specification",
                             std::to_string(points) + " points from " + std::to_string(first) +
                                 " nm every " + std::to_string(step) + " nm");
    colour designed =
        colour__build_curve(curve_source_designed, static_cast<std::int32_t>(points),
                            static_cast<std::int32_t>(first), static_cast<std::int32_t>(step));
    // The curve built for the grid is filled with exactly `points` values from the caller; with
    // zero points the range is empty and `values` is not read.
    designed.curve.data.assign(values, values + points);
    return designed;
}

void background__save(std::string_view name, const colour& c) {
    const std::string path = sys_clr_env__file(location_background_cache, name);
    file_replacement out(path, "background__save");
    const colour named = colour__build_named(c, "user colour");
    // The && chain skips the remaining writes after the first failure, and commit is attempted
    // only when every write succeeded.
    const bool written = file__write_u32(out.stream(), background_file_magic) &&
                         file__write_u32(out.stream(), background_file_version) &&
                         colour__write_named(out.stream(), named);
    if (!written || !out.commit())
        error__report_detail("background__save", "unable to write file", path);
}

colour background__default_MandS() {
    return colour__build(colour_CIE_xyY, 1, 2, 0.303f, 0.327f, 15.344f);
}

colour background__default_N5() {
    return colour__build(colour_CIE_xyY, 9, 1, 0.31006f, 0.31616f, 19.25f);
}

// Same chromaticity as N5; only the luminance differs, 41.95 against 19.25.
colour background__default_N7() {
    return colour__build(colour_CIE_xyY, 9, 1, 0.31006f, 0.31616f, 41.95f);
}
