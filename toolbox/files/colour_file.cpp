/*
 * Handles colour files of several formats through one format probe. colour_file__format tries each
 * format's test in a fixed order. Reading, describing and the colour-file check all go through
 * that probe, but writing picks the format from the path's extension alone. After a read, each
 * entry's curve gets the padded 64-point check and can be cut back to 16 points. Listing runs a
 * folder's files through the same probe and sorts them by name.
 */
#include "toolbox/files/colour_file.h"

#include "toolbox/files/colour_file_support.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/files/crv_file.h"
#include "toolbox/files/dat_file.h"
#include "toolbox/files/exp_file.h"
#include "toolbox/files/lsp_file.h"
#include "toolbox/files/qtx_file.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/text.h"

#include <algorithm>

namespace {

// Only a curve of exactly 64 points is repaired. It keeps its first 16 values, and the 48 values
// after them must all be 0 or below.
constexpr std::int32_t repaired_points = 64;
constexpr std::int32_t kept_points = 16;

// A 64-point curve whose values 17 to 64 are all 0 or below holds 16 real values: it becomes a
// 16-point curve from 400 nm at 20 nm with the same bandpass flag and source kind (kinds outside
// measured .. designed become synthetic).
void repair_short_curve(colour& c) {
    // Every other kind, and every reflectance of another length, is left as it was.
    if (c.kind != colour_reflectance || c.curve.points() != repaired_points)
        return;
    const std::vector<float>& data = c.curve.data;
    // If values 17 to 64 are all 0, the curve is cut. A single positive value among them keeps the
    // full 64-point curve.
    if (!std::all_of(data.begin() + kept_points, data.end(), [](float v) { return v <= 0.0f; }))
        return;
    spectral_curve curve;
    std::int32_t kind = c.curve.source_kind;
    if (kind < curve_source_measured || kind > curve_source_designed)
        kind = curve_source_synthetic;
    // 16 points from 400 nm at 20 nm steps end at 400 + 15 × 20 = 700 nm.
    init_spectral_data_source(curve, kind, kept_points, 400, 20);
    std::copy_n(data.begin(), kept_points, curve.data.begin());
    // The new curve starts fresh, so the bandpass flag has to be carried over by hand.
    curve.bandpass_corrected = c.curve.bandpass_corrected;
    c.curve = std::move(curve);
}

// Both the extension and the content test must pass. A QTX-shaped file with another extension does
// not count.
bool is_qtx(std::string_view path) {
    return colour_file_support__is_file_with_extension(path, "qtx") && qtx_file__is_qtx_file(path);
}

} // namespace

// The first test that accepts the file decides its format. A file that passes both the 'exp' and
// 'dat' tests is therefore exp. The counts the tests return are thrown away here.
colour_file_format colour_file__format(std::string_view path) {
    std::uint32_t count = 0;
    // An empty path or a missing file gives none without running any test.
    if (!path__has_text(path) || !file__exists(path))
        return colour_file_format::none;
    if (colour_set__is_file(path))
        return colour_file_format::col;
    if (exp_file__test(path, count))
        return colour_file_format::exp;
    if (dat_file__test(path, count))
        return colour_file_format::dat;
    if (lsp_file__test(path, count))
        return colour_file_format::lsp;
    if (is_qtx(path))
        return colour_file_format::qtx;
    if (crv_file__test(path))
        return colour_file_format::crv;
    return colour_file_format::none;
}

const char* colour_file__format_name(colour_file_format format) {
    switch (format) {
    case colour_file_format::col:
        return "col";
    case colour_file_format::exp:
        return "exp";
    case colour_file_format::dat:
        return "dat";
    case colour_file_format::lsp:
        return "lsp";
    case colour_file_format::qtx:
        return "qtx";
    case colour_file_format::crv:
        return "crv";
    default:
        return "";
    }
}

// The title stays "  " when the format is none, so the progress step below still has a title.
std::optional<colour_set> colour_file__read(std::string_view path, bool first_only) {
    std::optional<colour_set> set;
    const char* title = "  ";
    switch (colour_file__format(path)) {
    case colour_file_format::col:
        set = colour_set__read(path);
        title = "Reading Colour Way File";
        break;
    case colour_file_format::exp:
        set = exp_file__read(path, first_only);
        title = "Reading EXP File";
        break;
    case colour_file_format::dat:
        set = dat_file__read(path, first_only);
        title = "Reading DAT File";
        break;
    case colour_file_format::lsp:
        set = lsp_file__read(path, first_only);
        title = "Reading LSP File";
        break;
    case colour_file_format::qtx:
        set = qtx_file__read_colour_set(path, first_only);
        title = "Reading QTX File";
        break;
    case colour_file_format::crv:
        set = crv_file__read(path, first_only);
        title = "Reading Curve File";
        break;
    case colour_file_format::none:
        break;
    }
    // The progress step runs once per call, after the reader, whether or not a set came back.
    colour_file_support__one_step_progress(title);
    // Every entry is checked, so a set can mix repaired 16-point curves with curves left
    // untouched.
    if (set)
        for (colour_set_entry& entry : set->entries)
            repair_short_curve(entry.value);
    return set;
}

std::vector<std::string> colour_file__list(std::string_view directory) {
    std::vector<std::string> paths;
    // A missing or empty folder returns before directory__list is called.
    if (!directory__exists(directory) || directory__is_empty(directory))
        return paths;
    const common_strings files = directory__list(directory, "", "", false, true);
    // Empty slots are skipped. Each remaining path goes through the full format probe, so listing
    // costs one probe per file.
    for (const std::optional<std::string>& path : files.slots)
        if (path && colour_file__is_colour_file(*path))
            paths.push_back(*path);
    // Only the name part is compared, with plain std::string ordering. For example, "B.col" sorts
    // before "a.col".
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return path__name_part(a) < path__name_part(b);
    });
    return paths;
}

bool colour_file__is_colour_file(std::string_view path) {
    return colour_file__format(path) != colour_file_format::none;
}

// Extensions are checked in the order col, exp, dat, lsp, qtx. An empty set is refused before any
// file is touched.
bool colour_file__write(std::string_view path, colour_set& set, std::int32_t version) {
    if (!path__has_text(path) || set.entries.empty())
        return false;
    if (path__has_extension(path, "col", true)) {
        // For "col", versions 0 and 3 write the current form and version 2 writes the older one.
        // Any other version returns false without writing.
        if (version == 0 || version == 3)
            return colour_set__write(set, path);
        if (version == 2)
            return colour_set__write_version_3(set, path);
        return false;
    }
    if (path__has_extension(path, "exp", true))
        return exp_file__write(path, set);
    if (path__has_extension(path, "dat", true))
        return dat_file__write(path, set);
    if (path__has_extension(path, "lsp", true))
        return lsp_file__write(path, set);
    if (path__has_extension(path, "qtx", true)) {
        // QTX needs the set split into a standard and batches. If that split fails, or the path is
        // not writable, false is returned before anything is written.
        const std::optional<standard_and_batches> colours = colour_set__standard_and_batches(set);
        if (!colours || !file__is_writable(path))
            return false;
        try {
            colour__write_qtx_colours(path, *colours);
            return true;
        } catch (const E_tanagrin_error&) {
            // Already told; the old file is as it was.
            return false;
        }
    }
    return false;
}

// For 'dat', 'lsp' and 'exp' the format test runs a second time, only to get its colour count.
// Colour sets and unknown files give none.
std::optional<std::string> colour_file__describe(std::string_view path) {
    std::uint32_t count = 0;
    switch (colour_file__format(path)) {
    case colour_file_format::qtx: {
        qtx_colours colours;
        if (!qtx_file__read_qtx_colours(path, colours))
            return std::nullopt;
        std::string text = "Corvantix qtx File [STD: '";
        text += colours.standard.value.name.value_or("");
        return text + "']";
    }
    case colour_file_format::dat:
        dat_file__test(path, count);
        return "'dat' Colour File (" + std::to_string(count) + " Colours)";
    case colour_file_format::lsp:
        lsp_file__test(path, count);
        return "'lsp' Colour File (" + std::to_string(count) + " Colours)";
    case colour_file_format::exp:
        exp_file__test(path, count);
        return "'Corvantix' Vimora Colour File (" + std::to_string(count) + " Colours)";
    case colour_file_format::crv: {
        std::string failure;
        // The failure text is collected but not used. An unreadable curve simply gives none.
        const std::optional<timed_colour> curve = crv_file__read_colour(path, failure);
        if (!curve)
            return std::nullopt;
        const spectral_curve& c = curve->value.curve;
        const std::string name = curve->value.name.value_or("No Identifier");
        std::string text = "[";
        // The name is padded with blanks to 18 characters so that lines for different curves line
        // up.
        text += text__pad(name.c_str(), 18, ' ');
        text += "] " + std::to_string(c.points()) + " Point ";
        return text + curve__source_name(c.source_kind) + " curve ";
    }
    default:
        return std::nullopt;
    }
}
