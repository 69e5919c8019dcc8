// Reducing a 24-bit generic image to at most 255 colours: the exact palette when the image has
// that few colours, otherwise Heckbert's median cut over a histogram of at most 32767 colours
// (the precision halved until the colours fit), boxes split across their widest weighted
// channel (77, 150, 29: the luma weights of ITU-R BT.601 in 256ths).

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/formats/image_generic.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Turns a 24-bit image into an 8-bit indexed one with at most 255 map entries. The entry point
// first tries an exact sorted palette and falls back to median cut only when the image has more
// colours than that. Median cut copies the pixels into 16-bit triples so the histogram can lower
// their precision in place. It then splits boxes of histogram items until there are 255 boxes or
// none can split, and averages each box into a map colour. Each pixel then gets its nearest map
// colour, with a hash caching the answer per distinct colour, and the map is scaled back to
// 0..255.
constexpr std::size_t map_colours = 255;
constexpr std::size_t hash_buckets = 6553;
// The histogram's 32768th distinct colour triggers a halving of every pixel's precision.
constexpr std::size_t histogram_limit = 32767;

// Packs the colour as 0xRRGGBB, so packed values sort by red, then green, then blue.
std::uint32_t packed(const std::uint8_t* rgb) {
    return std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
}

// ---- Exact palette ----------------------------------------------------------------------------

// The sorted distinct colours of the image, or none when there are more than 255.
bool quick_check(const image_generic& image, std::vector<std::uint8_t>& indices,
                 image_generic_map& red, image_generic_map& green, image_generic_map& blue) {
    // Whole pixels only: a trailing partial triple is ignored.
    const std::size_t count = image.pixels.size() / 3;
    const std::uint8_t* p = image.pixels.data();
    std::vector<std::uint32_t> colours;
    colours.reserve(map_colours);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = packed(p + 3 * i);
        // The list stays sorted because each new colour is inserted at its lower_bound, and
        // colours already present are skipped.
        const auto at = std::lower_bound(colours.begin(), colours.end(), c);
        if (at != colours.end() && *at == c)
            continue;
        // A 256th distinct colour gives false before the indices or maps are touched, so median
        // cut starts from the same empty state.
        if (colours.size() == map_colours)
            return false;
        colours.insert(at, c);
    }
    // Each index is its colour's position in the sorted list. Example: pixels (10,0,0), (0,5,0),
    // (10,0,0) give colours {0x000500, 0x0A0000}, indices 1, 0, 1, green[0] = 5 and red[1] = 10.
    indices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = packed(p + 3 * i);
        const auto at = std::lower_bound(colours.begin(), colours.end(), c);
        if (at == colours.end() || *at != c)
            error__report("quick_check", "Impossible situation!");
        indices[i] = static_cast<std::uint8_t>(at - colours.begin());
    }
    // Entries past the last distinct colour stay zero.
    red.fill(0);
    green.fill(0);
    blue.fill(0);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        red[i] = static_cast<std::uint8_t>(colours[i] >> 16);
        green[i] = static_cast<std::uint8_t>(colours[i] >> 8);
        blue[i] = static_cast<std::uint8_t>(colours[i]);
    }
    return true;
}

// ---- Median cut -------------------------------------------------------------------------------

struct rgb16 {
    std::uint16_t r = 0, g = 0, b = 0;
    bool operator==(const rgb16&) const = default;
};

// A chained hash of colours, each with a value (a pixel count or a map index); new colours go to
// the front of their bucket's chain.
class colour_hash {
public:
    // A head of -1 marks an empty chain.
    colour_hash() : heads_(hash_buckets, -1) {}

    // With components of at most 255, as here, h stays below about 23 million, far from int32
    // overflow.
    static std::size_t bucket(const rgb16& c) {
        const std::int32_t h =
            33023 * std::int32_t{c.r} + 30013 * std::int32_t{c.g} + 27011 * std::int32_t{c.b};
        return static_cast<std::size_t>(h & 0x7FFFFFFF) % hash_buckets;
    }

    // The pointer goes into entries_, so the next add may invalidate it through reallocation. Both
    // callers use it before adding.
    std::uint32_t* find(const rgb16& c) {
        for (std::int32_t i = heads_[bucket(c)]; i >= 0; i = entries_[i].next)
            if (entries_[i].colour == c)
                return &entries_[i].value;
        return nullptr;
    }

    void add(const rgb16& c, std::uint32_t value) {
        const std::size_t b = bucket(c);
        // The new entry links to the old head, which makes it first in its chain.
        entries_.push_back({c, value, heads_[b]});
        heads_[b] = static_cast<std::int32_t>(entries_.size() - 1);
    }

    std::size_t size() const { return entries_.size(); }

    // Every entry, bucket by bucket from bucket 0, the most recently added first in a bucket.
    template <typename Visit> void walk(Visit visit) const {
        for (std::int32_t head : heads_)
            for (std::int32_t i = head; i >= 0; i = entries_[i].next)
                visit(entries_[i].colour, entries_[i].value);
    }

private:
    struct entry {
        rgb16 colour;
        std::uint32_t value;
        std::int32_t next;
    };
    // Per bucket, the index into entries_ of the newest entry, or -1.
    std::vector<std::int32_t> heads_;
    std::vector<entry> entries_;
};

// A distinct colour and how many pixels have it.
struct histogram_item {
    rgb16 colour;
    std::uint32_t count = 0;
};

// A box is a contiguous run of items. Splitting sorts only inside that run, so runs never overlap.
struct box {
    std::size_t first = 0; // into the item list
    std::size_t colours = 0;
    std::uint64_t sum = 0; // pixels
};

// Counts the colours, halving the precision (and rescaling every pixel) whenever a colour beyond
// the histogram's limit arrives. `limit` is the largest component value afterwards.
std::vector<histogram_item> histogram(std::vector<rgb16>& pixels, std::uint32_t& limit) {
    // Each pass starts with a fresh hash. A pass that overflows discards its counts and recounts
    // the rescaled pixels.
    for (;;) {
        colour_hash hash;
        bool overflow = false;
        for (const rgb16& p : pixels) {
            if (std::uint32_t* count = hash.find(p)) {
                ++*count;
                continue;
            }
            // Overflow happens only when a colour not yet counted would be the 32768th.
            if (hash.size() == histogram_limit) {
                overflow = true;
                break;
            }
            hash.add(p, 1);
        }
        if (!overflow) {
            std::vector<histogram_item> items;
            items.reserve(hash.size());
            hash.walk([&](const rgb16& c, std::uint32_t count) { items.push_back({c, count}); });
            return items;
        }
        // Example: with limit 255, halved is 127, so 200 becomes 200·127/255 = 99 and limit
        // becomes 127. Precision keeps halving until the distinct colours fit; at limit 15 there
        // are at most 16³ = 4096.
        const std::uint32_t halved = limit / 2;
        for (rgb16& p : pixels) {
            p.r = static_cast<std::uint16_t>(p.r * halved / limit);
            p.g = static_cast<std::uint16_t>(p.g * halved / limit);
            p.b = static_cast<std::uint16_t>(p.b * halved / limit);
        }
        limit = halved;
    }
}

void split_boxes(std::vector<histogram_item>& items, std::vector<box>& boxes) {
    while (boxes.size() < map_colours) {
        // Boxes stay sorted by pixel sum, largest first, so this picks the most populous box that
        // still has two or more colours.
        const auto splittable =
            std::find_if(boxes.begin(), boxes.end(), [](const box& b) { return b.colours >= 2; });
        if (splittable == boxes.end())
            return;
        box& b = *splittable;
        const auto begin = items.begin() + static_cast<std::ptrdiff_t>(b.first);
        const auto end = begin + static_cast<std::ptrdiff_t>(b.colours);
        rgb16 low{0xFFFF, 0xFFFF, 0xFFFF}, high{0, 0, 0};
        for (auto it = begin; it != end; ++it) {
            low.r = std::min(low.r, it->colour.r);
            low.g = std::min(low.g, it->colour.g);
            low.b = std::min(low.b, it->colour.b);
            high.r = std::max(high.r, it->colour.r);
            high.g = std::max(high.g, it->colour.g);
            high.b = std::max(high.b, it->colour.b);
        }
        // The weights scale each channel's range. Ties favour red, then green.
        const std::uint32_t weighted_r = 77u * (high.r - low.r);
        const std::uint32_t weighted_g = 150u * (high.g - low.g);
        const std::uint32_t weighted_b = 29u * (high.b - low.b);
        // stable_sort keeps the hash-walk order among equal channel values, so the split is
        // repeatable.
        if (weighted_r >= weighted_g && weighted_r >= weighted_b)
            std::stable_sort(begin, end, [](const histogram_item& x, const histogram_item& y) {
                return x.colour.r < y.colour.r;
            });
        else if (weighted_g >= weighted_b)
            std::stable_sort(begin, end, [](const histogram_item& x, const histogram_item& y) {
                return x.colour.g < y.colour.g;
            });
        else
            std::stable_sort(begin, end, [](const histogram_item& x, const histogram_item& y) {
                return x.colour.b < y.colour.b;
            });
        // The median: the first items up to half of the box's pixels, leaving at least one.
        std::uint64_t lower = begin->count;
        std::size_t i = 1;
        // The lower part takes items until it reaches half the pixels, keeping at least one item
        // for each side. Example: counts 1, 1, 10, 2 (sum 14, half 7) give lower = 12 with i = 3,
        // and the rest holds one item with 2 pixels.
        while (i < b.colours - 1 && lower < b.sum / 2) {
            lower += items[b.first + i].count;
            ++i;
        }
        // The rest is built and b updated before push_back, because push_back may reallocate and
        // leave b dangling.
        const box rest{b.first + i, b.colours - i, b.sum - lower};
        b.colours = i;
        b.sum = lower;
        boxes.push_back(rest);
        // Re-sorting restores the largest-first order that the find_if above relies on.
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const box& x, const box& y) { return x.sum > y.sum; });
    }
}

void median_cut(const image_generic& image, std::vector<std::uint8_t>& indices,
                image_generic_map& red, image_generic_map& green, image_generic_map& blue) {
    const std::size_t count = image.pixels.size() / 3;
    std::vector<rgb16> pixels(count);
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = {image.pixels[3 * i], image.pixels[3 * i + 1], image.pixels[3 * i + 2]};
    std::uint32_t limit = 255;
    std::vector<histogram_item> items = histogram(pixels, limit);

    // The first box holds every item, with width·height pixels, which equals count for a
    // consistent image.
    std::vector<box> boxes{{0, items.size(), std::uint64_t{image.width} * image.height}};
    split_boxes(items, boxes);

    // Entries beyond boxes.size() stay zero.
    std::array<rgb16, map_colours> map{};
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        std::uint64_t r = 0, g = 0, b = 0, total = 0;
        // Each entry is the count-weighted average of its box. total is at least 1 because every
        // box holds at least one item with a count of 1 or more.
        for (std::size_t i = boxes[k].first; i < boxes[k].first + boxes[k].colours; ++i) {
            r += std::uint64_t{items[i].colour.r} * items[i].count;
            g += std::uint64_t{items[i].colour.g} * items[i].count;
            b += std::uint64_t{items[i].colour.b} * items[i].count;
            total += items[i].count;
        }
        map[k] = {static_cast<std::uint16_t>(std::min<std::uint64_t>(r / total, limit)),
                  static_cast<std::uint16_t>(std::min<std::uint64_t>(g / total, limit)),
                  static_cast<std::uint16_t>(std::min<std::uint64_t>(b / total, limit))};
    }

    progress__start_titled("Mapping 24 -> 8 bits...", image.height);
    indices.resize(count);
    colour_hash nearest;
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t i = y * image.width; i < (y + 1) * image.width; ++i) {
            const rgb16& p = pixels[i];
            // The cache means each distinct colour is searched only once.
            if (const std::uint32_t* found = nearest.find(p)) {
                indices[i] = static_cast<std::uint8_t>(*found);
                continue;
            }
            // The start exceeds any possible distance (3·255² = 195075). Strict < keeps the lowest
            // index on ties.
            std::int64_t best = 2000000000;
            std::uint32_t chosen = 0;
            for (std::uint32_t k = 0; k < map_colours; ++k) {
                const std::int64_t dr = std::int64_t{p.r} - map[k].r;
                const std::int64_t dg = std::int64_t{p.g} - map[k].g;
                const std::int64_t db = std::int64_t{p.b} - map[k].b;
                const std::int64_t d = dr * dr + dg * dg + db * db;
                if (d < best) {
                    best = d;
                    chosen = k;
                }
            }
            nearest.add(p, chosen);
            indices[i] = static_cast<std::uint8_t>(chosen);
        }
        progress__step();
    }
    progress__finish();

    red.fill(0);
    green.fill(0);
    blue.fill(0);
    for (std::size_t k = 0; k < map_colours; ++k) {
        // Undoes the histogram's rescaling. Example: limit 127 and value 99 give 99·255/127 = 198.
        red[k] = static_cast<std::uint8_t>(map[k].r * 255u / limit);
        green[k] = static_cast<std::uint8_t>(map[k].g * 255u / limit);
        blue[k] = static_cast<std::uint8_t>(map[k].b * 255u / limit);
    }
}

} // namespace

// An empty image gives false without a warning. When quick_check fails, median_cut fills the same
// untouched indices and maps. Only a full-colour style becomes colour-reduced; other styles are
// kept.
bool image_generic__reduce_to_8_bit(image_generic& image) {
    if (image.pixels.empty())
        return false;
    if (image.depth_kind != image_generic_24_bit || !image_generic__is_consistent(image)) {
        warning__report("image_generic__reduce_to_8_bit", "Image is not a 24 bit image");
        return false;
    }
    std::vector<std::uint8_t> indices;
    image_generic_map red{}, green{}, blue{};
    if (!quick_check(image, indices, red, green, blue))
        median_cut(image, indices, red, green, blue);
    image.pixels = std::move(indices);
    image.red_map = red;
    image.green_map = green;
    image.blue_map = blue;
    image.depth_kind = image_generic_8_bit;
    if (image.colour_style == image_generic_full_colour)
        image.colour_style = image_generic_colour_reduced;
    return true;
}
