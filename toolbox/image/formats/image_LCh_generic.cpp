#include "toolbox/image/formats/image_LCh_generic.h"

#include "toolbox/colour/colour.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/formats/image_type.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>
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

// The runs of equal colour in the rows of a generic image, handed over as colour runs in the
// order in which building an object sorts its pixel list (hue, chroma, lightness, then row and
// column), so that the object is built without sorting millions of entries. Each distinct device
// colour is taken to CIE LCh once. Colours whose LCh values are equal as the list keeps them form
// one group; groups are ordered by the list's own sort, and the runs of a group keep row order.
class generic_runs {
public:
    generic_runs(const image_generic& generic, const image_convert_options& options,
                 const image_LCh_generic_source* source)
        : generic_(generic), options_(options), source_(source), row_(generic.width) {}

    void count_row(std::uint32_t y) {
        for_each_run(y, [&](std::uint32_t, std::uint32_t, std::uint32_t colour) {
            ++group_runs_[colours_[colour].group];
            ++total_;
        });
    }

    // The colours in the list's sort order and room for the runs counted.
    void order_colours(LCh_colour_runs& out) {
        LCh_pixel_list keys = LCh_pixel_list__create(static_cast<std::uint32_t>(groups_.size()));
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            LCh_pixel key = groups_[g];
            key.x = static_cast<std::uint16_t>(g & 0xFFFF);
            key.y = static_cast<std::uint16_t>(g >> 16);
            keys.entries.push_back(key);
        }
        LCh_pixel_list__sort(keys);
        group_next_.assign(groups_.size(), 0);
        out.colours.reserve(groups_.size());
        out.first_run.reserve(groups_.size() + 1);
        std::size_t next = 0;
        for (const LCh_pixel& key : keys.entries) {
            const std::size_t g = std::size_t{key.x} | std::size_t{key.y} << 16;
            out.colours.push_back(groups_[g]);
            out.first_run.push_back(next);
            group_next_[g] = next;
            next += group_runs_[g];
        }
        out.first_run.push_back(next);
        out.runs.resize(total_);
    }

    // Puts each run of the row straight at its place among the runs of its colour.
    void place_row(std::uint32_t y, LCh_colour_runs& out) {
        for_each_run(y, [&](std::uint32_t x, std::uint32_t length, std::uint32_t colour) {
            out.runs[group_next_[colours_[colour].group]++] = {static_cast<std::uint16_t>(x),
                                                               static_cast<std::uint16_t>(y),
                                                               static_cast<std::uint16_t>(length)};
        });
    }

private:
    struct device_colour {
        std::uint32_t group;
    };
    // Recently seen device colours by a hash of their value, ahead of the full index.
    struct cached_colour {
        std::uint32_t packed = no_colour;
        std::uint32_t index = 0;
    };
    static constexpr std::uint32_t no_colour = 0xFFFFFFFF;
    static constexpr std::size_t cache_size = std::size_t{1} << 16;

    template <typename Visit> void for_each_run(std::uint32_t y, Visit visit) {
        packed_row(generic_, y, row_);
        const std::uint8_t* included =
            source_ && !source_->included.empty()
                ? source_->included.data() + std::size_t{y} * generic_.width
                : nullptr;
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
            visit(x, end - x, colour_of(packed));
            x = end;
        }
    }

    std::uint32_t colour_of(std::uint32_t packed) {
        cached_colour& cached = cache_[(packed * 0x9E3779B1u) >> 16];
        if (cached.packed == packed)
            return cached.index;
        cached.packed = packed;
        const auto found = colour_index_.find(packed);
        if (found != colour_index_.end())
            return cached.index = found->second;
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
        // The values as the list keeps them decide the group.
        const LCh_pixel kept =
            LCh_pixel__kept(LCh[0], LCh[1], LCh[2], display[0], display[1], display[2]);
        const std::array<std::uint32_t, 3> key{std::bit_cast<std::uint32_t>(kept.L),
                                               std::bit_cast<std::uint32_t>(kept.C),
                                               std::bit_cast<std::uint32_t>(kept.h)};
        auto group = group_index_.find(key);
        if (group == group_index_.end()) {
            group = group_index_.emplace(key, static_cast<std::uint32_t>(groups_.size())).first;
            groups_.push_back(kept);
            group_runs_.push_back(0);
        }
        const auto index = static_cast<std::uint32_t>(colours_.size());
        colours_.push_back({group->second});
        colour_index_.emplace(packed, index);
        return cached.index = index;
    }

    struct key_hash {
        std::size_t operator()(const std::array<std::uint32_t, 3>& k) const {
            return (std::size_t{k[0]} * 0x9E3779B1u) ^ (std::size_t{k[1]} << 7) ^
                   (std::size_t{k[2]} * 0x85EBCA77u);
        }
    };

    const image_generic& generic_;
    const image_convert_options& options_;
    const image_LCh_generic_source* source_;
    std::vector<std::uint32_t> row_;
    std::unordered_map<std::uint32_t, std::uint32_t> colour_index_;
    std::vector<device_colour> colours_;
    std::unordered_map<std::array<std::uint32_t, 3>, std::uint32_t, key_hash> group_index_;
    std::vector<LCh_pixel> groups_;
    std::vector<std::size_t> group_runs_;
    std::vector<std::size_t> group_next_;
    std::vector<cached_colour> cache_ = std::vector<cached_colour>(cache_size);
    std::size_t total_ = 0;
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
