#include "toolbox/image/formats/image_LCh_generic.h"

#include "toolbox/colour/colour.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/memory.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/formats/image_type.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <utility>
#include <vector>

namespace {

// A progress range that ends with its scope, also when an error unwinds through it.
// Paints one drawn run into the generic image, clipped to it.
void paint_run(void* context, std::uint32_t x, std::uint32_t y, std::uint32_t length,
               std::uint16_t R, std::uint16_t G, std::uint16_t B) {
    image_generic& generic = *static_cast<image_generic*>(context);
    if (y >= generic.height || x >= generic.width)
        return;
    const std::uint32_t end = x + std::min(length, generic.width - x);
    std::uint8_t* p = generic.pixels.data() + (std::size_t{y} * generic.width + x) * 3;
    const std::uint8_t r = image_generic__byte(R), g = image_generic__byte(G),
                       b = image_generic__byte(B);
    for (std::uint32_t i = x; i < end; ++i, p += 3) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
}

// The colours of one row as R << 16 | G << 8 | B.
void packed_row(const image_generic& generic, std::uint32_t y, std::vector<std::uint32_t>& row) {
    const std::size_t first = std::size_t{y} * generic.width;
    if (generic.depth_kind == image_generic_8_bit) {
        for (std::uint32_t x = 0; x < generic.width; ++x) {
            const std::uint8_t p = generic.pixels[first + x];
            row[x] = std::uint32_t{generic.red_map[p]} << 16 |
                     std::uint32_t{generic.green_map[p]} << 8 | generic.blue_map[p];
        }
        return;
    }
    const std::uint8_t* p = generic.pixels.data() + 3 * first;
    for (std::uint32_t x = 0; x < generic.width; ++x, p += 3)
        row[x] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

constexpr std::uint32_t no_number = 0xFFFFFFFF;

// A vector of `count` fresh values, its pages advised to be huge where it is large.
template <typename T> std::vector<T> fresh_vector(std::size_t count, const T& value) {
    std::vector<T> made;
    memory__reserve_huge_pages(made, count);
    made.resize(count, value);
    return made;
}

// Device colours (R << 16 | G << 8 | B) to numbers, in one flat array of a power-of-two number
// of slots (open addressing, linear probing) doubled whenever half full: no allocation per
// colour. A colour's home slot is the top bits of its product with an odd number modulo 2^24
// (about 2^24 over the golden ratio), a bijection of the 24-bit colours: in 2^24 slots every
// colour has a home of its own, so the table never needs more.
class device_colour_table {
public:
    // The number of `colour`, or no_number. Colours met lately answer from a small cache that
    // stays close to the processor where the table may not.
    std::uint32_t find(std::uint32_t colour) {
        slot& recent = recent_[(colour * 0x9E3779B1u) >> 20];
        if (recent.colour != colour || recent.number == no_number) {
            const std::uint32_t number = in_table(colour);
            if (number == no_number)
                return no_number;
            recent = {colour, number};
        }
        return recent.number;
    }

    // Gives `colour`, not in the table, the number.
    void add(std::uint32_t colour, std::uint32_t number) {
        if (2 * (count_ + 1) > slots_.size() && bits_ < 24)
            grow();
        place({colour, number});
        ++count_;
    }

    // Brings the slot where `colour` is looked for first closer to the processor.
    void prefetch(std::uint32_t colour) const { __builtin_prefetch(&slots_[home(colour)]); }

    // Each number n becomes renumbered[n].
    void renumber(const std::vector<std::uint32_t>& renumbered) {
        std::ranges::fill(recent_, slot{0, no_number});
        for (slot& s : slots_)
            if (s.number != no_number)
                s.number = renumbered[s.number];
    }

private:
    struct slot {
        std::uint32_t colour;
        std::uint32_t number;
    };

    std::uint32_t in_table(std::uint32_t colour) const {
        for (std::size_t i = home(colour);; i = (i + 1) & (slots_.size() - 1)) {
            const slot& s = slots_[i];
            if (s.number == no_number || s.colour == colour)
                return s.number;
        }
    }

    std::size_t home(std::uint32_t colour) const {
        return ((colour * 0x9E3779u) & 0xFFFFFFu) >> (24 - bits_);
    }

    void place(const slot& added) {
        std::size_t i = home(added.colour);
        while (slots_[i].number != no_number)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i] = added;
    }

    void grow() {
        ++bits_;
        const std::vector<slot> old =
            std::exchange(slots_, fresh_vector(std::size_t{1} << bits_, slot{0, no_number}));
        for (const slot& s : old)
            if (s.number != no_number)
                place(s);
    }

    std::vector<slot> recent_ = std::vector<slot>(4096, slot{0, no_number});
    unsigned bits_ = 12;
    std::vector<slot> slots_ = std::vector<slot>(std::size_t{1} << 12, slot{0, no_number});
    std::size_t count_ = 0;
};

// The runs of equal colour in the rows of a generic image, handed over as colour runs in the
// order in which building an object sorts its pixel list (hue, chroma, lightness, then row and
// column), so that the object is built without sorting millions of entries. Each distinct device
// colour is taken to CIE LCh once. Colours whose LCh values are equal as the list keeps them form
// one group, with the display values of the colour met first; groups are ordered by the list's
// own sort, and the runs of a group keep row order.
class generic_runs {
public:
    generic_runs(const image_generic& generic, const image_convert_options& options,
                 const image_LCh_generic_source* source)
        : generic_(generic), options_(options), source_(source), row_(generic.width),
          row_runs_(generic.width), row_groups_(generic.width) {
        // Room for as many colours as there can be, taken up only as colours come: no copies
        // as the lists grow.
        const std::size_t most =
            std::min<std::size_t>(std::size_t{generic.width} * generic.height, 1 << 24);
        memory__reserve_huge_pages(kept_, most);
        memory__reserve_huge_pages(runs_, most);
    }

    void count_row(std::uint32_t y) {
        const std::span<const row_run> runs = gather_row(y);
        for (const row_run& run : runs)
            colours_.prefetch(run.colour);
        for (const row_run& run : runs) {
            std::uint32_t number = colours_.find(run.colour);
            if (number == no_number) {
                number = static_cast<std::uint32_t>(kept_.size());
                kept_.push_back(kept_of(run.colour, number));
                runs_.push_back(0);
                colours_.add(run.colour, number);
            }
            ++runs_[number];
        }
    }

    // The groups in the list's sort order and room for the runs counted. From here on the table
    // gives each colour its group.
    void order_colours(LCh_colour_runs& out) {
        // Sorted in place: the number of each colour, which it carries as its position, orders
        // equal values as they were met.
        LCh_pixel_list sorted = LCh_pixel_list__create(static_cast<std::uint32_t>(kept_.size()));
        sorted.entries = std::move(kept_);
        LCh_pixel_list__sort(sorted);
        std::vector<LCh_pixel>& colours = sorted.entries;
        std::vector<std::uint32_t> group_of(colours.size());
        std::vector<std::uint32_t> group_runs;
        std::size_t groups = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const LCh_pixel colour = colours[i];
            if (i == 0 || !same_values(colour, colours[groups - 1])) {
                colours[groups] = colour;
                colours[groups].x = colours[groups].y = 0;
                ++groups;
                group_runs.push_back(0);
            }
            const std::size_t number = std::size_t{colour.x} | std::size_t{colour.y} << 16;
            group_of[number] = static_cast<std::uint32_t>(groups - 1);
            group_runs.back() += runs_[number];
        }
        colours.resize(groups);
        runs_ = std::vector<std::uint32_t>();
        colours_.renumber(group_of);
        group_of = std::vector<std::uint32_t>();
        // From here on a group's count is where its next run goes.
        out.first_run.reserve(groups + 1);
        std::uint32_t next = 0;
        for (std::uint32_t& count : group_runs) {
            out.first_run.push_back(next);
            next += std::exchange(count, next);
        }
        out.first_run.push_back(next);
        next_run_ = std::move(group_runs);
        out.colours = std::move(colours);
        out.runs = fresh_vector(next, LCh_run{});
    }

    // Puts each run of the row straight at its place among the runs of its group.
    void place_row(std::uint32_t y, LCh_colour_runs& out) {
        const std::span<const row_run> runs = gather_row(y);
        for (const row_run& run : runs)
            colours_.prefetch(run.colour);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            row_groups_[i] = colours_.find(runs[i].colour);
            __builtin_prefetch(&next_run_[row_groups_[i]]);
        }
        for (std::size_t i = 0; i < runs.size(); ++i)
            out.runs[next_run_[row_groups_[i]]++] = {static_cast<std::uint16_t>(runs[i].x),
                                                     static_cast<std::uint16_t>(y),
                                                     static_cast<std::uint16_t>(runs[i].length)};
    }

private:
    struct row_run {
        std::uint32_t colour;
        std::uint16_t x, length;
    };

    static bool same_values(const LCh_pixel& a, const LCh_pixel& b) {
        return std::bit_cast<std::uint32_t>(a.L) == std::bit_cast<std::uint32_t>(b.L) &&
               std::bit_cast<std::uint32_t>(a.C) == std::bit_cast<std::uint32_t>(b.C) &&
               std::bit_cast<std::uint32_t>(a.h) == std::bit_cast<std::uint32_t>(b.h);
    }

    // The runs of the row's kept pixels, gathered before they are looked up so that the lookups
    // of a row do not wait for each other.
    std::span<const row_run> gather_row(std::uint32_t y) {
        packed_row(generic_, y, row_);
        const std::uint8_t* included =
            source_ && !source_->included.empty()
                ? source_->included.data() + std::size_t{y} * generic_.width
                : nullptr;
        std::size_t count = 0;
        std::uint32_t x = 0;
        while (x < generic_.width) {
            if (included && !included[x]) {
                ++x;
                continue;
            }
            const std::uint32_t packed = row_[x];
            std::uint32_t end = x + 1;
            while (end < generic_.width && row_[end] == packed && (!included || included[end]))
                ++end;
            row_runs_[count++] = {packed, static_cast<std::uint16_t>(x),
                                  static_cast<std::uint16_t>(end - x)};
            x = end;
        }
        return {row_runs_.data(), count};
    }

    // The values a pixel list keeps for a device colour, its number as its position.
    LCh_pixel kept_of(std::uint32_t packed, std::uint32_t number) const {
        const std::array<std::uint16_t, 3> RGB{static_cast<std::uint16_t>(packed >> 16),
                                               static_cast<std::uint16_t>((packed >> 8) & 0xFF),
                                               static_cast<std::uint16_t>(packed & 0xFF)};
        colour_coordinates LCh;
        if (source_ && source_->LCh_of) {
            LCh = source_->LCh_of(static_cast<std::uint8_t>(RGB[0]),
                                  static_cast<std::uint8_t>(RGB[1]),
                                  static_cast<std::uint8_t>(RGB[2]));
        } else {
            const colour device = colour__build(colour_RGB_device, options_.illuminant,
                                                options_.observer, RGB[0], RGB[1], RGB[2]);
            LCh = translate__colour_specification(device, colour_CIE_LCh, options_.illuminant,
                                                  options_.observer, 0, 5)
                      .coordinates;
        }
        std::array<std::uint16_t, 3> display = RGB;
        if (source_ && source_->display_of) {
            const std::array<std::uint8_t, 3> shown = source_->display_of(
                static_cast<std::uint8_t>(RGB[0]), static_cast<std::uint8_t>(RGB[1]),
                static_cast<std::uint8_t>(RGB[2]));
            display = {shown[0], shown[1], shown[2]};
        }
        LCh_pixel kept =
            LCh_pixel__kept(LCh[0], LCh[1], LCh[2], display[0], display[1], display[2]);
        kept.x = static_cast<std::uint16_t>(number & 0xFFFF);
        kept.y = static_cast<std::uint16_t>(number >> 16);
        return kept;
    }

    const image_generic& generic_;
    const image_convert_options& options_;
    const image_LCh_generic_source* source_;
    std::vector<std::uint32_t> row_;
    std::vector<row_run> row_runs_;
    std::vector<std::uint32_t> row_groups_;
    device_colour_table colours_;
    // By colour number: the values kept and the runs counted.
    std::vector<LCh_pixel> kept_;
    std::vector<std::uint32_t> runs_;
    // By group, once the colours are ordered: where the group's next run goes.
    std::vector<std::uint32_t> next_run_;
};

} // namespace

bool image_LCh__to_image_generic(LCh_image& image, image_generic& generic,
                                 const image_convert_options& options) {
    image_generic__dispose(generic);
    if (image.objects.empty()) {
        warning__report("image_LCh__to_image_generic", "LCh image has no objects");
        return false;
    }
    const image_generic_rgb background{image_generic__byte(options.background[0]),
                                       image_generic__byte(options.background[1]),
                                       image_generic__byte(options.background[2])};
    if (image.image_width == 0 || image.image_height == 0) {
        warning__report("image_LCh__to_image_generic", "LCh image has no pixels");
        return false;
    }
    if (!image_generic__create(generic, image.image_width, image.image_height, background)) {
        warning__report("image_LCh__to_image_generic",
                        "LCh image of " + std::to_string(image.image_width) + " x " +
                            std::to_string(image.image_height) + " pixels is larger than the " +
                            std::to_string(image_generic_max_pixels) + " pixels an image can hold");
        return false;
    }
    image_LCh_render_options render;
    render.illuminant = options.illuminant;
    render.observer = options.observer;
    render.chromatic_adaptation = options.chromatic_adaptation;
    render.marking = options.marking;
    render.render_mode = options.render_mode;
    render.recompute = false;
    image_LCh__draw(image, render, paint_run, &generic);
    generic.source_width = image.image_width;
    generic.source_height = image.image_height;
    generic.source_format = image_type_LCh;
    generic.depth_kind = image_generic_24_bit;
    generic.flag = 1;
    generic.file_name = image.image_name;
    generic.full_format_name = "Corvantix QUASPECT LCh";
    generic.short_format_name = "LCh";
    return true;
}

bool image_LCh__build_image_generic(std::string_view file_name, image_generic& generic,
                                    const image_convert_options& options) {
    image_generic__dispose(generic);
    if (!image_LCh__is_valid_file(file_name)) {
        warning__report("image_LCh__build_image_generic", "File is not a valid LCh image");
        return false;
    }
    progress_range progress("Converting from LCh...", 2);
    std::optional<LCh_image> image;
    {
        progress_range reading("Reading LCh Image...", 1);
        image = image_LCh__open(file_name, options.illuminant, options.observer, options.marking,
                                options.render_mode, options.skip_rgb_check);
    }
    progress.step();
    if (!image)
        return false;
    bool done = false;
    {
        progress_range converting("Converting LCh Image...", 1);
        done = image_LCh__to_image_generic(*image, generic, options);
    }
    image_LCh__close(*image);
    progress.step();
    return done;
}

std::optional<LCh_image> image_LCh__build_from_image_generic(const image_generic& generic,
                                                             const image_convert_options& options) {
    return image_LCh__build_from_image_generic(generic, options, image_LCh_generic_source{});
}

std::optional<LCh_image>
image_LCh__build_from_image_generic(const image_generic& generic,
                                    const image_convert_options& options,
                                    const image_LCh_generic_source& source) {
    if (generic.pixels.empty() || !image_generic__is_consistent(generic)) {
        warning__report("image_LCh__build_from_image_generic", "Generic image holds no pixels");
        return std::nullopt;
    }
    if (!image_generic__size_is_acceptable(generic.width, generic.height)) {
        warning__report("image_LCh__build_from_image_generic",
                        "Generic image too large for an LCh image");
        return std::nullopt;
    }
    if (!source.included.empty() &&
        (source.included.size() != std::size_t{generic.width} * generic.height ||
         std::ranges::all_of(source.included, [](std::uint8_t kept) { return kept == 0; }))) {
        warning__report("image_LCh__build_from_image_generic",
                        "Pixel selection keeps no pixel of the generic image");
        return std::nullopt;
    }
    progress_range progress("Converting Generic Image to LCh Image...", 2);
    LCh_colour_runs runs_by_colour;
    {
        progress_range building("Building Colour Map", 2 * generic.height);
        generic_runs runs(generic, options, &source);
        for (std::uint32_t y = 0; y < generic.height; ++y) {
            runs.count_row(y);
            progress__step();
        }
        runs.order_colours(runs_by_colour);
        for (std::uint32_t y = 0; y < generic.height; ++y) {
            runs.place_row(y, runs_by_colour);
            progress__step();
        }
    }
    progress.step();
    LCh_image image = image_LCh__new();
    {
        progress_range installing("Installing Colour Map as Object...", 1);
        image_LCh__build_object_from_colour_runs(image, runs_by_colour, options.illuminant,
                                                 options.observer, options.render_mode);
    }
    progress.step();
    return image;
}
