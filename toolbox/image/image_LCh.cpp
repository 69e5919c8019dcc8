/*
 * Implements the LCh image model: opening, reading, reloading and saving images through the reader
 * and writer, finding objects by id, showing and hiding them, keeping the directed links between
 * them, deriving colour statistics and making whole or rectangle-cut copies. Every per-object call
 * goes through image_LCh__get_object, which raises for an unknown id, so callers must pass ids of
 * objects the image holds. Links form a graph that image_LCh__reachable_objects walks
 * breadth-first, and linking, linked display and the reach queries build on that walk. Copies
 * first check each object's colour map with check_duplicable. Rectangle copies then rebuild each
 * map from its cut runs through rebuild_from_runs, which ends by calling
 * image_LCh__find_hue_range.
 */
#include "toolbox/image/image_LCh.h"

#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_write.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

// Name given to images read from a caller's stream, which has no file name of its own.
constexpr const char* undefined_file_name = "Undefined";

// Packs the reading choices into the reader's options and hands the stream to image_LCh__read, so
// opening by name and reading from a stream pass the same fields.
std::optional<LCh_image> read_with_options(file_stream& stream, std::uint32_t illuminant,
                                           std::uint32_t observer, bool marking,
                                           std::uint32_t render_mode, bool skip_rgb_check) {
    image_LCh_read_options options;
    options.illuminant = illuminant;
    options.observer = observer;
    options.marking = marking;
    options.render_mode = render_mode;
    options.skip_rgb_check = skip_rgb_check;
    return image_LCh__read(stream, options);
}

// Linear search in list order; answers the first object with the id, or null when none has it.
LCh_object* find_object(LCh_image& image, std::uint16_t id) {
    for (LCh_object& object : image.objects)
        if (object.object_id == id)
            return &object;
    return nullptr;
}

// The const overload reuses the mutable search; that search only reads, so casting away const
// changes nothing.
const LCh_object* find_object(const LCh_image& image, std::uint16_t id) {
    return find_object(const_cast<LCh_image&>(image), id);
}

// Clamps a count to the 16-bit range the count functions answer in, e.g. 70000 becomes 65535 while
// 300 stays 300.
std::uint16_t count_of(std::size_t n) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
}

// Sets the flag on the object itself and on every object reachable from it, since the walk is
// asked to include the start; an unknown id raises there.
void set_linked_display(LCh_image& image, std::uint16_t id, bool displayed) {
    for (std::uint16_t linked : image_LCh__reachable_objects(image, id, true))
        image_LCh__get_object(image, linked).displayed = displayed;
}

// Every parent's range of children lies inside the children's array and the ranges add up to
// it exactly: what each level announces is what the next level holds.
template <typename Parents, typename First, typename Count>
bool ranges_cover(const Parents& parents, std::size_t children, First first, Count count) {
    std::uint64_t total = 0;
    for (const auto& parent : parents) {
        // The sum is taken in 64 bits so that a first index near the 32-bit limit plus its count
        // cannot wrap round and pass. Example: over 5 children, first 2 with count 3 fits, while
        // first 3 with count 3 does not.
        if (std::uint64_t{first(parent)} + count(parent) > children)
            return false;
        total += count(parent);
    }
    return total == children;
}

// An object can be copied only in a version the library knows and with a colour map that holds
// no more than its entries announce.
void check_duplicable(const LCh_object& object) {
    // Versions 1 up to image_LCh_current_object_version are accepted; anything else, 0 included,
    // raises with the version number as detail.
    if (object.object_version < 1 || object.object_version > image_LCh_current_object_version)
        error__report_detail("duplicate_image_LCh_object", "Unknown object version",
                             std::to_string(object.object_version));
    const LCh_colour_map& map = object.map;
    // Each level is checked against the next: hues against chromas, chromas against lightnesses,
    // lightnesses against runs, and the checks stop at the first level that fails.
    const bool fits =
        ranges_cover(
            map.hues, map.chromas.size(), [](const LCh_hue_entry& e) { return e.first_chroma; },
            [](const LCh_hue_entry& e) { return e.chroma_count; }) &&
        ranges_cover(
            map.chromas, map.lightnesses.size(),
            [](const LCh_chroma_entry& e) { return e.first_lightness; },
            [](const LCh_chroma_entry& e) { return e.lightness_count; }) &&
        ranges_cover(
            map.lightnesses, map.runs.size(),
            [](const LCh_lightness_entry& e) { return e.first_run; },
            [](const LCh_lightness_entry& e) { return e.run_count; });
    if (!fits)
        error__report("duplicate_image_LCh_object_version_4", "image is bigger than expected");
}

// Builds the colour map of `source` again from the runs that `keep` cuts: each run is handed
// over with its absolute position and answers the pieces to keep (at most two). Entries left
// without runs are dropped; the box, the totals and the statistics follow what stays.
template <typename Cut>
bool rebuild_from_runs(const LCh_object& source, LCh_object& copy, Cut keep) {
    const LCh_colour_map& in = source.map;
    LCh_colour_map out;
    // The box starts inverted so that the first kept piece sets all four edges.
    std::uint32_t left = 0xFFFFFFFFu, top = 0xFFFFFFFFu, right = 0, bottom = 0;
    // Reused for every run: it is cleared before each call to keep, which appends to it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces; // absolute x, length
    for (const LCh_hue_entry& hue : in.hues) {
        // first_chroma points at the current end of the output chromas before any child is added,
        // so the kept children follow it directly and the depth-first layout holds; chroma_count
        // counts only children that keep runs.
        LCh_hue_entry new_hue{hue.offset, static_cast<std::uint32_t>(out.chromas.size()), 0};
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = in.chromas[hue.first_chroma + c];
            LCh_chroma_entry new_chroma{chroma.offset,
                                        static_cast<std::uint32_t>(out.lightnesses.size()), 0};
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = in.lightnesses[chroma.first_lightness + l];
                // The copy keeps the offset and the R, G, B display values; only its run range and
                // pixel count are rebuilt.
                LCh_lightness_entry new_entry = entry;
                new_entry.first_run = static_cast<std::uint32_t>(out.runs.size());
                new_entry.run_count = 0;
                new_entry.pixels = 0;
                for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                    const LCh_run& run = in.runs[entry.first_run + r];
                    // Absolute positions are summed in 32 bits, so an object placed near 65535
                    // does not wrap here.
                    const std::uint32_t y = std::uint32_t{source.y} + run.y;
                    pieces.clear();
                    // keep gets the run's absolute column, row and length and appends the pieces
                    // to keep; the duplicate_rectangle cutter answers none, one or two.
                    keep(std::uint32_t{source.x} + run.x, y, std::uint32_t{run.length}, pieces);
                    for (const auto& [x, length] : pieces) {
                        // Empty pieces are skipped so they leave no run and do not stretch the
                        // box.
                        if (length == 0)
                            continue;
                        // Positions stay absolute until the new box is known.
                        out.runs.push_back({static_cast<std::uint16_t>(x),
                                            static_cast<std::uint16_t>(y),
                                            static_cast<std::uint16_t>(length)});
                        ++new_entry.run_count;
                        new_entry.pixels += length;
                        left = std::min(left, x);
                        // right and bottom are inclusive: a piece at column 15 of length 5 ends at
                        // column 19.
                        right = std::max(right, x + length - 1);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
                // A lightness entry whose runs were all cut away is dropped; the same then holds
                // one level up for chromas and again for hues.
                if (new_entry.run_count > 0) {
                    out.lightnesses.push_back(new_entry);
                    ++new_chroma.lightness_count;
                }
            }
            if (new_chroma.lightness_count > 0) {
                out.chromas.push_back(new_chroma);
                ++new_hue.chroma_count;
            }
        }
        if (new_hue.chroma_count > 0)
            out.hues.push_back(new_hue);
    }
    // Nothing kept: copy is left as the caller made it, and false tells the caller to drop the
    // object.
    if (out.runs.empty())
        return false;
    // Runs become relative to the new top-left corner. Example: a piece at absolute columns 15 to
    // 19 on row 7 gives left 15 and top 7, so the run is stored at x 0, y 0 and the object at 15,
    // 7 with width 5 and height 1.
    for (LCh_run& run : out.runs) {
        run.x = static_cast<std::uint16_t>(run.x - left);
        run.y = static_cast<std::uint16_t>(run.y - top);
    }
    copy.x = static_cast<std::uint16_t>(left);
    copy.y = static_cast<std::uint16_t>(top);
    copy.width = static_cast<std::uint16_t>(right - left + 1);
    copy.height = static_cast<std::uint16_t>(bottom - top + 1);
    copy.map = std::move(out);

    LCh_statistics& s = copy.statistics;
    // One colour per kept lightness entry.
    s.colour_count = static_cast<std::uint32_t>(copy.map.lightnesses.size());
    const std::uint64_t pixels = image_LCh__sum_of_runs(copy.map);
    // The 64-bit run total is clamped to the 32-bit statistics field.
    s.pixel_count = pixels > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pixels);
    // Minimum and maximum are seeded from the first kept entry rather than from zero, so a map
    // whose offsets are all positive does not report 0 as its minimum.
    bool first = true;
    for (const LCh_chroma_entry& chroma : copy.map.chromas)
        for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
            const float L = copy.map.lightnesses[chroma.first_lightness + l].offset;
            if (first) {
                s.lightness_min = s.lightness_max = L;
                s.chroma_min = s.chroma_max = chroma.offset;
                first = false;
            }
            s.lightness_min = std::min(s.lightness_min, L);
            s.lightness_max = std::max(s.lightness_max, L);
            s.chroma_min = std::min(s.chroma_min, chroma.offset);
            s.chroma_max = std::max(s.chroma_max, chroma.offset);
        }
    // Cleared before recomputing; find_hue_range sets it again, because a kept run means at least
    // one hue entry remains.
    s.hue_range_known = false;
    image_LCh__find_hue_range(copy);
    return true;
}

} // namespace

// ---- Image level ------------------------------------------------------------------------------

LCh_image image_LCh__new() {
    return LCh_image{};
}

// On a default image both origins are image_LCh_no_origin, so normalising moves nothing and only
// sets them to 0.
LCh_image image_LCh__new_normalised() {
    LCh_image image;
    image_LCh__normalise_positions(image);
    image.file_name.reset();
    return image;
}

std::optional<LCh_image> image_LCh__open(std::string_view file_name, std::uint32_t illuminant,
                                         std::uint32_t observer, bool marking,
                                         std::uint32_t render_mode, bool skip_rgb_check) {
    // The validity test runs first, so a missing or foreign file gives a warning and no image
    // instead of reaching the reader.
    if (!image_LCh__is_valid_file(file_name)) {
        warning__report("image_LCh__open", "Failed to open LCh image: '" + std::string(file_name) +
                                               "', Image not found or wrong image version.\n");
        return std::nullopt;
    }
    file_stream stream = file__open(file_name);
    std::optional<LCh_image> image =
        read_with_options(stream, illuminant, observer, marking, render_mode, skip_rgb_check);
    // The name is recorded only on success; reload and in-place saving later go back to this path.
    if (image)
        image->file_name = std::string(file_name);
    return image;
}

std::optional<LCh_image> image_LCh__read_from_file(file_stream& stream, std::uint32_t illuminant,
                                                   std::uint32_t observer, bool marking,
                                                   std::uint32_t render_mode, bool skip_rgb_check) {
    std::optional<LCh_image> image =
        read_with_options(stream, illuminant, observer, marking, render_mode, skip_rgb_check);
    if (image)
        image->file_name = undefined_file_name;
    return image;
}

bool image_LCh__reload(LCh_image& image, std::uint32_t illuminant, std::uint32_t observer,
                       bool marking, std::uint32_t render_mode, bool skip_rgb_check) {
    // An image without a file name has nothing to read again.
    if (!image.file_name)
        return false;
    std::optional<LCh_image> fresh = image_LCh__open(*image.file_name, illuminant, observer,
                                                     marking, render_mode, skip_rgb_check);
    // A failed open leaves the image as it was; success replaces every field, the file name
    // included, with the freshly read image.
    if (!fresh)
        return false;
    image = std::move(*fresh);
    return true;
}

bool image_LCh__save(LCh_image& image, std::string_view file_name, bool close_after) {
    // Normalising happens even when nothing is written, so an empty name still moves the positions
    // to origin 0.
    image_LCh__normalise_positions(image);
    if (file_name.empty()) {
        image.file_name.reset();
        return true;
    }
    // The name is taken before writing, so it stays with the image even when the write fails.
    image.file_name = std::string(file_name);
    const bool written = image_LCh__write(file_name, image);
    // Closing happens whatever the write answered; that answer is still returned.
    if (close_after)
        image_LCh__close(image);
    return written;
}

bool image_LCh__save_to(LCh_image& image, std::string_view file_name) {
    // Unlike image_LCh__save, positions are written as held, and the name is taken only after a
    // successful write.
    const bool written = image_LCh__write(file_name, image);
    if (written)
        image.file_name = std::string(file_name);
    return written;
}

bool image_LCh__save_in_place(LCh_image& image) {
    // Without a file name there is nowhere to write, so the answer is false.
    if (!image.file_name)
        return false;
    return image_LCh__write(*image.file_name, image);
}

void image_LCh__close(LCh_image& image) {
    // Only the objects and the two names are cleared; size, origins and next_object_id keep their
    // values.
    image.objects.clear();
    image.image_name.reset();
    image.file_name.reset();
}

LCh_object& image_LCh__get_object(LCh_image& image, std::uint16_t object_id) {
    // The reference points into image.objects, so any insertion into or removal from that vector
    // can invalidate it.
    if (LCh_object* object = find_object(image, object_id))
        return *object;
    error__report_detail("image_LCh__get_object", "object not found", std::to_string(object_id));
}

const LCh_object& image_LCh__get_object(const LCh_image& image, std::uint16_t object_id) {
    return image_LCh__get_object(const_cast<LCh_image&>(image), object_id);
}

bool image_LCh__has_object(const LCh_image& image, std::uint16_t object_id) {
    return find_object(image, object_id) != nullptr;
}

std::vector<bool> image_LCh__object_ids_in_use(const LCh_image& image) {
    // One flag per possible 16-bit id, so any object_id indexes it directly.
    std::vector<bool> in_use(0x10000, false);
    for (const LCh_object& object : image.objects)
        in_use[object.object_id] = true;
    return in_use;
}

std::uint16_t image_LCh__claim_object_id(LCh_image& image, std::vector<bool>& in_use,
                                         const char* function) {
    // Id 0 is never handed out: a next_object_id of 0 starts the search at 1, and wrapping also
    // goes back to 1.
    std::uint32_t id = image.next_object_id == 0 ? 1 : image.next_object_id;
    // 65535 tries visit every id from 1 to 65535 once. Example: if next_object_id is 65535 and in
    // use while 1 is free, the search wraps and answers 1.
    for (std::uint32_t tried = 0; tried < 0xFFFF; ++tried) {
        if (!in_use[id]) {
            in_use[id] = true;
            // Stored so that the next claim starts its search from the id just taken.
            image.next_object_id = static_cast<std::uint16_t>(id);
            return static_cast<std::uint16_t>(id);
        }
        id = id == 0xFFFF ? 1 : id + 1;
    }
    error__report(function, "no object id left: the image holds 65535 objects");
}

std::uint16_t image_LCh__width(const LCh_image& image) {
    return image.image_width;
}
std::uint16_t image_LCh__height(const LCh_image& image) {
    return image.image_height;
}
std::uint16_t image_LCh__object_count(const LCh_image& image) {
    return count_of(image.objects.size());
}
std::uint16_t image_LCh__first_object_id(const LCh_image& image) {
    return image.objects.empty() ? 0 : image.objects.front().object_id;
}

void image_LCh__normalise_positions(LCh_image& image) {
    // A new image's origins stand for "no object yet"; there is nothing to move then.
    const std::uint32_t dx = image.origin_x == image_LCh_no_origin ? 0 : image.origin_x;
    const std::uint32_t dy = image.origin_y == image_LCh_no_origin ? 0 : image.origin_y;
    for (LCh_object& object : image.objects) {
        // The difference is taken in 32 bits and cut to 16, so positions wrap modulo 65536.
        // Example: origin 100 and object x 150 give x 50.
        object.x = static_cast<std::uint16_t>(object.x - dx);
        object.y = static_cast<std::uint16_t>(object.y - dy);
    }
    image.origin_x = 0;
    image.origin_y = 0;
}

image_LCh_size_class image_LCh__size_class(const LCh_image& image) {
    // Summed in 64 bits so that many objects near the 32-bit pixel limit cannot wrap.
    std::uint64_t pixels = 0;
    for (const LCh_object& object : image.objects)
        pixels += object.statistics.pixel_count;
    // The thresholds apply to the total pixel count: 99999 is small, 250000 medium, 4999999 large
    // and 5000000 huge.
    if (pixels < 100000)
        return image_size_small;
    if (pixels < 1000000)
        return image_size_medium;
    if (pixels < 5000000)
        return image_size_large;
    return image_size_huge;
}

const char* image_LCh__size_class_name(image_LCh_size_class size_class) {
    switch (size_class) {
    case image_size_small:
        return "Small";
    case image_size_medium:
        return "Medium";
    case image_size_large:
        return "Large";
    case image_size_huge:
        return "Huge";
    }
    // Reached only by a value outside the four enumerators, which is given the name of the largest
    // class.
    return "Huge";
}

// ---- Object accessors -------------------------------------------------------------------------

std::uint16_t image_LCh__object_x(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).x;
}
std::uint16_t image_LCh__object_y(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).y;
}
std::uint16_t image_LCh__object_width(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).width;
}
std::uint16_t image_LCh__object_height(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).height;
}
std::uint32_t image_LCh__object_pixel_count(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).statistics.pixel_count;
}
std::uint32_t image_LCh__object_colour_count(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).statistics.colour_count;
}
bool image_LCh__object_displayed(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).displayed;
}
std::optional<std::string> image_LCh__object_name(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).object_name;
}
colour image_LCh__object_base_colour(const LCh_image& image, std::uint16_t id) {
    return colour__copy(image_LCh__get_object(image, id).base_colour);
}
std::optional<std::string> image_LCh__object_base_colour_name(const LCh_image& image,
                                                              std::uint16_t id) {
    return colour__get_name(image_LCh__get_object(image, id).base_colour);
}
colour image_LCh__object_base_LCh(const LCh_image& image, std::uint16_t id) {
    return colour__copy(image_LCh__get_object(image, id).base_LCh);
}
float image_LCh__object_base_L(const LCh_image& image, std::uint16_t id) {
    // coordinates hold L, C and h at indexes 0, 1 and 2, the order the mean colour also uses.
    return image_LCh__get_object(image, id).base_LCh.coordinates[0];
}
float image_LCh__object_base_C(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).base_LCh.coordinates[1];
}
float image_LCh__object_base_h(const LCh_image& image, std::uint16_t id) {
    return image_LCh__get_object(image, id).base_LCh.coordinates[2];
}

// ---- Display ----------------------------------------------------------------------------------

void image_LCh__show_object(LCh_image& image, std::uint16_t id) {
    image_LCh__get_object(image, id).displayed = true;
}
void image_LCh__hide_object(LCh_image& image, std::uint16_t id) {
    image_LCh__get_object(image, id).displayed = false;
}
void image_LCh__show_linked_objects(LCh_image& image, std::uint16_t id) {
    set_linked_display(image, id, true);
}
void image_LCh__hide_linked_objects(LCh_image& image, std::uint16_t id) {
    set_linked_display(image, id, false);
}
void image_LCh__show_all_hidden(LCh_image& image) {
    for (LCh_object& object : image.objects)
        object.displayed = true;
}
void image_LCh__hide_all_shown(LCh_image& image) {
    for (LCh_object& object : image.objects)
        object.displayed = false;
}
std::uint16_t image_LCh__count_shown(const LCh_image& image) {
    // Builds the id list, then counts it, clamped to 65535.
    return count_of(image_LCh__shown_objects(image).size());
}
std::uint16_t image_LCh__count_hidden(const LCh_image& image) {
    return count_of(image_LCh__hidden_objects(image).size());
}
std::vector<std::uint16_t> image_LCh__shown_objects(const LCh_image& image) {
    std::vector<std::uint16_t> ids;
    for (const LCh_object& object : image.objects)
        if (object.displayed)
            ids.push_back(object.object_id);
    return ids;
}
std::vector<std::uint16_t> image_LCh__hidden_objects(const LCh_image& image) {
    std::vector<std::uint16_t> ids;
    for (const LCh_object& object : image.objects)
        if (!object.displayed)
            ids.push_back(object.object_id);
    return ids;
}

// ---- Links ------------------------------------------------------------------------------------

bool image_LCh__link(LCh_image& image, std::uint16_t a, std::uint16_t b) {
    LCh_object& from = image_LCh__get_object(image, a);
    // Called only for its raise: b must be an object of the image before anything is changed.
    image_LCh__get_object(image, b);
    // The reverse reach test keeps the link graph free of cycles. Example: when b links c and c
    // links a, linking a to b would close a loop, so it is refused.
    if (a == b || image_LCh__is_linked(image, b, a, true) ||
        image_LCh__is_linked(image, a, b, false))
        return false;
    // Newest link first, so the breadth-first walk visits it before older links of the same
    // object.
    from.linked_objects.insert(from.linked_objects.begin(), b);
    return true;
}

void image_LCh__unlink(LCh_image& image, std::uint16_t a, std::uint16_t b) {
    std::vector<std::uint16_t>& links = image_LCh__get_object(image, a).linked_objects;
    // Only the first occurrence is removed; link itself never adds a direct duplicate.
    const auto found = std::find(links.begin(), links.end(), b);
    if (found != links.end())
        links.erase(found);
}

bool image_LCh__is_linked(const LCh_image& image, std::uint16_t a, std::uint16_t b,
                          bool recursive) {
    const LCh_object& from = image_LCh__get_object(image, a);
    if (!recursive)
        return std::find(from.linked_objects.begin(), from.linked_objects.end(), b) !=
               from.linked_objects.end();
    // The walk excludes and pre-marks the start, so is_linked(a, a, true) is always false.
    const std::vector<std::uint16_t> reachable = image_LCh__reachable_objects(image, a, false);
    return std::find(reachable.begin(), reachable.end(), b) != reachable.end();
}

std::vector<std::uint16_t> image_LCh__reachable_objects(const LCh_image& image, std::uint16_t id,
                                                        bool include_self) {
    // Called for its raise only, so an unknown start id fails instead of giving an empty list.
    image_LCh__get_object(image, id);
    // Breadth first with a visited mark, so that links read from a file that form a cycle end.
    std::vector<std::uint16_t> order{id};
    std::vector<bool> seen(0x10000, false);
    seen[id] = true;
    // order doubles as the queue: next walks over it while new ids are appended, so the links of
    // each id are read once.
    for (std::size_t next = 0; next < order.size(); ++next) {
        const LCh_object* object = find_object(image, order[next]);
        if (!object)
            continue;
        for (std::uint16_t linked : object->linked_objects)
            if (!seen[linked] && find_object(image, linked)) {
                seen[linked] = true;
                order.push_back(linked);
            }
    }
    // The start always sits at index 0 and is removed when it was not asked for.
    if (!include_self)
        order.erase(order.begin());
    return order;
}

std::uint16_t image_LCh__count_reachable_objects(const LCh_image& image, std::uint16_t id) {
    return count_of(image_LCh__reachable_objects(image, id, false).size());
}

std::vector<std::uint16_t> image_LCh__objects_reaching(const LCh_image& image, std::uint16_t id) {
    image_LCh__get_object(image, id);
    std::vector<std::uint16_t> ids;
    // Each object runs its own breadth-first walk, so this costs one walk per object of the image.
    for (const LCh_object& object : image.objects)
        if (object.object_id != id && image_LCh__is_linked(image, object.object_id, id, true))
            ids.push_back(object.object_id);
    return ids;
}

std::uint16_t image_LCh__count_objects_reaching(const LCh_image& image, std::uint16_t id) {
    return count_of(image_LCh__objects_reaching(image, id).size());
}

// ---- Colour map statistics --------------------------------------------------------------------

colour image_LCh__object_mean_colour(const LCh_image& image, std::uint16_t id) {
    const LCh_object& object = image_LCh__get_object(image, id);
    const LCh_colour_map& map = object.map;
    // Sums in double so that many pixels with float offsets keep their precision.
    double sum_L = 0.0, sum_C = 0.0, sum_h = 0.0, total = 0.0;
    for (const LCh_hue_entry& hue : map.hues)
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                // Each colour weighs by its pixel count. Example: an L offset of +2 on 10 pixels
                // and -2 on 30 pixels give a mean offset of -1, so a base L of 50 gives 49.
                const double n = entry.pixels;
                sum_L += n * entry.offset;
                sum_C += n * chroma.offset;
                // Hue offsets are averaged as plain numbers; colour__normalise_hue_angle brings
                // the result back into range after the base hue is added.
                sum_h += n * hue.offset;
                total += n;
            }
        }
    const colour_coordinates& base = object.base_LCh.coordinates;
    colour_coordinates mean = base;
    // With no pixels, the base LCh is returned unchanged.
    if (total > 0.0) {
        mean[0] = static_cast<float>(sum_L / total) + base[0];
        mean[1] = static_cast<float>(sum_C / total) + base[1];
        mean[2] = colour__normalise_hue_angle(static_cast<float>(sum_h / total) + base[2]);
    }
    return colour__build_LCh(mean, object.base_LCh.illuminant, object.base_LCh.observer);
}

float image_LCh__object_running_mean_chroma(const LCh_image& image, std::uint16_t id) {
    const LCh_colour_map& map = image_LCh__get_object(image, id).map;
    // Seeding with the first value and then averaging it in again leaves it unchanged, so later
    // entries weigh more: offsets 4 then 8 give 4, then 6. An empty map gives 0.
    float mean = map.chromas.empty() ? 0.0f : map.chromas.front().offset;
    for (const LCh_chroma_entry& chroma : map.chromas)
        mean = (mean + chroma.offset) / 2.0f;
    return mean;
}

float image_LCh__object_running_mean_lightness(const LCh_image& image, std::uint16_t id) {
    const LCh_colour_map& map = image_LCh__get_object(image, id).map;
    float mean = map.lightnesses.empty() ? 0.0f : map.lightnesses.front().offset;
    for (const LCh_lightness_entry& entry : map.lightnesses)
        mean = (mean + entry.offset) / 2.0f;
    return mean;
}

// ---- Copies, deletion ------------------------------------------------------------------------

LCh_object image_LCh__duplicate_object(const LCh_object& object) {
    progress_range progress("Duplicating Object...", 1);
    // The check raises before anything is copied.
    check_duplicable(object);
    // Every field is copied, the map and the links included; only the version is changed.
    LCh_object copy = object;
    copy.object_version = image_LCh_current_object_version;
    return copy;
}

LCh_image image_LCh__duplicate(const LCh_image& image) {
    progress_range progress("Duplicating LCh Image...",
                            static_cast<std::uint32_t>(image.objects.size()));
    // All objects are checked before the copy is made, so a failing object raises before any
    // copying starts.
    for (const LCh_object& object : image.objects)
        check_duplicable(object);
    LCh_image copy = image;
    for (LCh_object& object : copy.objects) {
        object.object_version = image_LCh_current_object_version;
        progress.step();
    }
    return copy;
}

LCh_image image_LCh__duplicate_rectangle(const LCh_image& image, std::uint32_t left,
                                         std::uint32_t top, std::uint32_t right,
                                         std::uint32_t bottom, bool inside) {
    progress_range progress("Duplicating LCh Image...",
                            static_cast<std::uint32_t>(image.objects.size()));
    // Image fields such as the names, size, origins and next_object_id carry over; objects are
    // added back only when they keep pixels.
    LCh_image copy = image;
    copy.objects.clear();
    // The rectangle is given in image positions; the runs are cut in the frame of the object
    // positions, where the image's top-left corner is the origin.
    const std::uint64_t dx = image.origin_x == image_LCh_no_origin ? 0 : image.origin_x;
    const std::uint64_t dy = image.origin_y == image_LCh_no_origin ? 0 : image.origin_y;
    const auto frame = [](std::uint64_t position, std::uint64_t shift) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(position + shift, 0xFFFFFFFFu));
    };
    // Example: origin_x 10 and left 5 give left 15 in object positions; sums past the 32-bit range
    // are clamped.
    left = frame(left, dx);
    right = frame(right, dx);
    top = frame(top, dy);
    bottom = frame(bottom, dy);
    auto cut = [&](std::uint32_t x, std::uint32_t y, std::uint32_t length,
                   std::vector<std::pair<std::uint32_t, std::uint32_t>>& pieces) {
        // A run at 10 of length 20 covers columns 10 to 29, so end is 30.
        const std::uint32_t end = x + length; // one past the run
        const bool row_inside = y >= top && y <= bottom;
        // a and b bound the part of the run inside the rectangle's columns; a >= b means the run
        // misses them.
        const std::uint32_t a = std::max(x, left);
        const std::uint32_t b = std::min(end, right + 1);
        if (inside) {
            // Inside mode keeps only the overlap: with left 15 and right 19, the run above gives
            // one piece at 15 of length 5.
            if (row_inside && a < b)
                pieces.emplace_back(a, b - a);
            return;
        }
        // Outside mode keeps a run whole when its row or its columns miss the rectangle.
        if (!row_inside || a >= b) {
            pieces.emplace_back(x, length);
            return;
        }
        // Otherwise the parts on either side of the overlap stay: in the same example, 10 of
        // length 5 and 20 of length 10.
        if (x < a)
            pieces.emplace_back(x, a - x);
        if (b < end)
            pieces.emplace_back(b, end - b);
    };
    // rebuild_from_runs reads children through the entries' ranges, so every map is checked before
    // any is cut.
    for (const LCh_object& object : image.objects)
        check_duplicable(object);
    for (const LCh_object& object : image.objects) {
        LCh_object kept = object;
        kept.object_version = image_LCh_current_object_version;
        // The kept object retains its id, name, links and base colours; only its box, map and
        // statistics are rebuilt.
        if (rebuild_from_runs(object, kept, cut))
            copy.objects.push_back(std::move(kept));
        progress.step();
    }
    return copy;
}

void image_LCh__delete_object(LCh_image& image, std::uint16_t id) {
    // Called for its raise, so an unknown id fails before any link list is touched.
    image_LCh__get_object(image, id);
    for (LCh_object& object : image.objects)
        std::erase(object.linked_objects, id);
    const auto found = std::find_if(image.objects.begin(), image.objects.end(),
                                    [id](const LCh_object& o) { return o.object_id == id; });
    image.objects.erase(found);
}

bool image_LCh__delete_object_if_empty(LCh_image& image, std::uint16_t id) {
    const LCh_object& object = image_LCh__get_object(image, id);
    // Deletes when either count is zero, e.g. an object with colours but a pixel count of 0.
    if (object.statistics.colour_count != 0 && object.statistics.pixel_count != 0)
        return false;
    image_LCh__delete_object(image, id);
    return true;
}

// ---- Colour map helpers ------------------------------------------------------------------------

void image_LCh__find_hue_range(LCh_object& object) {
    const std::vector<LCh_hue_entry>& hues = object.map.hues;
    if (hues.empty())
        return;
    std::vector<float> h;
    h.reserve(hues.size());
    for (const LCh_hue_entry& hue : hues)
        h.push_back(hue.offset);
    // Total order, so that offsets read as NaN from a damaged file keep the sort well defined.
    std::sort(h.begin(), h.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
    // largest_gap starts at 0, so only strictly positive gaps count; equal hues give none.
    float largest_gap = 0.0f;
    std::size_t after_gap = 0;
    for (std::size_t i = 1; i < h.size(); ++i)
        if (h[i] - h[i - 1] > largest_gap) {
            largest_gap = h[i] - h[i - 1];
            after_gap = i;
        }
    LCh_statistics& s = object.statistics;
    // No gap at all (one hue, or values that do not compare) leaves the plain range.
    if (after_gap == 0 || 2.0f * std::numbers::pi_v<float> + h.front() - h.back() > largest_gap) {
        s.hue_start = h.front();
        s.hue_end = h.back();
    } else {
        // Here the arc crosses zero: hues 0.1, 0.2 and 6.0 have their largest gap between 0.2 and
        // 6.0, so the range starts at 6.0 and ends at 0.2.
        s.hue_start = h[after_gap];
        s.hue_end = h[after_gap - 1];
    }
    s.hue_range_known = true;
}

void image_LCh__merge_runs(LCh_colour_map& map) {
    // Runs are compacted in place; write never passes the read position as long as the lightness
    // entries name their runs in array order, as the depth-first layout keeps them.
    std::size_t write = 0;
    for (LCh_lightness_entry& entry : map.lightnesses) {
        const std::size_t first = write;
        for (std::uint32_t r = 0; r < entry.run_count; ++r) {
            const LCh_run run = map.runs[entry.first_run + r];
            // Merging stays inside one entry: the first run of an entry is never joined to the
            // last run of the entry before it.
            if (write > first) {
                LCh_run& previous = map.runs[write - 1];
                if (previous.y == run.y && previous.length != 0xFFFF &&
                    std::uint32_t{previous.x} + previous.length == run.x) {
                    const std::uint32_t joined = std::uint32_t{previous.length} + run.length;
                    // A join longer than 65535 would not fit the 16-bit length, so both runs are
                    // kept.
                    if (joined <= 0xFFFF) {
                        previous.length = static_cast<std::uint16_t>(joined);
                        continue;
                    }
                }
            }
            map.runs[write++] = run;
        }
        // Ranges are rewritten to the compacted positions; pixels stays as it was, since merging
        // keeps the total.
        entry.first_run = static_cast<std::uint32_t>(first);
        entry.run_count = static_cast<std::uint32_t>(write - first);
    }
    // Drops the tail of slots freed by the merges.
    map.runs.resize(write);
}

std::uint64_t image_LCh__sum_of_runs(const LCh_colour_map& map) {
    std::uint64_t sum = 0;
    // A 64-bit sum, so millions of runs of up to 65535 pixels cannot wrap.
    for (const LCh_run& run : map.runs)
        sum += run.length;
    return sum;
}
