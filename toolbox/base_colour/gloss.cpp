/*
 * Holds the gloss ladder in one module-wide table and estimates gloss from it. gloss__read_ladder
 * fills the table from the ladder file, first writing the default text when the file is missing,
 * and installs the table only after every row has been read; gloss__release_ladder empties it.
 * gloss__determine needs a loaded ladder: it turns two measurements into a luminance difference,
 * interpolates the 60 degree column, and may switch to the 85 or 20 degree column depending on
 * that result. gloss__preferred_geometry does not use the ladder; it picks one of three given
 * readings by a one-number file.
 */
#include "toolbox/base_colour/gloss.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Four parallel columns with one entry per ladder step, where index i of each column belongs to
// the same row. loaded is set only after a complete read, so empty columns with loaded false mean
// there is no ladder.
struct gloss_ladder {
    std::vector<float> DY, gloss_20, gloss_60, gloss_85;
    bool loaded = false;
};

// The single ladder shared by every gloss call; it is filled, emptied and queried only through the
// gloss__ functions below.
gloss_ladder ladder;

struct ladder_row {
    float DY, gloss_20, gloss_60, gloss_85;
};

// The ladder written when none exists; its last row carries the scale on to 100.
constexpr std::array<ladder_row, 10> default_ladder{{
    {0.00f, 0.00f, 0.00f, 0.00f},
    {0.41f, 0.30f, 4.40f, 10.10f},
    {1.17f, 0.90f, 11.00f, 27.00f},
    {1.68f, 2.00f, 19.20f, 50.30f},
    {2.89f, 7.60f, 39.70f, 74.60f},
    {3.26f, 12.00f, 48.50f, 79.50f},
    {3.56f, 16.80f, 58.60f, 86.60f},
    {4.76f, 32.30f, 78.40f, 91.30f},
    {4.81f, 43.50f, 86.30f, 94.40f},
    {100.00f, 100.00f, 100.00f, 100.00f},
}};

// Writes the default ladder beside the missing file under a temporary name and moves it into
// place, so that a failed write never leaves a partial ladder to be read at the next start.
void write_default_ladder(const std::string& path) {
    // Nothing is written where the location is not writable, and the caller still goes on to open
    // the path.
    if (!file__can_write(path))
        return;
    const std::string text = gloss__default_ladder_text(text__now());
    // Library errors raised while writing are swallowed so that a failed default never stops the
    // library start; commit is reached only after all bytes were written.
    try {
        file_replacement out(path);
        if (file__write_bytes(out.stream(), text))
            out.commit();
    } catch (const E_tanagrin_error&) {
    }
}

// Reads the next number as a double and narrows it to float; on false, value is left untouched.
bool read_value(file_stream& stream, float& value) {
    double number = 0.0;
    if (!text_file__next_number(stream, number))
        return false;
    value = static_cast<float>(number);
    return true;
}

} // namespace

std::string gloss__default_ladder_text(const std::string& created) {
    std::string text =
        "// Gloss ladder: difference DY of the luminance factor Y between a measurement with\n"
        "// the specular component included and one with it excluded, against gloss readings.\n"
        "// Measured on a sphere spectrophotometer of the bench-top family.\n"
        "// Variaton in Delta Y between apperture plates is insignificant.\n"
        "//\n"
        "// Original Data taken from:\n"
        "// ===========================\n"
        "// file_version    : R1.0.0000\n"
        "// instrument      : bench-top sphere spectrophotometer\n"
        "// model letter    : S\n"
        "// serial number   : 0001\n"
        "// ===========================\n"
        "\n"
        "\n"
        "10 // measured steps\n"
        "\n"
        "\n"
        "// ======     =============Gloss=============\n"
        "//   DY       20 deg.     60 deg.     85 deg.\n"
        "// ======     =======     =======     =======\n";
    // Each row is printed to two decimals in fields 8 and 12 characters wide, lining up under the
    // header; a row is 45 characters with its line break, inside the 80-byte buffer.
    for (const ladder_row& row : default_ladder) {
        char line[80];
        std::snprintf(line, sizeof line, "%8.2f%12.2f%12.2f%12.2f\n", row.DY, row.gloss_20,
                      row.gloss_60, row.gloss_85);
        text += line;
    }
    text += "\n\n// Last updated: September 30, 2000\n// Auto Created: ";
    text += created;
    text += "\n";
    return text;
}

void gloss__read_ladder() {
    // Releasing first means every early return below leaves the ladder unloaded rather than
    // keeping the previous one.
    gloss__release_ladder();
    const std::string path =
        sys_clr_env__file(location_gloss_determination, gloss_ladder_file_name);
    if (!file__exists(path))
        write_default_ladder(path);
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(path, writable, exists);
    if (!stream)
        return;

    std::uint32_t n = 0;
    if (!text_file__next_unsigned(stream, n) || n <= 1) {
        warning__report_detail("gloss__read_ladder", "gloss ladder needs at least two steps", path);
        return;
    }
    // The columns grow row by row: a count larger than the file can hold ends at the first row
    // that is missing, never in a large allocation.
    gloss_ladder read;
    // Each row is four numbers: DY, then the 20, 60 and 85 degree readings, in the column order of
    // the default text.
    for (std::uint32_t row = 0; row < n; ++row) {
        ladder_row values{};
        if (!read_value(stream, values.DY) || !read_value(stream, values.gloss_20) ||
            !read_value(stream, values.gloss_60) || !read_value(stream, values.gloss_85)) {
            warning__report_detail("gloss__read_ladder",
                                   "gloss ladder row " + std::to_string(row + 1) + " of " +
                                       std::to_string(n) + " is incomplete",
                                   path);
            return;
        }
        read.DY.push_back(values.DY);
        read.gloss_20.push_back(values.gloss_20);
        read.gloss_60.push_back(values.gloss_60);
        read.gloss_85.push_back(values.gloss_85);
    }
    read.loaded = true;
    // Only a fully read table replaces the shared one, and its loaded flag travels with the move.
    ladder = std::move(read);
}

void gloss__release_ladder() {
    ladder = gloss_ladder{};
}

bool gloss__ladder_loaded() {
    return ladder.loaded;
}

std::uint32_t gloss__ladder_steps() {
    return static_cast<std::uint32_t>(ladder.DY.size());
}

float gloss__interpolate(float x, std::span<const float> x_column, std::span<const float> y_column,
                         std::uint32_t n) {
    // n is clipped to the shorter column, so an oversized count never reads past either span.
    n = static_cast<std::uint32_t>(std::min<std::size_t>({n, x_column.size(), y_column.size()}));
    if (n == 0)
        return 0.0f;
    if (n == 1) {
        // A point on the x axis's origin gives no line: its own reading stands.
        if (std::fabs(x_column[0]) < tolerance)
            return y_column[0];
        // With the single point (x0, y0) the result is x * y0 / x0; for x0 = 4, y0 = 8 and x = 2
        // it gives 4.
        return x * y_column[0] / x_column[0];
    }
    // Narrows to adjacent rows lo and hi. hi moves down only when x_column[mid] exceeds x by more
    // than the tolerance, so an x equal to a row within tolerance lands on lo; an x outside the
    // table ends on the first or last pair.
    std::uint32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (x_column[mid] - x > tolerance)
            hi = mid;
        else
            lo = mid;
    }
    const float dx = x_column[hi] - x_column[lo];
    // Two rows of the same DY give no slope; the lower row's reading holds along them.
    const float slope = std::fabs(dx) < tolerance ? 0.0f : (y_column[hi] - y_column[lo]) / dx;
    // This test and the next are met only beyond the first or last row. Both formulas describe the
    // same line as the in-range one, extended along the end segment.
    if (x_column[lo] - x > tolerance)
        return y_column[lo] - slope * (x_column[lo] - x);
    if (x - x_column[hi] > tolerance)
        return y_column[hi] + slope * (x - x_column[hi]);
    return y_column[lo] + slope * (x - x_column[lo]);
}

bool gloss__determine(const colour& colour_1, const colour& colour_2, gloss_result& result,
                      std::int32_t device_argument_1, std::int32_t device_argument_2) {
    // The result is reset before any check, so a false return still leaves an invalid 60 degree
    // reading of 0.
    result = gloss_result{false, 60, 0.0f};
    if (!ladder.loaded)
        return false;
    // Both measurements are translated to CIE XYZ under illuminant 1 and observer 2; only Y, at
    // index 1, is used.
    const colour XYZ_1 = translate__colour_specification(colour_1, colour_CIE_XYZ, 1, 2,
                                                         device_argument_1, device_argument_2);
    const colour XYZ_2 = translate__colour_specification(colour_2, colour_CIE_XYZ, 1, 2,
                                                         device_argument_1, device_argument_2);
    const float d = XYZ_1.coordinates[1] - XYZ_2.coordinates[1];
    const float DY = d < -tolerance ? -d : d;
    const std::uint32_t n = gloss__ladder_steps();

    // With the default ladder, a DY of 2.0 lies between 1.68 and 2.89: 19.2 + (39.7 - 19.2) * 0.32
    // / 1.21 gives about 24.6. That is inside 10 .. 70, so the 60 degree geometry stands.
    result.value = gloss__interpolate(DY, ladder.DY, ladder.gloss_60, n);
    // A reading of zero returns true with valid false: a ladder was loaded but shows no gloss.
    if (std::fabs(result.value) < tolerance) {
        result.valid = false;
        return true;
    }
    if (tolerance__less(result.value, 10.0f)) {
        result.geometry = 85;
        result.value = gloss__interpolate(DY, ladder.DY, ladder.gloss_85, n);
    } else if (tolerance__greater(result.value, 70.0f)) {
        result.geometry = 20;
        result.value = gloss__interpolate(DY, ladder.DY, ladder.gloss_20, n);
    }
    // Validity follows the final reading, which may come from a different column than the one that
    // chose the geometry.
    result.valid = std::fabs(result.value) >= tolerance;
    return true;
}

bool gloss__preferred_geometry(float gloss_20, float gloss_60, float gloss_85,
                               gloss_result& result) {
    // Starting from the 60 degree reading means that a missing file, an unreadable number or any
    // value other than 20 or 85 keeps it.
    result = gloss_result{false, 60, gloss_60};
    const std::string path =
        sys_clr_env__file(location_gloss_determination, gloss_preferred_geometry_file_name);
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(path, writable, exists);
    std::uint32_t preferred = 0;
    if (stream && text_file__next_unsigned(stream, preferred)) {
        if (preferred == 20)
            result = gloss_result{false, 20, gloss_20};
        else if (preferred == 85)
            result = gloss_result{false, 85, gloss_85};
    }
    result.valid = std::fabs(result.value) >= tolerance;
    return true;
}
