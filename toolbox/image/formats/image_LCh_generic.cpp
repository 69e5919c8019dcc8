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
#include <unordered_map>

namespace {

// A progress range that ends with its scope, also when an error unwinds through it.
class progress_range {
public:
    progress_range(const char* title, std::uint32_t steps) { progress__start_titled(title, steps); }
    ~progress_range() { progress__finish(); }
    progress_range(const progress_range&) = delete;
    progress_range& operator=(const progress_range&) = delete;
    void step() { progress__step(); }
};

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
    if (!image_generic__create(generic, image.image_width, image.image_height, background)) {
        warning__report("image_LCh__to_image_generic", "LCh image has no pixels");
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
    if (generic.pixels.empty() || !image_generic__is_consistent(generic)) {
        warning__report("image_LCh__build_from_image_generic", "Generic image holds no pixels");
        return std::nullopt;
    }
    if (!image_generic__size_is_acceptable(generic.width, generic.height)) {
        warning__report("image_LCh__build_from_image_generic",
                        "Generic image too large for an LCh image");
        return std::nullopt;
    }
    progress_range progress("Converting Generic Image to LCh Image...", 2);
    LCh_pixel_list list = LCh_pixel_list__create(generic.width * generic.height);
    {
        progress_range building("Building Colour Map", generic.height);
        // Each distinct device colour is taken to CIE LCh once; a row's runs of one colour are
        // added as one list entry, which builds the same object as pixel by pixel would.
        std::unordered_map<std::uint32_t, colour_coordinates> LCh_of;
        std::vector<std::uint32_t> row(generic.width);
        for (std::uint32_t y = 0; y < generic.height; ++y) {
            packed_row(generic, y, row);
            std::uint32_t x = 0;
            while (x < generic.width) {
                const std::uint32_t packed = row[x];
                std::uint32_t end = x + 1;
                while (end < generic.width && row[end] == packed)
                    ++end;
                const std::uint16_t R = packed >> 16, G = (packed >> 8) & 0xFF, B = packed & 0xFF;
                auto found = LCh_of.find(packed);
                if (found == LCh_of.end()) {
                    const colour device = colour__build(colour_RGB_device, options.illuminant,
                                                        options.observer, R, G, B);
                    const colour LCh = translate__colour_specification(
                        device, colour_CIE_LCh, options.illuminant, options.observer, 0, 5);
                    found = LCh_of.emplace(packed, LCh.coordinates).first;
                }
                image_LCh__add_LCh_colour_to_colour_map(
                    list, found->second, {R, G, B}, static_cast<std::uint16_t>(x),
                    static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(end - x));
                x = end;
            }
            progress__step();
        }
    }
    progress.step();
    LCh_image image = image_LCh__new();
    {
        progress_range installing("Installing Colour Map as Object...", 1);
        image_LCh__build_object(image, list, std::nullopt, options.illuminant, options.observer,
                                options.render_mode, false, true);
    }
    progress.step();
    return image;
}
