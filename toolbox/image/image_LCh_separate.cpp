/*
 * Makes new LCh objects out of existing ones by an area, by colour criteria, or by automatic
 * clustering of colours. Each source's colour map is walked hue by hue, each run is split by the
 * area into pieces that pass or fail, and the kept pieces go into a pixel list that install_object
 * builds into a new object at the source's position. Automatic separation first gathers and groups
 * the source's colours, then in each pass takes the "arithmetic_mode" base colour of the remaining
 * groups and moves every group within tolerance of it into one new object. made_objects deletes
 * what an operation has made unless it completes, and generator_method_guard puts the base-colour
 * method back.
 */
#include "toolbox/image/image_LCh_separate.h"

#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

namespace {

// The function names under which errors and warnings of this file are reported.
constexpr const char* separate_function = "image_LCh__separate_object";
constexpr const char* automatic_function = "image_LCh__automatic_separation";

// Makes generator methods current for a while and brings back the one that was current on
// entry when asked and at the end of its scope, also when an error unwinds through it (a
// calculation broken off by the error is abandoned first).
class generator_method_guard {
public:
    // Remembers the method current at construction; that id is what restore puts back.
    generator_method_guard() : remembered_(base_colour_generator__current_method()) {}
    ~generator_method_guard() { restore(); }
    generator_method_guard(const generator_method_guard&) = delete;
    generator_method_guard& operator=(const generator_method_guard&) = delete;

    // Returns whether the named method could be made current; the remembered method is not changed
    // by this.
    bool use(std::string_view name) { return base_colour_generator__set_current_method(name); }
    void restore() {
        // A calculation still marked in progress was broken off: its flag is cleared first, and
        // the remembered method is then set again even if it is already current. A remembered id
        // of 0 is never put back.
        const bool broken_off = base_colour_generator__in_progress();
        if (broken_off)
            base_colour_generator__set_in_progress(false);
        if (remembered_ != 0 &&
            (broken_off || base_colour_generator__current_method() != remembered_))
            base_colour_generator__set_current_method(remembered_);
    }

private:
    std::uint32_t remembered_;
};

// The objects an operation has made so far: deleted again unless the operation completes.
class made_objects {
public:
    // Holds a reference to the image, which must outlive this object.
    explicit made_objects(LCh_image& image) : image_(image) {}
    // Only ids still present are deleted, so objects already removed by other code are skipped.
    ~made_objects() {
        if (kept_)
            return;
        for (std::uint16_t id : ids_)
            if (image_LCh__has_object(image_, id))
                image_LCh__delete_object(image_, id);
    }
    made_objects(const made_objects&) = delete;
    made_objects& operator=(const made_objects&) = delete;

    // Duplicate ids are ignored, so each made object is deleted at most once.
    void add(std::uint16_t id) {
        if (std::find(ids_.begin(), ids_.end(), id) == ids_.end())
            ids_.push_back(id);
    }
    // Disarms the deletion and hands back the ids in the order they were added.
    std::vector<std::uint16_t> keep() {
        kept_ = true;
        return ids_;
    }

private:
    LCh_image& image_;
    std::vector<std::uint16_t> ids_;
    bool kept_ = false;
};

// The pixel list keeps values to three decimals; colours compared with its entries must be too.
float three_decimals(float v) {
    // Rounds half up at the third decimal: 12.34567 becomes 12346.17 after scaling and adding 0.5,
    // floors to 12346, and gives 12.346; -1.2345 gives -1.234.
    return std::floor(v * 1000.0f + 0.5f) / 1000.0f;
}

// The order in which a built object holds its colours and runs (pixel list sort order).
bool pixel_before(const LCh_pixel& a, const LCh_pixel& b) {
    // strong_order gives floats a total order, so -0.0 sorts before +0.0 and NaNs have a fixed
    // place; keys are h, C, L, then row, then column.
    if (auto c = std::strong_order(a.h, b.h); c != 0)
        return c < 0;
    if (auto c = std::strong_order(a.C, b.C); c != 0)
        return c < 0;
    if (auto c = std::strong_order(a.L, b.L); c != 0)
        return c < 0;
    if (a.y != b.y)
        return a.y < b.y;
    return a.x < b.x;
}

// Any kind outside the range from square to custom means the request has no area criterion; the
// test relies on those kinds being consecutive.
bool is_known_area(const separation_area& area) {
    return area.kind >= separation_area_square && area.kind <= separation_area_custom;
}

bool is_known_colour(const separation_colour& criterion) {
    return criterion.kind >= separation_colour_LCh_box &&
           criterion.kind <= separation_colour_custom;
}

// An object counts as having pixels only with at least one lightness entry and a total run length
// above 0.
bool has_pixels(const LCh_object& object) {
    return !object.map.lightnesses.empty() && image_LCh__sum_of_runs(object.map) > 0;
}

// The id of the next new object, set as next_object_id: one no object holds.
std::uint16_t claim_object_id(LCh_image& image, const char* function) {
    // The in-use map is built fresh each time, so ids freed by deletions are available again.
    std::vector<bool> in_use = image_LCh__object_ids_in_use(image);
    return image_LCh__claim_object_id(image, in_use, function);
}

// The object's base colour as CIE LCh under the request's pair, without changing the object: what
// an area alone is separated under. Colour criteria compare the stored base colour.
colour_coordinates base_for_request(const LCh_object& object, std::uint32_t illuminant,
                                    std::uint32_t observer, bool marking,
                                    std::uint32_t render_mode) {
    // The stored base is reused only when it is already CIE LCh under the same illuminant and
    // observer; otherwise base_colour is translated, with marking passed as 1 or 0 and the render
    // mode as given.
    if (object.base_LCh.kind == colour_CIE_LCh && object.base_LCh.illuminant == illuminant &&
        object.base_LCh.observer == observer)
        return object.base_LCh.coordinates;
    return translate__colour_specification(object.base_colour, colour_CIE_LCh, illuminant, observer,
                                           marking ? 1 : 0, static_cast<std::int32_t>(render_mode))
        .coordinates;
}

// The mask of another object's pixels, in image positions over the box its runs cover.
separation_mask build_mask(const LCh_image& image, std::uint16_t mask_id) {
    // Two passes over the runs: the first finds the box in image positions (object position plus
    // run position, in 64 bits), the second sets 1 for every covered pixel of that box.
    // Zero-length runs are skipped in both.
    const LCh_object& object = image_LCh__get_object(image, mask_id);
    separation_mask mask;
    const LCh_colour_map& map = object.map;
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
    std::int64_t right = -1, bottom = -1;
    for (const LCh_run& run : map.runs) {
        if (run.length == 0)
            continue;
        left = std::min<std::int64_t>(left, std::int64_t{object.x} + run.x);
        top = std::min<std::int64_t>(top, std::int64_t{object.y} + run.y);
        right = std::max<std::int64_t>(right, std::int64_t{object.x} + run.x + run.length - 1);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{object.y} + run.y);
    }
    // No run with pixels: the mask is returned default-constructed.
    if (right < 0)
        return mask;
    mask.left = left;
    mask.top = top;
    mask.width = static_cast<std::uint32_t>(right - left + 1);
    mask.height = static_cast<std::uint32_t>(bottom - top + 1);
    mask.inside.assign(std::size_t{mask.width} * mask.height, 0);
    for (const LCh_run& run : map.runs) {
        if (run.length == 0)
            continue;
        // Row and column relative to the box; for an object at (10, 5) and a box from (12, 5), a
        // run at x = 2, y = 0 of length 3 fills columns 0 to 2 of row 0.
        const std::size_t row = static_cast<std::size_t>(object.y + run.y - top);
        const std::size_t column = static_cast<std::size_t>(object.x + run.x - left);
        std::fill_n(mask.inside.begin() + static_cast<std::ptrdiff_t>(row * mask.width + column),
                    run.length, std::uint8_t{1});
    }
    return mask;
}

// An area criterion made ready for one source object: its offset and, for a mask, the mask.
struct prepared_area {
    const separation_area& area;
    separation_mask mask;
    std::int64_t dx = 0, dy = 0;

    // With the image-coordinates flag, run positions are shifted by the source's position so the
    // area is tested in image positions; otherwise it is tested relative to the object. A mask is
    // built only for the object-mask kind.
    prepared_area(const LCh_image& image, const LCh_object& source, const separation_area& a)
        : area(a) {
        if (area.flags & separation_area_image_coordinates) {
            dx = source.x;
            dy = source.y;
        }
        if (area.kind == separation_area_object_mask)
            mask = build_mask(image, area.mask_object);
    }
    bool passes(std::uint32_t x, std::uint32_t y) const {
        // The mask is passed for every kind; for kinds other than object mask it is empty.
        return separation_criteria__area_passes(area, &mask, dx + x, dy + y);
    }
    // Splits a run into its maximal pieces of pixels that all pass or all fail:
    // piece(x, length, passes). Columns beyond the 16-bit range hold no pixel.
    template <typename Piece> void split(const LCh_run& run, Piece piece) const {
        // Each column is tested once and neighbouring columns with the same result are merged.
        // Example: a run at x = 3 of length 3 whose columns 3 and 4 pass and 5 fails gives
        // piece(3, 2, true) then piece(5, 1, false); a run at x = 65530 of length 10 is cut to 6
        // columns.
        const std::uint32_t end =
            std::min<std::uint32_t>(std::uint32_t{run.x} + run.length, 0x10000);
        std::uint32_t start = run.x;
        if (start >= end)
            return;
        bool inside = passes(start, run.y);
        for (std::uint32_t x = start + 1; x < end; ++x) {
            const bool now = passes(x, run.y);
            if (now != inside) {
                piece(start, x - start, inside);
                start = x;
                inside = now;
            }
        }
        piece(start, end - start, inside);
    }
};

// Visits every colour of the object in colour-map order with its absolute colour under `base`.
template <typename Visit>
bool for_each_colour(const LCh_object& object, const colour_coordinates& base,
                     progress_range& per_hue, Visit visit) {
    // The absolute colour is base plus the lightness, chroma and hue offsets of the map entries,
    // with the hue angle normalised. Progress steps once per hue entry; a cancel stops after that
    // hue and returns false, and nothing is undone for the colours already visited.
    const LCh_colour_map& map = object.map;
    for (const LCh_hue_entry& hue : map.hues) {
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                visit(entry, colour_coordinates{base[0] + entry.offset, base[1] + chroma.offset,
                                                colour__normalise_hue_angle(base[2] + hue.offset)});
            }
        }
        if (!per_hue.step_and_continue())
            return false;
    }
    return true;
}

void add_piece(LCh_pixel_list& list, const colour_coordinates& LCh,
               const LCh_lightness_entry& entry, std::uint32_t x, std::uint32_t y,
               std::uint32_t length) {
    // Positions and lengths are narrowed to 16 bits; pieces from split always lie below column
    // 0x10000.
    image_LCh__main_add_LCh_colour_to_colour_map(
        list, LCh[0], LCh[1], LCh[2], entry.R, entry.G, entry.B, static_cast<std::uint16_t>(x),
        static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(length));
}

// Builds a new object from the list (positions relative to the source at sx, sy) and moves it
// to the source's position. The image's origin and size are those of before, grown to hold the
// new object; an empty list makes an object without colours that does not grow the image. The
// list is declared sorted only when `may_be_sorted` and it is.
std::uint16_t install_object(LCh_image& image, LCh_pixel_list& list, std::uint16_t sx,
                             std::uint16_t sy, bool may_be_sorted, std::uint32_t illuminant,
                             std::uint32_t observer, std::uint32_t render_mode,
                             const char* function) {
    // An empty list puts the new object at the source's position; otherwise the list's own
    // top-left offset is added to it.
    progress_range installing("Installing Object...", 1);
    const bool empty = list.entries.empty();
    const std::uint32_t left = empty ? sx : list.left + sx;
    const std::uint32_t top = empty ? sy : list.top + sy;
    // Refuses a list whose right or bottom edge, once moved by the source's position, would pass
    // 0xFFFE.
    if (!empty && (list.right + sx > 0xFFFE || list.bottom + sy > 0xFFFE))
        error__report(function, "object too large for an LCh image");
    claim_object_id(image, function);
    // The origin and size are saved because building the object may change them; the origin is put
    // back and the size only grown below.
    const std::uint32_t origin_x = image.origin_x, origin_y = image.origin_y;
    const std::uint16_t width = image.image_width, height = image.image_height;
    // is_sorted is checked only when allowed, so lists whose colours were changed are never
    // declared sorted.
    const bool sorted =
        may_be_sorted && std::is_sorted(list.entries.begin(), list.entries.end(), pixel_before);
    const std::uint16_t id = image_LCh__build_object(image, list, std::nullopt, illuminant,
                                                     observer, render_mode, sorted, true);
    image.origin_x = origin_x;
    image.origin_y = origin_y;
    LCh_object& made = image_LCh__get_object(image, id);
    made.x = static_cast<std::uint16_t>(left);
    made.y = static_cast<std::uint16_t>(top);
    if (empty)
        return id;
    // An image without an origin is grown as though its origin were 0.
    const std::uint64_t ox = origin_x == image_LCh_no_origin ? 0 : origin_x;
    const std::uint64_t oy = origin_y == image_LCh_no_origin ? 0 : origin_y;
    // The size grows to cover origin plus object position plus object size, capped at 0xFFFF: with
    // origin 0, x = 100 and width 50, an old width of 120 becomes 150.
    image.image_width = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(width, ox + made.x + made.width), 0xFFFF));
    image.image_height = static_cast<std::uint16_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(height, oy + made.y + made.height), 0xFFFF));
    (void)installing.step_and_continue();
    return id;
}

// A copy of the object under a fresh id at the front of the image.
std::vector<std::uint16_t> duplicate_into(LCh_image& image, std::uint16_t id) {
    // The copy is taken before the insertion at the front, which would shift the objects and move
    // what `source` refers to.
    const LCh_object& source = image_LCh__get_object(image, id);
    LCh_object copy = image_LCh__duplicate_object(source);
    const std::uint16_t new_id = claim_object_id(image, separate_function);
    copy.object_id = new_id;
    // next_object_id wraps from 0xFFFF to 1, so 0 is never handed out this way.
    image.next_object_id = new_id == 0xFFFF ? 1 : static_cast<std::uint16_t>(new_id + 1);
    image.objects.insert(image.objects.begin(), std::move(copy));
    return {new_id};
}

// The total run length, capped to 32 bits, is the size passed to LCh_pixel_list__create.
std::uint32_t list_capacity(const LCh_object& object) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(image_LCh__sum_of_runs(object.map), 0xFFFFFFFFu));
}

// One progress step per hue entry, matching the steps for_each_colour takes.
std::uint32_t hue_steps(const LCh_object& object) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(object.map.hues.size(), 0xFFFFFFFFu));
}

// ---- Automatic separation ---------------------------------------------------------------------

// A piece of a run that takes part in the clustering, relative to the source object.
struct cluster_piece {
    // Positions are relative to the source object, as its runs store them.
    std::uint16_t x, y, length;
};

// One distinct colour taking part: its absolute colour as the pixel list keeps it, its display
// values and its pieces.
struct cluster_colour {
    colour_coordinates LCh;
    std::uint16_t R, G, B;
    // first_piece and piece_count index cluster_input::pieces; every kept colour has at least one
    // piece.
    std::uint32_t first_piece = 0, piece_count = 0;
};

// Colours equal to three decimals form one group, as they would form one colour of an object.
struct cluster_group {
    colour_coordinates LCh;
    // The sum of the lengths of all member pieces, used as the group's weight in mode_of.
    std::uint64_t pixels = 0;
    std::uint32_t first_member = 0, member_count = 0; // into the sorted colour order
};

struct cluster_input {
    std::vector<cluster_piece> pieces;
    std::vector<cluster_colour> colours;
    std::vector<std::uint32_t> order; // colour indices sorted by h, C, L
    std::vector<cluster_group> groups;
};

// Gathers the colours of the object that have pixels in the area (every pixel without one),
// rounded as a pixel list rounds them, and groups equal ones in the order of a built object.
bool gather_colours(const LCh_image& image, const LCh_object& source, const separation_area& area,
                    const colour_coordinates& base, cluster_input& input) {
    // The area is prepared only for a known area kind; otherwise every run with pixels becomes one
    // piece.
    const bool use_area = is_known_area(area);
    std::optional<prepared_area> prepared;
    if (use_area)
        prepared.emplace(image, source, area);
    progress_range per_hue("Analysing Area...", hue_steps(source));
    const bool finished = for_each_colour(
        source, base, per_hue, [&](const LCh_lightness_entry& entry, colour_coordinates LCh) {
            // Rounding here makes two map colours that a pixel list would merge land in one group.
            cluster_colour colour{};
            colour.LCh = {three_decimals(LCh[0]), three_decimals(LCh[1]),
                          three_decimals(colour__normalise_hue_angle(LCh[2]))};
            colour.R = entry.R;
            colour.G = entry.G;
            colour.B = entry.B;
            colour.first_piece = static_cast<std::uint32_t>(input.pieces.size());
            for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                const LCh_run& run = source.map.runs[entry.first_run + r];
                // Without an area, zero-length runs are dropped; with one, split returns nothing
                // for them, so every piece has a length of at least 1.
                if (!use_area) {
                    if (run.length > 0)
                        input.pieces.push_back({run.x, run.y, run.length});
                    continue;
                }
                prepared->split(run, [&](std::uint32_t x, std::uint32_t length, bool inside) {
                    if (inside)
                        input.pieces.push_back({static_cast<std::uint16_t>(x), run.y,
                                                static_cast<std::uint16_t>(length)});
                });
            }
            colour.piece_count =
                static_cast<std::uint32_t>(input.pieces.size()) - colour.first_piece;
            // A colour with no pixel in the area is left out, so every group has a pixel count
            // above 0.
            if (colour.piece_count > 0)
                input.colours.push_back(colour);
        });
    if (!finished)
        return false;

    std::vector<std::uint32_t>& order = input.order;
    order.resize(input.colours.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto key = [&](std::uint32_t i) -> const colour_coordinates& { return input.colours[i].LCh; };
    // stable_sort keeps colour-map order among colours with equal keys, so members of a group stay
    // in the order the source held them.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const colour_coordinates& p = key(a);
        const colour_coordinates& q = key(b);
        if (auto c = std::strong_order(p[2], q[2]); c != 0)
            return c < 0;
        if (auto c = std::strong_order(p[1], q[1]); c != 0)
            return c < 0;
        return std::strong_order(p[0], q[0]) < 0;
    });
    // After sorting, each group starts where a colour differs from the previous one; first_member
    // indexes `order`, not `colours`.
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        const cluster_colour& colour = input.colours[order[i]];
        if (input.groups.empty() || input.groups.back().LCh != colour.LCh)
            input.groups.push_back({colour.LCh, 0, i, 0});
        cluster_group& group = input.groups.back();
        ++group.member_count;
        for (std::uint32_t p = 0; p < colour.piece_count; ++p)
            group.pixels += input.pieces[colour.first_piece + p].length;
    }
    return true;
}

// The "arithmetic_mode" base colour of the remaining groups, over their lightness range.
colour_coordinates mode_of(const cluster_input& input,
                           const std::vector<std::uint32_t>& remaining) {
    // Finds the L and C extent of the remaining groups, then feeds each group with its pixel count
    // (capped to 32 bits) as weight over the full hue range from -pi to pi. The current method
    // must be "arithmetic_mode" when this is called; the caller makes it so in each pass.
    float L_min = std::numeric_limits<float>::max(), L_max = -L_min;
    float C_min = L_min, C_max = -L_min;
    for (std::uint32_t g : remaining) {
        const colour_coordinates& LCh = input.groups[g].LCh;
        L_min = std::min(L_min, LCh[0]);
        L_max = std::max(L_max, LCh[0]);
        C_min = std::min(C_min, LCh[1]);
        C_max = std::max(C_max, LCh[1]);
    }
    base_colour_generator__begin_calculating(L_min, L_max, C_min, C_max, -std::numbers::pi_v<float>,
                                             std::numbers::pi_v<float>);
    for (std::uint32_t g : remaining) {
        const cluster_group& group = input.groups[g];
        base_colour_generator__include_colour(
            group.LCh[0], group.LCh[1], group.LCh[2],
            static_cast<std::uint32_t>(std::min<std::uint64_t>(group.pixels, 0xFFFFFFFFu)));
    }
    return base_colour_generator__end_calculating();
}

// One new object holding every pixel of the listed groups.
std::uint16_t install_cluster(LCh_image& image, const cluster_input& input,
                              const std::vector<std::uint32_t>& groups, std::uint16_t sx,
                              std::uint16_t sy, std::uint32_t illuminant, std::uint32_t observer,
                              std::uint32_t render_mode) {
    // Counts the entries first so the list can be sized once and a cluster beyond 32 bits of
    // entries is refused before anything is added.
    std::uint64_t entries = 0;
    for (std::uint32_t g : groups)
        for (std::uint32_t m = 0; m < input.groups[g].member_count; ++m)
            entries += input.colours[input.order[input.groups[g].first_member + m]].piece_count;
    if (entries > 0xFFFFFFFFu)
        error__report(automatic_function, "object too large for an LCh image");
    LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(entries));
    list.entries.reserve(static_cast<std::size_t>(entries));
    for (std::uint32_t g : groups) {
        const cluster_group& group = input.groups[g];
        for (std::uint32_t m = 0; m < group.member_count; ++m) {
            const cluster_colour& colour = input.colours[input.order[group.first_member + m]];
            for (std::uint32_t p = 0; p < colour.piece_count; ++p) {
                const cluster_piece& piece = input.pieces[colour.first_piece + p];
                image_LCh__main_add_LCh_colour_to_colour_map(
                    list, colour.LCh[0], colour.LCh[1], colour.LCh[2], colour.R, colour.G, colour.B,
                    piece.x, piece.y, piece.length);
            }
        }
    }
    // Groups are added in sorted order, so the list may be declared sorted; install_object still
    // checks it.
    return install_object(image, list, sx, sy, true, illuminant, observer, render_mode,
                          automatic_function);
}

} // namespace

// Returns the ids of the clusters made, one per pass, in pass order; an empty answer when any
// check fails or the work is cancelled.
std::vector<std::uint16_t>
image_LCh__automatic_separation(float tolerance_value, std::uint32_t formula, LCh_image& image,
                                std::uint16_t object_id, const separation_area& area,
                                std::uint32_t illuminant, std::uint32_t observer, bool marking,
                                std::uint32_t render_mode) {
    const LCh_object& source = image_LCh__get_object(image, object_id);
    // Written as a negated test so a NaN tolerance is refused as well as a negative one.
    if (!(tolerance_value >= 0.0f)) {
        warning__report(automatic_function, "the tolerance must be a number of 0 or more");
        return {};
    }
    // The method is looked up before anything is made, so a missing method leaves the image
    // untouched.
    if (base_colour_generator__method_id("arithmetic_mode") == 0) {
        warning__report(automatic_function, "the base-colour method \"arithmetic_mode\" is not "
                                            "registered");
        return {};
    }
    // The guard is declared before `made`, so on an early return `made` deletes the clusters first
    // and the guard then restores the method.
    generator_method_guard method;
    made_objects made(image);
    // The source's position is copied before any cluster is installed, and every later step uses
    // only these copies.
    const std::uint16_t sx = source.x, sy = source.y;

    cluster_input input;
    {
        progress_range initialising("Initialising Automatic Seperation...", 2);
        // A source without pixels gives an empty answer and makes no object.
        if (!has_pixels(source))
            return {};
        // With an area the colours are those of its area-only separation; without, as stored.
        const colour_coordinates base =
            is_known_area(area)
                ? base_for_request(source, illuminant, observer, marking, render_mode)
                : source.base_LCh.coordinates;
        if (!initialising.step_and_continue())
            return {};
        if (!gather_colours(image, source, area, base, input) || !initialising.step_and_continue())
            return {};
    }

    // The progress range has at least one step even when no colour is gathered, and then no pass
    // runs.
    const std::size_t total = input.groups.size();
    progress_range performing("Performing Automatic Seperation...",
                              static_cast<std::uint32_t>(std::max<std::size_t>(total, 1)));
    std::vector<std::uint32_t> remaining(total);
    for (std::uint32_t g = 0; g < total; ++g)
        remaining[g] = g;
    std::vector<std::uint32_t> within, beyond;
    // Each pass: make "arithmetic_mode" current, take the mode of the remaining groups, split them
    // by difference, stop when none is within, restore the entry method and install the cluster.
    // Example: 10 groups where pass 0 takes 4 and pass 1 the other 6 give two new objects.
    for (std::size_t pass = 0; !remaining.empty(); ++pass) {
        char title[96];
        std::snprintf(title, sizeof title, "Separating object %zu: %zu/%zu colours remaining...",
                      pass, remaining.size(), total);
        {
            progress_range separating(title, 2);
            // The method is made current again in every pass because the previous pass restored
            // the entry method before installing its cluster.
            if (!method.use("arithmetic_mode")) {
                warning__report(automatic_function, "the base-colour method \"arithmetic_mode\" "
                                                    "could not be made current");
                return {};
            }
            colour_coordinates reference;
            {
                progress_range finding("Finding Next Colour Seperation...", 1);
                reference = mode_of(input, remaining);
                if (!finding.step_and_continue())
                    return {};
            }
            within.clear();
            beyond.clear();
            {
                progress_range splitting("Separating Colours...", 2);
                progress_range analysing("Analysing Colour...", 1);
                // A group joins this pass's cluster when its difference from the reference under
                // `formula` is no more than the limit; all others wait for the next pass.
                for (std::uint32_t g : remaining) {
                    const float difference = colour__difference_LCh(
                        formula, reference, input.groups[g].LCh, illuminant, observer);
                    (difference <= tolerance_value + tolerance ? within : beyond).push_back(g);
                }
                if (!analysing.step_and_continue())
                    return {};
            }
            if (!separating.step_and_continue())
                return {};
            // Every pass must take at least one colour, or the passes would never end.
            if (within.empty()) {
                warning__report(automatic_function,
                                "no colour lies within the tolerance of the next base colour; "
                                "separation stopped with " +
                                    std::to_string(remaining.size()) + " colours left");
                // Breaking out keeps the clusters of earlier passes: they are still returned by
                // made.keep below.
                break;
            }
            // The cluster takes its base colour from the method that was current on entry.
            method.restore();
            {
                progress_range correcting("correcting base_colour...", 1);
                // If this or a later step is cancelled, `made` deletes this cluster along with the
                // earlier ones.
                made.add(install_cluster(image, input, within, sx, sy, illuminant, observer,
                                         render_mode));
                if (!correcting.step_and_continue())
                    return {};
            }
            if (!separating.step_and_continue())
                return {};
        }
        // The groups left outside this cluster become the remaining set; `within` and `beyond` are
        // cleared at the start of the next pass.
        remaining.swap(beyond);
        // Overall progress advances by the number of groups taken in this pass.
        progress__advance(static_cast<std::int32_t>(within.size()));
    }
    return made.keep();
}

// Returns the id of the one new object, the duplicate's id, the automatic clusters, or nothing
// when cancelled.
std::vector<std::uint16_t> image_LCh__separate_object(LCh_image& image, std::uint16_t object_id,
                                                      const separation_request& request,
                                                      std::uint32_t illuminant,
                                                      std::uint32_t observer, bool marking,
                                                      std::uint32_t render_mode) {
    const LCh_object& source = image_LCh__get_object(image, object_id);
    // An automatic colour criterion hands the whole request, area included, to automatic
    // separation.
    if (request.colour.kind == separation_colour_automatic)
        return image_LCh__automatic_separation(request.colour.tolerance, request.colour.formula,
                                               image, object_id, request.area, illuminant, observer,
                                               marking, render_mode);
    const bool use_area = is_known_area(request.area);
    const bool use_colour = is_known_colour(request.colour);
    // With neither a known area nor a known colour criterion, the object is simply copied.
    if (!use_area && !use_colour)
        return duplicate_into(image, object_id);

    const std::optional<prepared_area> area =
        use_area ? std::optional<prepared_area>(std::in_place, image, source, request.area)
                 : std::nullopt;
    // The criterion is applied as given to every object: nothing is stored back into it.
    const separation_colour& criterion = request.colour;
    // A colour criterion compares against the stored base; with an area alone, the base is the one
    // under the request's illuminant and observer.
    const colour_coordinates base =
        use_colour ? source.base_LCh.coordinates
                   : base_for_request(source, illuminant, observer, marking, render_mode);
    // keep_outside matters only with a colour criterion: pixels outside the area are then kept
    // with their original colours.
    const bool keep_outside = (request.area.flags & separation_area_keep_outside) != 0;
    // When the criterion changes colours, the list is not declared sorted and the new object's
    // display values are marked stale.
    const bool changes = use_colour && separation_criteria__changes_colours(criterion);

    const char* title = use_area
                            ? (use_colour ? "Analysing Area & Colours..." : "Separating Areas...")
                            : "Separating Colours...";
    const char* per_hue_title =
        use_area ? (use_colour ? "Analysing Area & Colour..." : "Analysing Area...")
                 : "Analysing Colour...";
    // Three steps with an area alone, two otherwise; one is taken before the walk and one after
    // it.
    progress_range progress(title, use_area && !use_colour ? 3 : 2);
    if (!progress.step_and_continue())
        return {};
    LCh_pixel_list list = LCh_pixel_list__create(list_capacity(source));
    bool finished = false;
    {
        progress_range per_hue(per_hue_title, hue_steps(source));
        finished = for_each_colour(
            source, base, per_hue, [&](const LCh_lightness_entry& entry, colour_coordinates LCh) {
                // `before` is the colour as the map gives it; pieces outside the area are added
                // with it, pieces inside with LCh as it stands after the criterion call.
                const colour_coordinates before = LCh;
                const bool colour_passes =
                    !use_colour ||
                    separation_criteria__colour_passes(criterion, LCh, base, illuminant, observer);
                for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                    const LCh_run& run = source.map.runs[entry.first_run + r];
                    // Without an area, whole runs are kept exactly when their colour passes.
                    if (!use_area) {
                        if (colour_passes)
                            add_piece(list, LCh, entry, run.x, run.y, run.length);
                        continue;
                    }
                    // A failing colour with nothing kept outside cannot add any piece of this run,
                    // so its split is skipped.
                    if (use_colour && !colour_passes && !keep_outside)
                        continue;
                    // Inside and passing: added with the criterion's colour; outside with a colour
                    // criterion and keep_outside: added unchanged; every other piece is dropped,
                    // including all outside pieces when there is no colour criterion.
                    area->split(run, [&](std::uint32_t x, std::uint32_t length, bool inside) {
                        if (inside && colour_passes)
                            add_piece(list, LCh, entry, x, run.y, length);
                        else if (!inside && use_colour && keep_outside)
                            add_piece(list, before, entry, x, run.y, length);
                    });
                }
            });
    }
    // A cancel here discards the list and installs nothing.
    if (!finished || !progress.step_and_continue())
        return {};
    const std::uint16_t sx = source.x, sy = source.y;
    const std::uint16_t id = install_object(image, list, sx, sy, !changes, illuminant, observer,
                                            render_mode, separate_function);
    // Marked after installation, so the next rendering converts the changed colours instead of
    // using values taken from the source's entries.
    if (changes)
        image_LCh__get_object(image, id).rgb_stale = true;
    return {id};
}

std::vector<std::uint16_t>
image_LCh__separate_objects(LCh_image& image, const std::vector<std::uint16_t>& object_ids,
                            const separation_request& request, std::uint32_t illuminant,
                            std::uint32_t observer, bool marking, std::uint32_t render_mode) {
    // If an error unwinds through here, the objects collected so far are deleted again; the empty
    // ones left out of the answer are not.
    made_objects made(image);
    for (std::uint16_t id : object_ids)
        for (std::uint16_t new_id : image_LCh__separate_object(image, id, request, illuminant,
                                                               observer, marking, render_mode)) {
            // An object without colours stays in the image but not in the answer.
            if (image_LCh__object_colour_count(image, new_id) != 0)
                made.add(new_id);
        }
    return made.keep();
}

std::vector<std::uint16_t> image_LCh__separate_image_by_colour(LCh_image& image,
                                                               float tolerance_value,
                                                               std::uint32_t illuminant,
                                                               std::uint32_t observer, bool marking,
                                                               std::uint32_t render_mode) {
    // The sources are listed before any separation, so clusters added to the image are not
    // separated in turn.
    std::vector<std::uint16_t> sources;
    for (const LCh_object& object : image.objects)
        if (object.displayed && has_pixels(object))
            sources.push_back(object.object_id);
    made_objects made(image);
    std::vector<std::uint16_t> split;
    for (std::uint16_t id : sources) {
        // Each source is separated with the CIE Lab difference formula and no area criterion.
        const std::vector<std::uint16_t> clusters = image_LCh__automatic_separation(
            tolerance_value, difference_CIE_Lab, image, id, separation_criteria__no_area(),
            illuminant, observer, marking, render_mode);
        for (std::uint16_t cluster : clusters)
            made.add(cluster);
        if (!clusters.empty())
            split.push_back(id);
    }
    // Only sources that gave at least one cluster are hidden, and only once every source has been
    // separated.
    for (std::uint16_t id : split)
        image_LCh__hide_object(image, id);
    return made.keep();
}
