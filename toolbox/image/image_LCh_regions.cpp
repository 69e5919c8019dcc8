#include "toolbox/image/image_LCh_regions.h"

#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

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
    explicit disjoint_sets(std::size_t count) : parent_(count) {
        std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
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
    // numbers out by member; members that `left_out` names get no_pixel. The sets are empty then.
    template <typename Left_out>
    std::vector<std::uint32_t> take_numbers(Left_out left_out, std::uint32_t& count) {
        count = 0;
        // A root is its set's smallest member, so every other member finds its root already
        // numbered.
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            if (left_out(i))
                parent_[i] = no_pixel;
            else if (parent_[i] == i)
                parent_[i] = count++;
            else
                parent_[i] = parent_[parent_[i]];
        }
        return std::move(parent_);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// One colour of the object: its absolute LCh and display values as a pixel list keeps them, its
// Lab and its runs.
struct region_colour {
    LCh_pixel kept;
    Lab lab;
    std::uint32_t first_run, run_count;
};

// The object's pixels as colour indices over its box (no_pixel where it has none).
struct colour_raster {
    std::uint32_t width = 0, height = 0;
    std::vector<region_colour> colours;
    std::vector<std::uint32_t> index;

    explicit colour_raster(const LCh_object& object) : width(object.width), height(object.height) {
        const colour_coordinates& base = object.base_LCh.coordinates;
        const LCh_colour_map& map = object.map;
        index.assign(std::size_t{width} * height, no_pixel);
        for (const LCh_hue_entry& hue : map.hues)
            for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
                const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
                for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                    const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                    const float L = base[0] + entry.offset, C = base[1] + chroma.offset;
                    const float h = colour__normalise_hue_angle(base[2] + hue.offset);
                    const auto i = static_cast<std::uint32_t>(colours.size());
                    colours.push_back({LCh_pixel__kept(L, C, h, entry.R, entry.G, entry.B),
                                       {L, C * std::cos(h), C * std::sin(h)},
                                       entry.first_run,
                                       entry.run_count});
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
};

// The 3 x 3 mean of a row's pixels over the neighbours within `tolerance2` (squared) of each
// pixel: noise is evened out, edges are not.
void smooth_row(const colour_raster& raster, std::uint32_t y, float tolerance2,
                std::vector<Lab>& out) {
    const std::uint32_t w = raster.width, h = raster.height;
    for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t centre = raster.index[std::size_t{y} * w + x];
        if (centre == no_pixel)
            continue;
        const Lab& own = raster.colours[centre].lab;
        Lab sum{0.0f, 0.0f, 0.0f};
        int count = 0;
        for (std::uint32_t ny = y == 0 ? 0 : y - 1; ny <= std::min(y + 1, h - 1); ++ny)
            for (std::uint32_t nx = x == 0 ? 0 : x - 1; nx <= std::min(x + 1, w - 1); ++nx) {
                const std::uint32_t n = raster.index[std::size_t{ny} * w + nx];
                if (n == no_pixel)
                    continue;
                const Lab& other = raster.colours[n].lab;
                if (distance2(own, other) > tolerance2)
                    continue;
                for (int k = 0; k < 3; ++k)
                    sum[k] += other[k];
                ++count;
            }
        out[x] = {sum[0] / count, sum[1] / count, sum[2] / count};
    }
}

// Joins touching pixels whose smoothed colours are within half the tolerance: a gentle slope of
// colour stays one region, while a step of more than that between two pixels is an edge.
void grow_regions(const colour_raster& raster, float tolerance, disjoint_sets& sets) {
    const std::uint32_t w = raster.width, h = raster.height;
    const float step2 = tolerance * tolerance / 4.0f;
    std::vector<Lab> row(w), next(w);
    smooth_row(raster, 0, step2, row);
    for (std::uint32_t y = 0; y < h; ++y) {
        if (y + 1 < h)
            smooth_row(raster, y + 1, step2, next);
        const std::size_t at = std::size_t{y} * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            if (raster.index[at + x] == no_pixel)
                continue;
            const auto here = static_cast<std::uint32_t>(at + x);
            if (x + 1 < w && raster.index[at + x + 1] != no_pixel &&
                distance2(row[x], row[x + 1]) <= step2)
                sets.join(here, here + 1);
            if (y + 1 < h && raster.index[at + w + x] != no_pixel &&
                distance2(row[x], next[x]) <= step2)
                sets.join(here, static_cast<std::uint32_t>(here + w));
        }
        row.swap(next);
        progress__step();
    }
}

struct region_sum {
    double L = 0, a = 0, b = 0;
    std::uint64_t pixels = 0;
    Lab mean() const {
        return {static_cast<float>(L / pixels), static_cast<float>(a / pixels),
                static_cast<float>(b / pixels)};
    }
};

// Regions below the minimum join their closest touching region, smallest first, until every
// region is large enough or has no neighbour left; answers each pixel's final region, numbered
// from 0 in the order of their first pixels, and their count.
std::vector<std::uint32_t> merge_small_regions(const colour_raster& raster,
                                               std::vector<std::uint32_t> label,
                                               std::uint32_t count, std::uint32_t min_pixels,
                                               std::uint32_t& final_count) {
    const std::uint32_t w = raster.width, h = raster.height;
    std::vector<region_sum> sums(count);
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == no_pixel)
            continue;
        region_sum& s = sums[label[i]];
        const Lab& lab = raster.colours[raster.index[i]].lab;
        s.L += lab[0];
        s.a += lab[1];
        s.b += lab[2];
        ++s.pixels;
    }
    disjoint_sets sets(count);
    std::vector<std::uint32_t> best(count, no_pixel);
    std::vector<float> best_distance(count);
    for (bool merged = true; merged;) {
        merged = false;
        std::fill(best.begin(), best.end(), no_pixel);
        auto consider = [&](std::uint32_t small, std::uint32_t other) {
            if (sums[small].pixels >= min_pixels)
                return;
            const float d = distance2(sums[small].mean(), sums[other].mean());
            if (best[small] == no_pixel || d < best_distance[small] ||
                (d == best_distance[small] && other < best[small])) {
                best[small] = other;
                best_distance[small] = d;
            }
        };
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint32_t* row = label.data() + std::size_t{y} * w;
            for (std::uint32_t x = 0; x < w; ++x) {
                if (row[x] == no_pixel)
                    continue;
                const std::uint32_t a = sets.find(row[x]);
                for (const std::uint32_t n :
                     {x + 1 < w ? row[x + 1] : no_pixel, y + 1 < h ? row[x + w] : no_pixel}) {
                    if (n == no_pixel)
                        continue;
                    const std::uint32_t b = sets.find(n);
                    if (a == b)
                        continue;
                    consider(a, b);
                    consider(b, a);
                }
            }
        }
        // Smallest first, so that a small region joins a large one rather than the reverse.
        std::vector<std::uint32_t> small;
        for (std::uint32_t r = 0; r < count; ++r)
            if (best[r] != no_pixel)
                small.push_back(r);
        std::ranges::sort(small, [&](std::uint32_t p, std::uint32_t q) {
            return sums[p].pixels != sums[q].pixels ? sums[p].pixels < sums[q].pixels : p < q;
        });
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
    const std::vector<std::uint32_t> final_label =
        sets.take_numbers([](std::size_t) { return false; }, final_count);
    for (std::uint32_t& l : label)
        if (l != no_pixel)
            l = final_label[l];
    return label;
}

// One new object per region, built from the object's runs cut at the region borders.
std::vector<std::uint16_t> install_regions(LCh_image& image, const LCh_object& source,
                                           const colour_raster& raster,
                                           std::vector<std::uint32_t> label, std::uint32_t count,
                                           std::uint32_t illuminant, std::uint32_t observer,
                                           std::uint32_t render_mode) {
    const std::uint32_t w = raster.width;
    std::vector<std::uint64_t> size_of(count);
    for (const std::uint32_t l : label)
        if (l != no_pixel)
            ++size_of[l];
    if (size_of.size() > most_regions) {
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

    // The runs cut at region borders: piece(region, colour, x, y, length).
    auto for_each_piece = [&](auto piece) {
        for (std::uint32_t c = 0; c < raster.colours.size(); ++c) {
            const region_colour& colour = raster.colours[c];
            for (std::uint32_t r = 0; r < colour.run_count; ++r) {
                const LCh_run& run = source.map.runs[colour.first_run + r];
                if (run.y >= raster.height)
                    continue;
                const std::size_t row = std::size_t{run.y} * w;
                std::uint32_t start = run.x;
                const std::uint32_t end = std::min<std::uint32_t>(run.x + run.length, w);
                while (start < end) {
                    const std::uint32_t region = label[row + start];
                    std::uint32_t stop = start + 1;
                    while (stop < end && label[row + stop] == region)
                        ++stop;
                    piece(rank[region], c, source.x + start, source.y + run.y, stop - start);
                    start = stop;
                }
            }
        }
    };
    // Counted first, so that each region's pieces take no more memory than they need.
    std::vector<std::size_t> piece_count(order.size());
    for_each_piece([&](std::uint32_t region, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t) { ++piece_count[region]; });
    // The pieces of each region by colour in colour-map order (hue, chroma, lightness, row,
    // column): the order in which a built object keeps them.
    std::vector<LCh_colour_runs> pieces(order.size());
    std::vector<std::uint32_t> last_colour(order.size(), no_pixel);
    for (std::size_t r = 0; r < pieces.size(); ++r)
        pieces[r].runs.reserve(piece_count[r]);
    for_each_piece([&](std::uint32_t region, std::uint32_t c, std::uint32_t x, std::uint32_t y,
                       std::uint32_t length) {
        LCh_colour_runs& runs = pieces[region];
        if (last_colour[region] != c) {
            last_colour[region] = c;
            runs.colours.push_back(raster.colours[c].kept);
            runs.first_run.push_back(runs.runs.size());
        }
        runs.runs.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                             static_cast<std::uint16_t>(length)});
    });
    label = {};
    // Building objects moves the source: nothing of it is used from here on.
    std::vector<std::uint16_t> made;
    // Built smallest first: each new object goes to the front, so the largest ends up there.
    for (std::size_t r = pieces.size(); r-- > 0;) {
        pieces[r].first_run.push_back(pieces[r].runs.size());
        made.push_back(image_LCh__build_object_from_colour_runs(image, pieces[r], illuminant,
                                                                observer, render_mode));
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
            disjoint_sets sets(raster.index.size());
            grow_regions(raster, tolerance, sets);
            std::uint32_t count = 0;
            std::vector<std::uint32_t> label = sets.take_numbers(
                [&](std::size_t i) { return raster.index[i] == no_pixel; }, count);
            label = merge_small_regions(raster, std::move(label), count, min_pixels, count);
            progress__step();
            raster.index = {};
            regions = install_regions(image, image_LCh__get_object(image, id), raster,
                                      std::move(label), count, illuminant, observer, render_mode);
        }
        if (regions.empty())
            continue;
        image_LCh__hide_object(image, id);
        made.insert(made.end(), regions.begin(), regions.end());
    }
    return made;
}
