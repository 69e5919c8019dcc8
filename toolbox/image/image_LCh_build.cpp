/*
 * Builds LCh image objects from pixel lists and colour runs, and derives new objects by mirroring
 * existing ones or by filling an image with one colour. A build first grows the image box to hold
 * the new object, sorting the entries by hue, chroma and lightness before the box changes. It then
 * groups the sorted colours into a three-level map of hue, chroma and lightness entries, with runs
 * merged and made relative to the object's box. Finally it replaces the zero starting base with a
 * calculated one, so the offsets become relative, and inserts the object at the front of
 * image.objects. Colour runs already in order are built in place in their own buffer; any others
 * go through a pixel list first.
 */
#include "toolbox/image/image_LCh_build.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/to_device_tupple.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_rgb_cache.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <string>

namespace {

// True when two values lie further apart than the shared tolerance; values within it are grouped
// as one in the map.
bool differs(float a, float b) {
    return std::fabs(a - b) > tolerance;
}

// Puts the runs of one colour after the first `written` runs of the map: runs [first, last) in
// row and column order, `run_at(i)` giving the i-th as x, y and length. Runs of a row that touch
// are merged, and runs too long for 16 bits are cut. The map holds room for every run read: runs
// of at most 16 bits never make more pieces than runs. So the map's runs may be the runs read
// themselves: what is written never passes what is read.
template <typename Run_at>
void add_runs(LCh_colour_map& map, LCh_lightness_entry& entry, std::size_t& written,
              std::size_t first, std::size_t last, std::uint32_t left, std::uint32_t top,
              Run_at run_at) {
    // Writes one run as pieces of at most 0xFFFF pixels, relative to left and top. A length of
    // 70000 becomes pieces of 65535 and 4465, the second starting 65535 further right. A length of
    // 0 writes nothing.
    auto emit = [&](std::uint32_t x, std::uint32_t y, std::uint32_t length) {
        while (length > 0) {
            const std::uint32_t piece = std::min<std::uint32_t>(length, 0xFFFF);
            map.runs[written++] = {static_cast<std::uint16_t>(x - left),
                                   static_cast<std::uint16_t>(y - top),
                                   static_cast<std::uint16_t>(piece)};
            ++entry.run_count;
            x += piece;
            length -= piece;
        }
    };
    std::uint32_t x = run_at(first).x;
    std::uint32_t y = run_at(first).y;
    std::uint32_t length = 0;
    std::uint32_t pixels = 0;
    for (std::size_t i = first; i < last; ++i) {
        const LCh_run p = run_at(i);
        // pixels counts every run read, merged or not, so entry.pixels matches the input.
        pixels += p.length;
        // length starts at 0, so the first run is never merged and the first emit writes nothing.
        // A run on the same row that starts where the current one ends extends it: (10, 5, 3)
        // followed by (13, 5, 4) becomes (10, 5, 7).
        if (length > 0 && p.y == y && p.x == x + length) {
            length += p.length;
            continue;
        }
        emit(x, y, length);
        x = p.x;
        y = p.y;
        length = p.length;
    }
    // Flushes the run still being collected.
    emit(x, y, length);
    entry.pixels += pixels;
}

// The colour map from colours `e` in the list's sort order, its runs in `runs` (room for every run
// read, or the runs read themselves); `add_runs_of(map, entry, written, first, last)` puts the
// runs of colours [first, last) after the first `written` runs of the map. `distinct` tells
// whether the colours are distinct, so that the map has room for each from the start.
template <typename Add_runs_of>
void build_colour_map(LCh_object& object, const std::vector<LCh_pixel>& e,
                      std::vector<LCh_run> runs, bool distinct, Add_runs_of add_runs_of) {
    progress_range progress("Installing Colours...", 1);
    LCh_colour_map& map = object.map;
    // The map is cleared before the run buffer is taken, so nothing from an earlier map remains.
    map = {};
    map.runs = std::move(runs);
    // There are never more lightness entries than colours, because each one takes at least one
    // colour, so this reserve covers them all.
    if (distinct)
        map.lightnesses.reserve(e.size());
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < e.size()) {
        // Grouping is greedy against each group's first value. A hue entry takes the following
        // colours whose h is within tolerance of its first h, a chroma entry the colours whose C
        // matches its first C, and a lightness entry the consecutive colours that also match its
        // first L. For example, two colours at h 10, C 5, L 50 and one at L 60 give one hue, one
        // chroma and two lightness entries.
        LCh_hue_entry hue{e[i].h, static_cast<std::uint32_t>(map.chromas.size()), 0};
        while (i < e.size() && !differs(e[i].h, hue.offset)) {
            LCh_chroma_entry chroma{e[i].C, static_cast<std::uint32_t>(map.lightnesses.size()), 0};
            while (i < e.size() && !differs(e[i].h, hue.offset) &&
                   !differs(e[i].C, chroma.offset)) {
                LCh_lightness_entry entry;
                entry.offset = e[i].L;
                // A lightness entry keeps the R, G, B of its first colour, while it collects the
                // runs of every colour it groups.
                entry.R = e[i].R;
                entry.G = e[i].G;
                entry.B = e[i].B;
                entry.first_run = static_cast<std::uint32_t>(written);
                std::size_t end = i;
                while (end < e.size() && !differs(e[end].h, hue.offset) &&
                       !differs(e[end].C, chroma.offset) && !differs(e[end].L, entry.offset))
                    ++end;
                add_runs_of(map, entry, written, i, end);
                map.lightnesses.push_back(entry);
                ++chroma.lightness_count;
                i = end;
            }
            map.chromas.push_back(chroma);
            ++hue.chroma_count;
        }
        map.hues.push_back(hue);
    }
    // Drops the room left unused by merged runs.
    map.runs.resize(written);
    object.statistics.colour_count = static_cast<std::uint32_t>(map.lightnesses.size());
    std::uint64_t pixels = 0;
    for (const LCh_lightness_entry& entry : map.lightnesses)
        pixels += entry.pixels;
    // The pixel sum is kept in 64 bits and clamped to the largest 32-bit value.
    object.statistics.pixel_count =
        pixels > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pixels);
    progress.step();
}

// A new object at the front of the image over the box and ranges of `list` (whose entries may
// be held elsewhere: `has_entries` tells whether there are any); `sort` runs before the image
// grows and `build_map(object)` fills the object's colour map.
template <typename Sort, typename Build_map>
std::uint16_t install_new_object(LCh_image& image, const LCh_pixel_list& list, bool has_entries,
                                 std::optional<std::string_view> name, std::uint32_t illuminant,
                                 std::uint32_t observer, std::uint32_t render_mode, Sort sort,
                                 Build_map build_map) {
    const char* function = "image_LCh__build_object";
    progress_range progress("Installing New Object...", 3);
    // right and bottom above 0xFFFE are reported, because right + 1 and bottom + 1 must fit in 16
    // bits.
    if (has_entries && (list.right > 0xFFFE || list.bottom > 0xFFFE))
        error__report(function, "object too large for an LCh image");
    // The image grows to hold what it held and the new box; an origin that moves up or left
    // widens it by as much, so earlier objects stay inside.
    const bool had_origin =
        image.origin_x != image_LCh_no_origin && image.origin_y != image_LCh_no_origin;
    std::uint64_t left = list.left, top = list.top;
    std::uint64_t width = 0, height = 0;
    if (has_entries) {
        const std::uint64_t old_right =
            had_origin ? image.origin_x + std::uint64_t{image.image_width} : 0;
        const std::uint64_t old_bottom =
            had_origin ? image.origin_y + std::uint64_t{image.image_height} : 0;
        if (had_origin) {
            left = std::min<std::uint64_t>(left, image.origin_x);
            top = std::min<std::uint64_t>(top, image.origin_y);
        }
        // With origin 100 and width 50, old_right is 150. A list from 80 to 120 moves left to 80
        // and gives a width of max(150, 121) - 80 = 70.
        width = std::max<std::uint64_t>(old_right, std::uint64_t{list.right} + 1) - left;
        height = std::max<std::uint64_t>(old_bottom, std::uint64_t{list.bottom} + 1) - top;
        if (width > 0xFFFF || height > 0xFFFF)
            error__report(function, "object too large for an LCh image");
    }
    sort();
    progress.step();

    // The image box changes only after sort, and only for a non-empty list.
    if (has_entries) {
        image.origin_x = static_cast<std::uint32_t>(left);
        image.origin_y = static_cast<std::uint32_t>(top);
        image.image_width = static_cast<std::uint16_t>(width);
        image.image_height = static_cast<std::uint16_t>(height);
    }

    LCh_object object;
    if (image.next_object_id == 0) // ids are never 0, also after the counter wraps
        image.next_object_id = 1;
    object.object_id = image.next_object_id++;
    if (name)
        object.object_name = std::string(*name);
    if (has_entries) {
        // The object's box must be set before build_map, which makes the runs relative to object.x
        // and object.y.
        object.x = static_cast<std::uint16_t>(list.left);
        object.y = static_cast<std::uint16_t>(list.top);
        object.width = static_cast<std::uint16_t>(list.right - list.left + 1);
        object.height = static_cast<std::uint16_t>(list.bottom - list.top + 1);
    }
    // The base starts at LCh zero, so the map built below holds absolute hue, chroma and lightness
    // as its offsets, and the statistics copied from the list are absolute too. The exchange
    // further down makes both relative.
    object.base_LCh = colour__build_LCh({0.0f, 0.0f, 0.0f}, illuminant, observer);
    object.base_colour =
        translate__colour_specification(object.base_LCh, colour_reflectance, illuminant, observer,
                                        0, static_cast<std::int32_t>(render_mode));
    colour__set_name(object.base_colour, std::nullopt);
    object.generator_method = 0;
    object.rgb_stale = false;
    object.spare_long = 1000;
    object.displayed = true;
    object.render_mode = render_mode;
    object.percent_in_gamut = 100.0f;
    if (has_entries) {
        object.statistics.lightness_min = list.L_min;
        object.statistics.lightness_max = list.L_max;
        object.statistics.chroma_min = list.C_min;
        object.statistics.chroma_max = list.C_max;
    }
    object.object_version = image_LCh_current_object_version;
    object.calibration_stamp =
        static_cast<std::uint32_t>(framework__time_of_last_calibration(illuminant, observer));
    object.second_stamp = image_LCh__second_stamp();

    {
        progress_range building("Building LCh Object...", 1);
        build_map(object);
        building.step();
    }
    progress.step();
    // The base calculation below passes hue_start and hue_end to the generator, so the hue range
    // must be known before it runs.
    if (!object.statistics.hue_range_known)
        image_LCh__find_hue_range(object);

    {
        progress_range replacing("Replace Base Colour...", 2);
        // With a zero base the calculation sees absolute colours. The exchange then moves every
        // offset and range by minus the result, leaving the calculated colour as the base. An
        // object without hue entries keeps the zero base.
        if (!object.map.hues.empty()) {
            const colour base =
                image_LCh__calculate_object_base_colour(object, illuminant, observer);
            replacing.step();
            image_LCh__exchange_object_base_colour(object, base, illuminant, observer, false,
                                                   render_mode);
        }
    }
    progress.step();
    // The id is read before the object is moved. The object is inserted at the front only once
    // complete, so earlier objects follow it in list order.
    const std::uint16_t id = object.object_id;
    image.objects.insert(image.objects.begin(), std::move(object));
    return id;
}

} // namespace

std::uint16_t image_LCh__build_object(LCh_image& image, LCh_pixel_list& list,
                                      std::optional<std::string_view> name,
                                      std::uint32_t illuminant, std::uint32_t observer,
                                      std::uint32_t render_mode, bool declared_sorted,
                                      bool dispose_list) {
    // For an empty list has_entries is false: neither the image box nor the object's box is set
    // from the list.
    return install_new_object(
        image, list, !list.entries.empty(), name, illuminant, observer, render_mode,
        [&] {
            if (declared_sorted)
                return;
            progress_range sorting("Sorting Colours...", 1);
            LCh_pixel_list__sort(list);
            sorting.step();
        },
        [&](LCh_object& object) {
            const std::vector<LCh_pixel>& e = list.entries;
            // Each pixel-list entry is one run, so a buffer of e.size() runs has room for every
            // run written.
            build_colour_map(object, e, std::vector<LCh_run>(e.size()), false,
                             [&](LCh_colour_map& map, LCh_lightness_entry& entry,
                                 std::size_t& written, std::size_t first, std::size_t last) {
                                 add_runs(map, entry, written, first, last, object.x, object.y,
                                          [&](std::size_t i) {
                                              return LCh_run{e[i].x, e[i].y, e[i].count};
                                          });
                             });
            // Disposal comes only after the map is built; install_new_object read the list's box
            // and ranges before calling this.
            if (dispose_list)
                LCh_pixel_list__dispose(list);
        });
}

std::uint16_t image_LCh__build_object_from_colour_runs(LCh_image& image, LCh_colour_runs& runs,
                                                       std::uint32_t illuminant,
                                                       std::uint32_t observer,
                                                       std::uint32_t render_mode) {
    // Orders colours by h, then C, then L with std::strong_order, a total order on floats.
    const auto key_order = [](const LCh_pixel& a, const LCh_pixel& b) {
        for (const auto step : {std::strong_order(a.h, b.h), std::strong_order(a.C, b.C),
                                std::strong_order(a.L, b.L)})
            if (step != 0)
                return step;
        return std::strong_ordering::equal;
    };
    // One pass finds whether the runs are in the list's order and the box and ranges that a
    // pixel list of them would have. Ranges widen the same with each run of a colour as with the
    // first alone.
    LCh_pixel_list extent;
    bool in_order = true;
    for (std::size_t c = 0; c < runs.colours.size() && in_order; ++c) {
        // Colours must strictly increase by key, and a colour's runs must strictly increase by y
        // << 16 | x, that is, by row and then column. (5, 2) gives 0x00020005, which comes before
        // (0, 3) at 0x00030000. The loop stops at the first break of order. first_run holds one
        // entry more than colours: colour c owns runs [first_run[c], first_run[c + 1]).
        in_order = c == 0 || key_order(runs.colours[c - 1], runs.colours[c]) < 0;
        const std::size_t first = runs.first_run[c], last = runs.first_run[c + 1];
        if (first >= last)
            continue;
        // The first run is widened in as a pixel entry, carrying the colour's ranges; left, right
        // and bottom are then widened by hand from the remaining runs.
        LCh_pixel entry = runs.colours[c];
        entry.x = runs.runs[first].x;
        entry.y = runs.runs[first].y;
        entry.count = runs.runs[first].length;
        LCh_pixel_list__widen(extent, entry);
        std::uint32_t left = extent.left, right = extent.right;
        std::uint32_t at = std::uint32_t{entry.y} << 16 | entry.x;
        for (std::size_t r = first + 1; r < last; ++r) {
            const LCh_run run = runs.runs[r];
            const std::uint32_t next = std::uint32_t{run.y} << 16 | run.x;
            in_order &= at < next;
            at = next;
            left = std::min<std::uint32_t>(left, run.x);
            // A run covers x through x + length - 1, so a run at 10 of length 5 reaches 14.
            right = std::max<std::uint32_t>(right, std::uint32_t{run.x} + run.length - 1);
        }
        // In row order the last run lies in the bottom row of the colour.
        extent.left = left;
        extent.right = right;
        extent.bottom = std::max<std::uint32_t>(extent.bottom, runs.runs[last - 1].y);
    }
    if (!in_order) {
        // Out-of-order runs become one pixel-list entry per run, carrying the colour and its
        // position, and are built through the sorting path. runs is emptied before that build,
        // which disposes the list.
        LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(runs.runs.size()));
        list.entries.reserve(runs.runs.size());
        for (std::size_t c = 0; c < runs.colours.size(); ++c) {
            LCh_pixel entry = runs.colours[c];
            for (std::size_t r = runs.first_run[c]; r < runs.first_run[c + 1]; ++r) {
                entry.x = runs.runs[r].x;
                entry.y = runs.runs[r].y;
                entry.count = runs.runs[r].length;
                list.entries.push_back(entry);
                LCh_pixel_list__widen(list, entry);
            }
        }
        runs = LCh_colour_runs{};
        return image_LCh__build_object(image, list, std::nullopt, illuminant, observer, render_mode,
                                       false, true);
    }
    // In order: no sort runs, extent supplies the box and ranges, and the run buffer moves into
    // the map. Because the colour keys strictly increase, the colours are passed as distinct.
    return install_new_object(
        image, extent, !runs.runs.empty(), std::nullopt, illuminant, observer, render_mode, [] {},
        [&](LCh_object& object) {
            // The runs become the map's, merged and made relative to the box where they are.
            build_colour_map(object, runs.colours, std::move(runs.runs), true,
                             [&](LCh_colour_map& map, LCh_lightness_entry& entry,
                                 std::size_t& written, std::size_t first, std::size_t last) {
                                 // Colour indices first and last become run indices through
                                 // first_run, and add_runs reads each run from map.runs, rewriting
                                 // the merged runs in place at or before the position read.
                                 add_runs(map, entry, written, runs.first_run[first],
                                          runs.first_run[last], object.x, object.y,
                                          [&](std::size_t i) { return map.runs[i]; });
                             });
            // runs is left empty once its buffer has moved into the map.
            runs = LCh_colour_runs{};
        });
}

std::vector<std::uint16_t> image_LCh__mirror_objects(LCh_image& image,
                                                     const std::vector<std::uint16_t>& ids,
                                                     bool left_to_right, std::uint32_t illuminant,
                                                     std::uint32_t observer,
                                                     std::uint32_t render_mode) {
    progress_range progress("Mirroring Image Objects ...", static_cast<std::uint32_t>(ids.size()));
    std::vector<std::uint16_t> made;
    for (std::uint16_t id : ids) {
        progress_range processing("Processing Object...", 1);
        const LCh_object& source = image_LCh__get_object(image, id);
        // Name, method and base are copied from the source; method is still needed after the
        // build, which changes image.objects.
        const std::optional<std::string> name = source.object_name;
        const std::uint32_t method = source.generator_method;
        const colour_coordinates base = source.base_LCh.coordinates;
        const LCh_colour_map& map = source.map;
        // Without an origin, positions are used directly as image columns and rows.
        const std::int64_t origin_x =
            image.origin_x == image_LCh_no_origin ? 0 : std::int64_t{image.origin_x};
        const std::int64_t origin_y =
            image.origin_y == image_LCh_no_origin ? 0 : std::int64_t{image.origin_y};

        // Each run mirrors into one run of the same length; the build merges what touches.
        LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(map.runs.size()));
        for (const LCh_hue_entry& hue : map.hues)
            for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
                const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
                for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                    const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                    // The entry's absolute colour is the base plus the offsets of its three
                    // levels, with the hue normalised.
                    const float L = base[0] + entry.offset;
                    const float C = base[1] + chroma.offset;
                    const float h = colour__normalise_hue_angle(base[2] + hue.offset);
                    for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                        const LCh_run& run = map.runs[entry.first_run + r];
                        // Mirrored in image columns and rows (positions less the origin),
                        // then put back into the frame of the positions.
                        std::int64_t x = std::int64_t{source.x} - origin_x + run.x;
                        std::int64_t y = std::int64_t{source.y} - origin_y + run.y;
                        // Left to right, a run at column 10 of length 5 covers columns 10 to 14;
                        // in an image 100 wide it mirrors to 85 to 89, so x becomes 100 - 15 = 85.
                        // Top to bottom, row 0 of an image 50 high becomes row 49.
                        if (left_to_right)
                            x = std::int64_t{image.image_width} - (x + run.length);
                        else
                            y = std::int64_t{image.image_height} - y - 1;
                        x += origin_x;
                        y += origin_y;
                        // A run outside the image has no mirror position in it.
                        if (x < 0 || y < 0 || x > 0xFFFF || y > 0xFFFF)
                            continue;
                        image_LCh__main_add_LCh_colour_to_colour_map(
                            list, L, C, h, entry.R, entry.G, entry.B, static_cast<std::uint16_t>(x),
                            static_cast<std::uint16_t>(y), run.length);
                    }
                }
            }
        // An object is built only when some run stayed inside. One that ends up with no colours or
        // no pixels is deleted; otherwise its base is recalculated with the source's generator
        // method, where 0 keeps the current one.
        if (!list.entries.empty()) {
            const std::uint16_t new_id = image_LCh__build_object(
                image, list, name, illuminant, observer, render_mode, false, true);
            LCh_object& made_object = image_LCh__get_object(image, new_id);
            if (made_object.statistics.colour_count == 0 ||
                made_object.statistics.pixel_count == 0) {
                image_LCh__delete_object(image, new_id);
            } else {
                image_LCh__recalculate_object_base_colour(made_object, illuminant, observer, false,
                                                          render_mode, method);
                made.push_back(new_id);
            }
        }
        processing.step();
        progress.step();
    }
    return made;
}

std::optional<LCh_image> image_LCh__create_from_single_colour(const colour& c, std::uint16_t width,
                                                              std::uint16_t height,
                                                              std::uint32_t illuminant,
                                                              std::uint32_t observer,
                                                              std::uint32_t render_mode) {
    // A zero width or height gives no image.
    if (width == 0 || height == 0)
        return std::nullopt;
    progress_range progress("Create LCh Image From Single Colour", 2);
    // c is translated once to LCh for the pixels and once to an RGB device tuple for their stored
    // R, G, B, both with marking 0.
    const colour LCh = translate__colour_specification(c, colour_CIE_LCh, illuminant, observer, 0,
                                                       static_cast<std::int32_t>(render_mode));
    const colour device = to_device_tupple(c, colour_RGB_device, illuminant, observer, 0,
                                           static_cast<std::int32_t>(render_mode));
    LCh_image image = image_LCh__new();
    // One run per row holds every pixel of the row.
    LCh_pixel_list list = LCh_pixel_list__create(height);
    // Every entry has the same colour and rows run from 0 upwards, so the list is already in order
    // and is built with declared_sorted set.
    for (std::uint16_t y = 0; y < height; ++y)
        image_LCh__add_LCh_colour_to_colour_map(
            list, LCh.coordinates, {device.device[0], device.device[1], device.device[2]}, 0, y,
            width);
    progress.step();
    const std::uint16_t id =
        image_LCh__build_object(image, list, "  ", illuminant, observer, render_mode, true, true);
    // The calculated base is then replaced by c itself, as a reflectance under c's name; the
    // offsets move so that the pixels keep their colour.
    image_LCh__exchange_base_colour(image, id, c, illuminant, observer, false, render_mode);
    progress.step();
    return image;
}
