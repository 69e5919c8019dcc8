#include "toolbox/image/image_LCh_regions.h"

#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/memory.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <utility>

namespace {

constexpr std::uint32_t no_pixel = std::numeric_limits<std::uint32_t>::max();
// Object ids run to 65535; a split must leave room for the objects already there.
constexpr std::size_t most_regions = 60000;

using Lab = std::array<float, 3>;

float distance2(const Lab& p, const Lab& q) {
    const float dL = p[0] - q[0], da = p[1] - q[1], db = p[2] - q[2];
    return dL * dL + da * da + db * db;
}

class disjoint_sets {
public:
    explicit disjoint_sets(std::size_t count = 0) : parent_(count) {
        std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
    }
    // A new set of its own, numbered after every set there is.
    std::uint32_t add() {
        const auto i = static_cast<std::uint32_t>(parent_.size());
        parent_.push_back(i);
        return i;
    }
    std::uint32_t find(std::uint32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    // The root that remains: the smaller index.
    std::uint32_t join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
        return std::min(a, b);
    }
    // Numbers the sets 0, 1, ... in the order of their smallest members, in place, and hands the
    // numbers out by member. The sets are empty then.
    std::vector<std::uint32_t> take_numbers(std::uint32_t& count) {
        count = 0;
        // A root is its set's smallest member, and every other member points to a smaller one,
        // already numbered.
        for (std::size_t i = 0; i < parent_.size(); ++i)
            parent_[i] = parent_[i] == i ? count++ : parent_[parent_[i]];
        return std::move(parent_);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// One colour of the object: its absolute LCh and display values as a pixel list keeps them, and
// its runs.
struct region_colour {
    LCh_pixel kept;
    std::uint32_t first_run, run_count;
};

// The object's pixels as colour indices over its box (no_pixel where it has none), with the Lab
// values of the colours apart, where the per-pixel passes find them packed together.
struct colour_raster {
    std::uint32_t width = 0, height = 0;
    std::vector<region_colour> colours;
    std::vector<Lab> labs;
    std::vector<std::uint32_t> index;

    explicit colour_raster(const LCh_object& object) : width(object.width), height(object.height) {
        const colour_coordinates& base = object.base_LCh.coordinates;
        const LCh_colour_map& map = object.map;
        const std::size_t pixels = std::size_t{width} * height;
        memory__reserve_huge_pages(index, pixels);
        index.assign(pixels, no_pixel);
        colours.reserve(map.lightnesses.size());
        labs.reserve(map.lightnesses.size());
        for (const LCh_hue_entry& hue : map.hues)
            for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
                const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
                for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                    const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                    const float L = base[0] + entry.offset, C = base[1] + chroma.offset;
                    const float h = colour__normalise_hue_angle(base[2] + hue.offset);
                    const auto i = static_cast<std::uint32_t>(colours.size());
                    colours.push_back({LCh_pixel__kept(L, C, h, entry.R, entry.G, entry.B),
                                       entry.first_run, entry.run_count});
                    labs.push_back({L, C * std::cos(h), C * std::sin(h)});
                    for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                        const LCh_run& run = map.runs[entry.first_run + r];
                        if (run.y >= height || run.x >= width)
                            continue;
                        const std::uint32_t end =
                            std::min<std::uint32_t>(run.x + run.length, width);
                        std::fill(index.begin() + std::size_t{run.y} * width + run.x,
                                  index.begin() + std::size_t{run.y} * width + end, i);
                    }
                }
            }
    }
    const std::uint32_t* row(std::uint32_t y) const {
        return index.data() + std::size_t{y} * width;
    }
};

// The Lab values of a row of the raster, each coordinate apart so that the per-pixel passes
// below run over whole rows at once, and whether each pixel is there (where it is not, the
// values are stale but finite and every use of them is masked).
struct lab_row {
    std::vector<float> L, a, b;
    std::vector<std::uint8_t> present;

    explicit lab_row(std::uint32_t width) : L(width), a(width), b(width), present(width) {}
    void fill(const colour_raster& raster, std::uint32_t y) {
        const std::uint32_t* index = raster.row(y);
        for (std::uint32_t x = 0; x < raster.width; ++x) {
            present[x] = index[x] != no_pixel;
            if (present[x]) {
                const Lab& lab = raster.labs[index[x]];
                L[x] = lab[0];
                a[x] = lab[1];
                b[x] = lab[2];
            }
        }
    }
};

// out[x], for x below `count`: whether pixel x + p_first of row p and pixel x + q_first of row q
// are both there and within a tolerance of each other. The flags are bytes, which could alias
// anything; the pointers say they do not, so that the loop runs on several pixels at once.
void fill_near(std::uint8_t* __restrict out, const lab_row& p, std::uint32_t p_first,
               const lab_row& q, std::uint32_t q_first, std::uint32_t count, float tolerance2) {
    const float* __restrict pL = p.L.data() + p_first;
    const float* __restrict pa = p.a.data() + p_first;
    const float* __restrict pb = p.b.data() + p_first;
    const std::uint8_t* __restrict p_present = p.present.data() + p_first;
    const float* __restrict qL = q.L.data() + q_first;
    const float* __restrict qa = q.a.data() + q_first;
    const float* __restrict qb = q.b.data() + q_first;
    const std::uint8_t* __restrict q_present = q.present.data() + q_first;
    for (std::uint32_t x = 0; x < count; ++x) {
        const float dL = pL[x] - qL[x], da = pa[x] - qa[x], db = pb[x] - qb[x];
        out[x] = static_cast<std::uint8_t>(p_present[x] & q_present[x] &
                                           (dL * dL + da * da + db * db <= tolerance2));
    }
}

// Whether neighbouring pixels lie within a tolerance of each other, each pair found once: along
// a row (x and x + 1), and between a row and the next (x and x below; x and x + 1 below; x + 1
// and x below).
struct near_flags {
    std::vector<std::uint8_t> across, down, down_right, down_left;

    explicit near_flags(std::uint32_t width)
        : across(width), down(width), down_right(width), down_left(width) {}

    void fill_across(const lab_row& row, float tolerance2) {
        const auto w = static_cast<std::uint32_t>(row.L.size());
        if (w > 1)
            fill_near(across.data(), row, 0, row, 1, w - 1, tolerance2);
    }
    void fill_down(const lab_row& row, const lab_row& below, float tolerance2) {
        const auto w = static_cast<std::uint32_t>(row.L.size());
        fill_near(down.data(), row, 0, below, 0, w, tolerance2);
        if (w > 1) {
            fill_near(down_right.data(), row, 0, below, 1, w - 1, tolerance2);
            fill_near(down_left.data(), row, 1, below, 0, w - 1, tolerance2);
        }
    }
};

// The smoothed colours of a row, each coordinate apart.
struct smoothed_row {
    std::vector<float> L, a, b;
    explicit smoothed_row(std::uint32_t width) : L(width), a(width), b(width) {}
};

// `value` where `flag` is 1, else 0: a choice without a branch, which loops over many pixels
// take at once.
inline float masked(std::uint8_t flag, float value) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) &
                                (0u - static_cast<std::uint32_t>(flag)));
}

// The pixels of a row between the first and the last, which have neighbours on both sides, as
// smooth_row takes them: the same sums in the same order, written so that the loop runs on
// several pixels at once (a neighbour out of reach adds a zero). `up` and `down` are read where
// there is such a row.
template <bool has_up, bool has_down>
void smooth_between(const float* __restrict up, const float* __restrict centre,
                    const float* __restrict down, const near_flags* above, const near_flags& here,
                    float* __restrict out, std::uint32_t w) {
    const std::uint8_t* __restrict across = here.across.data();
    for (std::uint32_t x = 1; x + 1 < w; ++x) {
        float sum = 0.0f;
        int count = 0;
        if constexpr (has_up) {
            const std::uint8_t* __restrict up_right = above->down_right.data();
            const std::uint8_t* __restrict up_here = above->down.data();
            const std::uint8_t* __restrict up_left = above->down_left.data();
            const float left = up[x - 1], middle = up[x], right = up[x + 1];
            sum += masked(up_right[x - 1], left);
            sum += masked(up_here[x], middle);
            sum += masked(up_left[x], right);
            count += up_right[x - 1] + up_here[x] + up_left[x];
        }
        const float left = centre[x - 1], right = centre[x + 1];
        sum += masked(across[x - 1], left);
        sum += centre[x];
        sum += masked(across[x], right);
        count += 1 + across[x - 1] + across[x];
        if constexpr (has_down) {
            const std::uint8_t* __restrict down_left = here.down_left.data();
            const std::uint8_t* __restrict down_here = here.down.data();
            const std::uint8_t* __restrict down_right = here.down_right.data();
            const float down_left_value = down[x - 1], middle = down[x], right_value = down[x + 1];
            sum += masked(down_left[x - 1], down_left_value);
            sum += masked(down_here[x], middle);
            sum += masked(down_right[x], right_value);
            count += down_left[x - 1] + down_here[x] + down_right[x];
        }
        out[x] = sum / static_cast<float>(count);
    }
}

// The 3 x 3 mean of each of a row's pixels over the neighbours within the tolerance of it, taken
// row by row and left to right: noise is evened out, edges are not. `above` holds the flags
// between the row above and this one (null on the first row), `here` those of this row and
// between it and the next, which there is when `below`. Neighbours out of reach add nothing (a
// zero), so that every pixel takes the same steps, in the same order, whichever it has.
void smooth_row(const std::array<const lab_row*, 3>& rows, const near_flags* above,
                const near_flags& here, bool below, smoothed_row& out) {
    const lab_row& up = *rows[0];
    const lab_row& centre = *rows[1];
    const lab_row& down = *rows[2];
    const auto w = static_cast<std::uint32_t>(centre.L.size());
    // Each coordinate over the row: the sum of the pixel and its neighbours in reach, in the
    // order up left, up, up right, left, the pixel, right, down left, down, down right. The
    // pixels between the first and the last have both sides, which lets the loop over them run
    // on several pixels at once.
    auto smooth = [&](const std::vector<float> lab_row::*coordinate, std::vector<float>& result) {
        const float* u = (up.*coordinate).data();
        const float* c = (centre.*coordinate).data();
        const float* d = (down.*coordinate).data();
        auto pixel = [&](std::uint32_t x, bool has_left, bool has_right) {
            const std::uint32_t l = has_left ? x - 1 : x, r = has_right ? x + 1 : x;
            float sum = 0.0f;
            int count = 0;
            auto add = [&](bool in_reach, float value) {
                sum += in_reach ? value : 0.0f;
                count += in_reach ? 1 : 0;
            };
            if (above) {
                add(has_left && above->down_right[l], u[l]);
                add(above->down[x], u[x]);
                add(has_right && above->down_left[x], u[r]);
            }
            add(has_left && here.across[l], c[l]);
            add(true, c[x]);
            add(has_right && here.across[x], c[r]);
            if (below) {
                add(has_left && here.down_left[l], d[l]);
                add(here.down[x], d[x]);
                add(has_right && here.down_right[x], d[r]);
            }
            result[x] = sum / static_cast<float>(count);
        };
        pixel(0, false, w > 1);
        if (w > 2) {
            const auto between =
                above ? (below ? smooth_between<true, true> : smooth_between<true, false>)
                      : (below ? smooth_between<false, true> : smooth_between<false, false>);
            between(u, c, d, above, here, result.data(), w);
        }
        if (w > 1)
            pixel(w - 1, true, false);
    };
    smooth(&lab_row::L, out.L);
    smooth(&lab_row::a, out.a);
    smooth(&lab_row::b, out.b);
}

// The regions row by row as stretches of one region: the stretches of row y are those from
// first[y] to first[y + 1], each from x[i] to where the next begins (or the row ends), of region
// region[i] (no_pixel where the object has no pixel). Far smaller than a number per pixel
// wherever regions are larger than a few pixels.
struct region_rows {
    std::uint32_t width = 0, height = 0;
    std::vector<std::size_t> first;
    std::vector<std::uint16_t> x;
    std::vector<std::uint32_t> region;

    region_rows(std::uint32_t w, std::uint32_t h) : width(w), height(h) {
        first.reserve(std::size_t{h} + 1);
    }
    std::uint32_t end_of(std::size_t i, std::uint32_t y) const {
        return i + 1 < first[y + 1] ? x[i + 1] : width;
    }
    // Appends a row given as a region per pixel.
    void add_row(const std::vector<std::uint32_t>& label) {
        first.push_back(x.size());
        for (std::uint32_t i = 0; i < width; ++i)
            if (i == 0 || label[i] != label[i - 1]) {
                x.push_back(static_cast<std::uint16_t>(i));
                region.push_back(label[i]);
            }
    }
    void close() {
        first.push_back(x.size());
        x.shrink_to_fit();
        region.shrink_to_fit();
    }
    // Renames every region r to number[r], joining neighbouring stretches that become one.
    void renumber(const std::vector<std::uint32_t>& number) {
        std::size_t kept = 0, begin = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::size_t end = first[y + 1];
            first[y] = kept;
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint32_t r = region[i] == no_pixel ? no_pixel : number[region[i]];
                if (kept == first[y] || region[kept - 1] != r) {
                    x[kept] = x[i];
                    region[kept] = r;
                    ++kept;
                }
            }
            begin = end;
        }
        first[height] = kept;
        x.resize(kept);
        region.resize(kept);
    }
    // Calls visit(y, x_begin, x_end, region) for each stretch of a region.
    template <typename Visit> void for_each_stretch(Visit visit) const {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::size_t i = first[y]; i < first[y + 1]; ++i)
                if (region[i] != no_pixel)
                    visit(y, std::uint32_t{x[i]}, end_of(i, y), region[i]);
    }
};

// The regions, numbered 0, 1, ... in the order of their first pixels, and their count. Touching
// pixels join when their smoothed colours are within half the tolerance: a gentle slope of colour
// stays one region, while a step of more than that between two pixels is an edge. Each pixel
// takes the region of the pixel to its left or above it that it joins; a pixel that joins both
// ties their regions together.
region_rows grow_regions(const colour_raster& raster, float tolerance, std::uint32_t& count) {
    const std::uint32_t w = raster.width, h = raster.height;
    const float step2 = tolerance * tolerance / 4.0f;
    region_rows regions(w, h);
    std::vector<std::uint32_t> label(w, no_pixel), up(w, no_pixel);
    disjoint_sets sets;
    // The rows above, at and below the one being labelled, and the flags between them, turned as
    // the rows move down.
    std::array<lab_row, 3> rows{lab_row(w), lab_row(w), lab_row(w)};
    std::array<near_flags, 2> flags{near_flags(w), near_flags(w)};
    std::size_t up_row = 2, row = 0, down_row = 1, up_flags = 1, row_flags = 0;
    rows[row].fill(raster, 0);
    flags[row_flags].fill_across(rows[row], step2);
    smoothed_row smoothed(w), previous(w);
    // Whether each pixel's smoothed colour is within the step of its left and upper neighbour's.
    std::vector<std::uint8_t> joins_left(w), joins_up(w);
    auto within_step = [&](const smoothed_row& p, std::uint32_t i, const smoothed_row& q,
                           std::uint32_t j) {
        const float dL = p.L[i] - q.L[j], da = p.a[i] - q.a[j], db = p.b[i] - q.b[j];
        return static_cast<std::uint8_t>(dL * dL + da * da + db * db <= step2);
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        const bool last = y + 1 == h;
        if (!last) {
            rows[down_row].fill(raster, y + 1);
            flags[row_flags].fill_down(rows[row], rows[down_row], step2);
        }
        smooth_row({&rows[up_row], &rows[row], &rows[down_row]}, y > 0 ? &flags[up_flags] : nullptr,
                   flags[row_flags], last ? nullptr : &flags[row_flags], smoothed);
        for (std::uint32_t x = 1; x < w; ++x)
            joins_left[x] = within_step(smoothed, x - 1, smoothed, x);
        for (std::uint32_t x = 0; x < w; ++x)
            joins_up[x] = within_step(previous, x, smoothed, x);
        const std::uint32_t* index = raster.row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            if (index[x] == no_pixel) {
                label[x] = no_pixel;
                continue;
            }
            const bool left = x > 0 && label[x - 1] != no_pixel && joins_left[x];
            const bool top = y > 0 && up[x] != no_pixel && joins_up[x];
            if (left && top)
                label[x] = sets.join(label[x - 1], up[x]);
            else if (left)
                label[x] = label[x - 1];
            else if (top)
                label[x] = up[x];
            else
                label[x] = sets.add();
        }
        regions.add_row(label);
        label.swap(up);
        std::swap(previous, smoothed);
        up_row = std::exchange(row, std::exchange(down_row, up_row));
        up_flags = std::exchange(row_flags, up_flags);
        flags[row_flags].fill_across(rows[row], step2);
        progress__step();
    }
    regions.close();
    // A region's first pixel joins nothing before it and so starts the set's smallest label.
    regions.renumber(sets.take_numbers(count));
    return regions;
}

struct region_sum {
    double L = 0, a = 0, b = 0;
    std::uint64_t pixels = 0;
    Lab mean() const {
        return {static_cast<float>(L / pixels), static_cast<float>(a / pixels),
                static_cast<float>(b / pixels)};
    }
};

// The distinct pairs of touching regions, each as (smaller, larger).
std::vector<std::uint64_t> touching_regions(const region_rows& regions) {
    std::vector<std::uint64_t> pairs;
    auto add = [&](std::uint32_t a, std::uint32_t b) {
        if (a == b || a == no_pixel || b == no_pixel)
            return;
        const std::uint64_t pair = std::uint64_t{std::min(a, b)} << 32 | std::max(a, b);
        // A border runs along many stretches: the pair just added is the likeliest repeat.
        if (pairs.empty() || pairs.back() != pair)
            pairs.push_back(pair);
    };
    for (std::uint32_t y = 0; y < regions.height; ++y) {
        const std::size_t end = regions.first[y + 1];
        for (std::size_t i = regions.first[y]; i + 1 < end; ++i)
            add(regions.region[i], regions.region[i + 1]);
        if (y + 1 == regions.height)
            continue;
        // The stretches of this row against those of the next, where they overlap.
        std::size_t i = regions.first[y], j = end;
        const std::size_t below_end = regions.first[y + 2];
        while (i < end && j < below_end) {
            add(regions.region[i], regions.region[j]);
            const std::uint32_t i_end = regions.end_of(i, y), j_end = regions.end_of(j, y + 1);
            if (i_end <= j_end)
                ++i;
            if (j_end <= i_end)
                ++j;
        }
    }
    std::ranges::sort(pairs);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    pairs.shrink_to_fit();
    return pairs;
}

// Regions below the minimum join their closest touching region, smallest first, until every
// region is large enough or has no neighbour left; the regions are then renumbered from 0 in the
// order of their first pixels, and their count is answered.
std::uint32_t merge_small_regions(const colour_raster& raster, region_rows& regions,
                                  std::uint32_t count, std::uint32_t min_pixels) {
    std::vector<region_sum> sums(count);
    regions.for_each_stretch([&](std::uint32_t, std::uint32_t begin, std::uint32_t end,
                                 std::uint32_t r) { sums[r].pixels += end - begin; });
    if (std::ranges::all_of(sums, [&](const region_sum& s) { return s.pixels >= min_pixels; }))
        return count;
    regions.for_each_stretch(
        [&](std::uint32_t y, std::uint32_t begin, std::uint32_t end, std::uint32_t r) {
            region_sum& s = sums[r];
            const std::uint32_t* index = raster.row(y);
            for (std::uint32_t x = begin; x < end; ++x) {
                const Lab& lab = raster.labs[index[x]];
                s.L += lab[0];
                s.a += lab[1];
                s.b += lab[2];
            }
        });
    std::vector<std::uint64_t> pairs = touching_regions(regions);
    disjoint_sets sets(count);
    std::vector<std::uint32_t> best(count, no_pixel);
    std::vector<float> best_distance(count);
    std::vector<std::uint32_t> small, by_size;
    for (bool merged = true; merged;) {
        merged = false;
        std::fill(best.begin(), best.end(), no_pixel);
        auto consider = [&](std::uint32_t small_region, std::uint32_t other) {
            if (sums[small_region].pixels >= min_pixels)
                return;
            const float d = distance2(sums[small_region].mean(), sums[other].mean());
            if (best[small_region] == no_pixel || d < best_distance[small_region] ||
                (d == best_distance[small_region] && other < best[small_region])) {
                best[small_region] = other;
                best_distance[small_region] = d;
            }
        };
        // The pairs between the regions as they now stand; pairs inside one region go.
        std::size_t kept = 0;
        for (const std::uint64_t pair : pairs) {
            const std::uint32_t a = sets.find(static_cast<std::uint32_t>(pair >> 32));
            const std::uint32_t b = sets.find(static_cast<std::uint32_t>(pair));
            if (a == b)
                continue;
            pairs[kept++] = std::uint64_t{std::min(a, b)} << 32 | std::max(a, b);
            consider(a, b);
            consider(b, a);
        }
        pairs.resize(kept);
        std::ranges::sort(pairs);
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        // Smallest first, so that a small region joins a large one rather than the reverse; of
        // equal size, the first numbered first. Sizes lie below the minimum: where there are
        // fewer sizes than regions, they are counted out.
        small.clear();
        for (std::uint32_t r = 0; r < count; ++r)
            if (best[r] != no_pixel)
                small.push_back(r);
        if (min_pixels <= small.size()) {
            std::vector<std::size_t> place(min_pixels);
            for (const std::uint32_t r : small)
                ++place[sums[r].pixels];
            std::size_t next = 0;
            for (std::size_t& p : place)
                next += std::exchange(p, next);
            by_size.resize(small.size());
            for (const std::uint32_t r : small)
                by_size[place[sums[r].pixels]++] = r;
            small.swap(by_size);
        } else {
            std::ranges::sort(small, [&](std::uint32_t p, std::uint32_t q) {
                return sums[p].pixels != sums[q].pixels ? sums[p].pixels < sums[q].pixels : p < q;
            });
        }
        for (const std::uint32_t r : small) {
            const std::uint32_t a = sets.find(r), b = sets.find(best[r]);
            if (a == b || sums[a].pixels >= min_pixels)
                continue;
            const std::uint32_t root = sets.join(a, b);
            const std::uint32_t gone = root == a ? b : a;
            sums[root].L += sums[gone].L;
            sums[root].a += sums[gone].a;
            sums[root].b += sums[gone].b;
            sums[root].pixels += sums[gone].pixels;
            merged = true;
        }
    }
    std::uint32_t final_count = 0;
    regions.renumber(sets.take_numbers(final_count));
    return final_count;
}

// The image's objects are kept in a list with the newest first. Built one by one, thousands of
// new objects would each move every object already there; they are built with the image's
// objects set aside (put back also when a build fails), and join them in one move.
class object_batch {
public:
    // Room for all is taken first: putting the objects back cannot fail then, not even while a
    // failed build unwinds.
    object_batch(LCh_image& image, std::size_t to_build) : image_(image) {
        built_.reserve(to_build + image.objects.size());
        set_aside_ = std::move(image.objects);
        image.objects.clear();
    }
    ~object_batch() {
        std::ranges::reverse(built_);
        std::move(set_aside_.begin(), set_aside_.end(), std::back_inserter(built_));
        image_.objects = std::move(built_);
    }
    object_batch(const object_batch&) = delete;
    object_batch& operator=(const object_batch&) = delete;

    // The newest object, built into the image's empty list, is taken from it.
    void take_built() {
        built_.push_back(std::move(image_.objects.front()));
        image_.objects.clear();
    }

private:
    LCh_image& image_;
    std::vector<LCh_object> set_aside_;
    std::vector<LCh_object> built_;
};

// One new object per region, built from the object's runs cut at the region borders.
std::vector<std::uint16_t> install_regions(LCh_image& image, const LCh_object& source,
                                           colour_raster& raster, region_rows regions,
                                           std::uint32_t count, std::uint32_t illuminant,
                                           std::uint32_t observer, std::uint32_t render_mode) {
    std::vector<std::uint64_t> size_of(count);
    regions.for_each_stretch([&](std::uint32_t, std::uint32_t begin, std::uint32_t end,
                                 std::uint32_t r) { size_of[r] += end - begin; });
    // Each region takes an id that no object holds.
    std::vector<bool> in_use = image_LCh__object_ids_in_use(image);
    const auto free_ids =
        static_cast<std::size_t>(std::count(in_use.begin() + 1, in_use.end(), false));
    if (size_of.size() > std::min(most_regions, free_ids)) {
        warning__report("image_LCh__separate_image_by_region",
                        std::to_string(size_of.size()) +
                            " regions are more than an image can hold as objects");
        return {};
    }
    std::vector<std::uint32_t> order(size_of.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::ranges::stable_sort(
        order, [&](std::uint32_t a, std::uint32_t b) { return size_of[a] > size_of[b]; });
    std::vector<std::uint32_t> rank(order.size());
    for (std::uint32_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r;

    // The pieces each region will hold, for the memory to set aside: the stretches of one colour
    // within a row and the region (as many as the runs cut at region borders when the object's
    // runs are as long as they can be, as a built object's are).
    std::vector<std::size_t> piece_count(order.size());
    regions.for_each_stretch(
        [&](std::uint32_t y, std::uint32_t begin, std::uint32_t end, std::uint32_t r) {
            const std::uint32_t* colour = raster.row(y);
            std::size_t pieces = 1;
            for (std::uint32_t x = begin + 1; x < end; ++x)
                pieces += colour[x] != colour[x - 1];
            piece_count[rank[r]] += pieces;
        });
    // Freed, not only emptied (as `= {}` would do), for the objects about to be built.
    raster.index = std::vector<std::uint32_t>();
    // The pieces of each region by colour in colour-map order (hue, chroma, lightness, row,
    // column): the order in which a built object keeps them.
    std::vector<LCh_colour_runs> pieces(order.size());
    std::vector<std::uint32_t> last_colour(order.size(), no_pixel);
    for (std::size_t r = 0; r < pieces.size(); ++r)
        memory__reserve_huge_pages(pieces[r].runs, piece_count[r]);
    // The runs cut at region borders, in colour-map order; the stretches of a run's row are found
    // by halving.
    const std::uint32_t w = raster.width;
    for (std::uint32_t c = 0; c < raster.colours.size(); ++c) {
        const region_colour& colour = raster.colours[c];
        for (std::uint32_t r = colour.first_run; r < colour.first_run + colour.run_count; ++r) {
            const LCh_run& run = source.map.runs[r];
            if (run.y >= raster.height)
                continue;
            const auto first =
                regions.x.begin() + static_cast<std::ptrdiff_t>(regions.first[run.y]);
            const auto last =
                regions.x.begin() + static_cast<std::ptrdiff_t>(regions.first[run.y + 1]);
            auto stretch = std::ranges::upper_bound(first, last, run.x) - 1;
            const std::uint32_t end = std::min<std::uint32_t>(run.x + run.length, w);
            for (std::uint32_t start = run.x, stop = start; start < end; start = stop) {
                stop = stretch + 1 == last ? end : std::min<std::uint32_t>(end, *(stretch + 1));
                const std::uint32_t region = rank[regions.region[stretch - regions.x.begin()]];
                ++stretch;
                LCh_colour_runs& runs = pieces[region];
                if (last_colour[region] != c) {
                    last_colour[region] = c;
                    runs.colours.push_back(colour.kept);
                    runs.first_run.push_back(runs.runs.size());
                }
                runs.runs.push_back({static_cast<std::uint16_t>(source.x + start),
                                     static_cast<std::uint16_t>(source.y + run.y),
                                     static_cast<std::uint16_t>(stop - start)});
            }
        }
    }
    regions = region_rows(0, 0);
    // Building objects moves the source: nothing of it is used from here on.
    std::vector<std::uint16_t> made;
    object_batch batch(image, pieces.size());
    // Built smallest first, each new object before the others, so the largest ends up first.
    for (std::size_t r = pieces.size(); r-- > 0;) {
        pieces[r].first_run.push_back(pieces[r].runs.size());
        image_LCh__claim_object_id(image, in_use, "image_LCh__separate_image_by_region");
        made.push_back(image_LCh__build_object_from_colour_runs(image, pieces[r], illuminant,
                                                                observer, render_mode));
        batch.take_built();
    }
    std::ranges::reverse(made);
    return made;
}

} // namespace

std::uint32_t image_LCh__default_min_region_pixels(std::uint64_t pixels) {
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, pixels / 500));
}

std::vector<std::uint16_t> image_LCh__separate_image_by_region(LCh_image& image, float tolerance,
                                                               std::uint32_t min_pixels,
                                                               std::uint32_t illuminant,
                                                               std::uint32_t observer,
                                                               std::uint32_t render_mode) {
    std::vector<std::uint16_t> sources;
    for (const LCh_object& object : image.objects)
        if (object.displayed && object.statistics.pixel_count > 0 && !object.map.runs.empty())
            sources.push_back(object.object_id);
    std::vector<std::uint16_t> made;
    for (const std::uint16_t id : sources) {
        std::vector<std::uint16_t> regions;
        {
            const LCh_object& source = image_LCh__get_object(image, id);
            progress_range progress("Separating Regions...", source.height + 1u);
            colour_raster raster(source);
            std::uint32_t count = 0;
            region_rows found = grow_regions(raster, tolerance, count);
            count = merge_small_regions(raster, found, count, min_pixels);
            progress__step();
            regions = install_regions(image, image_LCh__get_object(image, id), raster,
                                      std::move(found), count, illuminant, observer, render_mode);
        }
        if (regions.empty())
            continue;
        image_LCh__hide_object(image, id);
        made.insert(made.end(), regions.begin(), regions.end());
    }
    return made;
}
