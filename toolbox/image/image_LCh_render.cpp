#include "toolbox/image/image_LCh_render.h"

#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/gloss_compensation.h"
#include "toolbox/colour/to_device_tupple.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/image_LCh_rgb_cache.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace {

// A progress range finished also when an error abandons the work; unlike progress_range, a
// nested one keeps the enclosing title.
class render_progress_range {
public:
    render_progress_range(const char* title, std::uint32_t steps) { progress__start(title, steps); }
    ~render_progress_range() { progress__finish(); }
    render_progress_range(const render_progress_range&) = delete;
    render_progress_range& operator=(const render_progress_range&) = delete;
};

// The device arguments of the colour translations: the marking flag and the gamut-mode code.
std::int32_t device_argument_1(const image_LCh_render_options& options) {
    return options.marking ? 1 : 0;
}
std::int32_t device_argument_2(const image_LCh_render_options& options) {
    return static_cast<std::int32_t>(options.render_mode);
}

bool marks_in_black(const image_LCh_render_options& options) {
    return options.marking && options.render_mode == 2;
}

// Brings base_LCh to the requested pair, then derives the reference LCh from the base colour's
// own data (gloss-compensated when asked), not from the stored coordinates.
colour_coordinates reference_LCh(LCh_object& object, const image_LCh_render_options& options) {
    const std::int32_t a1 = device_argument_1(options);
    const std::int32_t a2 = device_argument_2(options);
    if (object.base_LCh.illuminant != options.illuminant ||
        object.base_LCh.observer != options.observer)
        object.base_LCh = translate__colour_specification(
            object.base_colour, colour_CIE_LCh, options.illuminant, options.observer, a1, a2);
    const std::uint32_t illuminant = object.base_LCh.illuminant;
    const std::uint32_t observer = object.base_LCh.observer;
    const colour shown =
        colour__compensate_gloss(object.base_colour, options.gloss, illuminant, observer, a1, a2);
    const colour LCh =
        translate__colour_specification(shown, colour_CIE_LCh, illuminant, observer, a1, a2);
    return colour__get_CIE_LCh_coordinate(LCh, options.illuminant, options.observer, a1, a2);
}

// The absolute colour of every lightness entry in map order, as XYZ under the white.
std::vector<__XYZ_coordinate> entry_XYZs(const LCh_object& object, const colour_coordinates& LCh0,
                                         const colour_coordinates& white) {
    const LCh_colour_map& map = object.map;
    std::vector<__XYZ_coordinate> XYZs;
    XYZs.reserve(map.lightnesses.size());
    for (const LCh_hue_entry& hue : map.hues) {
        progress__step();
        const float h = colour__normalise_hue_angle(hue.offset + LCh0[2]);
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            const float C = chroma.offset + LCh0[1];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                const colour_coordinates XYZ =
                    translate__LCh_to_XYZ({entry.offset + LCh0[0], C, h}, white);
                XYZs.push_back({XYZ[0], XYZ[1], XYZ[2]});
            }
        }
    }
    return XYZs;
}

// The lightness entries in map order. The flat map keeps them contiguous per chroma entry and
// the chroma entries per hue entry, so map order is the order of the hue walk.
template <typename Visit> void for_each_entry_in_map_order(LCh_colour_map& map, Visit visit) {
    for (const LCh_hue_entry& hue : map.hues)
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l)
                visit(map.lightnesses[chroma.first_lightness + l]);
        }
}

// Step 8 of a conversion: the share in gamut and the conditions the values now hold for.
void record_conversion(LCh_object& object, std::uint64_t in_gamut_pixels,
                       const image_LCh_render_options& options) {
    const float pixels = static_cast<float>(object.statistics.pixel_count);
    object.percent_in_gamut = tolerance__greater(pixels, 0.0f)
                                  ? static_cast<float>(in_gamut_pixels) / pixels * 100.0f
                                  : 0.0f;
    object.rgb_stale = false;
    object.calibration_stamp = static_cast<std::uint32_t>(
        framework__time_of_last_calibration(options.illuminant, options.observer));
    object.second_stamp = image_LCh__second_stamp();
    object.render_mode = options.render_mode;
}

std::string size_text(const LCh_image& image) {
    return std::to_string(image.image_width) + " x " + std::to_string(image.image_height) +
           " pixels";
}

void convert_if_stale(LCh_object& object, const image_LCh_render_options& options) {
    if (image_LCh__rgb_is_stale(object, options.illuminant, options.observer, options.render_mode))
        image_LCh__convert_object_RGB(object, options);
}

// The first eight bytes of a painted pixel: R, G, B and A as 16-bit values. A record goes on
// with record_tail: the in-gamut byte 1 and a zero padding byte.
std::uint64_t pixel_word(std::uint16_t R, std::uint16_t G, std::uint16_t B, std::uint16_t A) {
    const std::uint16_t values[4] = {R, G, B, A};
    std::uint64_t word = 0;
    std::memcpy(&word, values, sizeof word);
    return word;
}
constexpr std::uint16_t record_tail = 1; // in-gamut byte 1, padding byte 0

void store_word(std::byte* out, std::uint64_t word) {
    std::memcpy(out, &word, sizeof word);
}

// Writes `count` pixels of `Size` bytes (8: R G B A; 10: a record) with 64-bit stores. A run of
// 10-byte records repeats every 40 bytes, that is every five words, and always ends with bytes
// 2 to 9 of a record, so one overlapping store completes any length.
template <std::size_t Size>
void fill_pixels(std::byte* out, std::uint64_t pixel, std::size_t count) {
    static_assert(Size == 8 || Size == image_LCh_RGBA_record_size);
    if constexpr (Size == 8) {
        for (std::size_t i = 0; i < count; ++i)
            store_word(out + i * 8, pixel);
    } else {
        const std::uint64_t tail = record_tail;
        const std::uint64_t w0 = pixel;
        const std::uint64_t w1 = tail | (pixel << 16);
        const std::uint64_t w2 = (pixel >> 48) | (tail << 16) | (pixel << 32);
        const std::uint64_t w3 = (pixel >> 32) | (tail << 32) | (pixel << 48);
        const std::uint64_t w4 = (pixel >> 16) | (tail << 48);
        const std::size_t bytes = count * Size;
        std::size_t at = 0;
        for (; at + 40 <= bytes; at += 40) {
            store_word(out + at, w0);
            store_word(out + at + 8, w1);
            store_word(out + at + 16, w2);
            store_word(out + at + 24, w3);
            store_word(out + at + 32, w4);
        }
        // Fewer than four records are left: their whole words, then the last eight bytes.
        if (at + 8 <= bytes)
            store_word(out + at, w0);
        if (at + 16 <= bytes)
            store_word(out + at + 8, w1);
        if (at + 24 <= bytes)
            store_word(out + at + 16, w2);
        if (at + 32 <= bytes)
            store_word(out + at + 24, w3);
        if (bytes >= 8)
            store_word(out + bytes - 8, w4);
    }
}

// One run cut to the image, with the display values of its colour.
struct row_run {
    std::uint64_t pixel = 0; // pixel_word of the colour
    std::uint32_t x = 0;
    std::uint32_t length = 0;
};

// Calls visit(object, row, first column, length, entry) for every run of every displayed object
// in painting order (list order, then map order), cut to the image so that a damaged position
// cannot write outside.
template <typename Visit> void for_each_painted_run(const LCh_image& image, Visit visit) {
    const std::uint64_t width = image.image_width;
    const std::uint64_t height = image.image_height;
    for (const LCh_object& object : image.objects) {
        if (!object.displayed)
            continue;
        // The image's top-left corner lies at the origin, in the frame of the positions.
        const std::int64_t origin_x = std::int64_t{object.x} - std::int64_t{image.origin_x};
        const std::int64_t origin_y = std::int64_t{object.y} - std::int64_t{image.origin_y};
        const LCh_colour_map& map = object.map;
        const LCh_run* runs = map.runs.data();
        for (const LCh_lightness_entry& entry : map.lightnesses) {
            const std::size_t end = std::min<std::size_t>(
                map.runs.size(), std::size_t{entry.first_run} + entry.run_count);
            for (std::size_t r = entry.first_run; r < end; ++r) {
                const LCh_run& run = runs[r];
                const std::int64_t signed_row = origin_y + run.y;
                const std::int64_t signed_first = origin_x + run.x;
                if (run.length == 0 || signed_row < 0 || signed_first < 0)
                    continue;
                const auto row = static_cast<std::uint64_t>(signed_row);
                const auto first = static_cast<std::uint64_t>(signed_first);
                if (row >= height || first >= width)
                    continue;
                const auto length =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(run.length, width - first));
                visit(object, static_cast<std::size_t>(row), static_cast<std::uint32_t>(first),
                      length, entry);
            }
        }
    }
}

// Paints every displayed object into pixels of `Size` bytes, each row first set to the
// background (0, 0, 0, 0). The colour map holds runs by colour, which scatters them over the
// image; they are first sorted into rows (a stable counting sort, so later runs still paint
// over earlier ones), and each row is then written once while it is in the cache.
template <std::size_t Size> void paint_image(const LCh_image& image, std::byte* pixels) {
    const std::size_t width = image.image_width;
    const std::size_t height = image.image_height;
    // The sorting area is kept between renderings, whichever thread asks: fresh pages cost more
    // than the sort itself. Renderings take turns with it (the library's callers serialise them
    // anyway).
    static std::mutex area_lock;
    static std::vector<std::uint32_t> row_start_vector;
    static std::vector<row_run> run_vector;
    std::lock_guard hold(area_lock);
    row_start_vector.assign(height + 2, 0);
    // Counted two places ahead, so that after the running sum row_start[row + 1] is where the
    // runs of `row` go while they are placed, and their start once all are placed.
    std::uint32_t* row_start = row_start_vector.data();
    for_each_painted_run(image,
                         [&](const LCh_object&, std::size_t row, std::uint32_t, std::uint32_t,
                             const LCh_lightness_entry&) { ++row_start[row + 2]; });
    for (std::size_t row = 2; row <= height; ++row)
        row_start[row] += row_start[row - 1];
    run_vector.resize(row_start[height] + row_start[height + 1]);
    row_run* runs = run_vector.data();
    for_each_painted_run(image, [&](const LCh_object&, std::size_t row, std::uint32_t first,
                                    std::uint32_t length, const LCh_lightness_entry& entry) {
        runs[row_start[row + 1]++] =
            row_run{pixel_word(entry.R, entry.G, entry.B, 255), first, length};
    });
    for (std::size_t row = 0; row < height; ++row) {
        std::byte* line = pixels + row * width * Size;
        fill_pixels<Size>(line, 0, width);
        for (std::uint32_t k = row_start[row]; k < row_start[row + 1]; ++k)
            fill_pixels<Size>(line + std::size_t{runs[k].x} * Size, runs[k].pixel, runs[k].length);
    }
}

// Converts the displayed objects the options call for.
void convert_displayed(LCh_image& image, const image_LCh_render_options& options) {
    for (LCh_object& object : image.objects) {
        if (!object.displayed)
            continue;
        if (options.recompute)
            image_LCh__convert_object_RGB(object, options);
        else
            convert_if_stale(object, options);
    }
}

void draw_object(const LCh_image& image, const LCh_object& object, image_LCh_draw_function draw,
                 void* context) {
    render_progress_range progress("Drawing Object...",
                                   static_cast<std::uint32_t>(object.map.hues.size()));
    // Positions relative to the image's top-left corner, the origin (normalised images: 0).
    const std::uint32_t origin_x = object.x - image.origin_x;
    const std::uint32_t origin_y = object.y - image.origin_y;
    const LCh_colour_map& map = object.map;
    for (const LCh_hue_entry& hue : map.hues) {
        progress__step();
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                    const LCh_run& run = map.runs[entry.first_run + r];
                    draw(context, origin_x + run.x, origin_y + run.y, run.length, entry.R, entry.G,
                         entry.B);
                }
            }
        }
    }
}

} // namespace

void image_LCh__convert_object_RGB(LCh_object& object, const image_LCh_render_options& options) {
    render_progress_range progress("Converting Pixels: LCh --> RGB...",
                                   static_cast<std::uint32_t>(object.map.hues.size()));
    const colour_coordinates LCh0 = reference_LCh(object, options);
    const colour_coordinates white =
        weights__get_reference_white(object.base_LCh.illuminant, object.base_LCh.observer);
    const std::vector<__XYZ_coordinate> XYZs = entry_XYZs(object, LCh0, white);

    // An object without colours has nothing to ask the Framework.
    const std::vector<__RGB_coordinate> RGBs =
        XYZs.empty()
            ? std::vector<__RGB_coordinate>{}
            : framework__translate_XYZ_list(XYZs, options.illuminant, options.observer,
                                            options.chromatic_adaptation, marks_in_black(options));

    std::uint64_t in_gamut = 0;
    std::size_t i = 0;
    for_each_entry_in_map_order(object.map, [&](LCh_lightness_entry& entry) {
        const __RGB_coordinate& RGB = RGBs[i++];
        entry.R = RGB.R;
        entry.G = RGB.G;
        entry.B = RGB.B;
        if (RGB.in_gamut != 0)
            in_gamut += entry.pixels;
    });
    record_conversion(object, in_gamut, options);
}

void image_LCh__check_render_size(const LCh_image& image, const char* function) {
    const std::uint64_t pixels = std::uint64_t{image.image_width} * image.image_height;
    if (pixels == 0)
        error__report_detail(function, "image has no pixels", size_text(image));
    if (pixels > image_LCh_render_pixel_limit)
        error__report_detail(function, "image too large to render", size_text(image));
}

std::vector<std::uint16_t> image_LCh__render_RGBA(LCh_image& image,
                                                  const image_LCh_render_options& options,
                                                  float& percent_in_gamut) {
    image_LCh__check_render_size(image, "image_LCh__render_RGBA");
    convert_displayed(image, options);
    std::vector<std::uint16_t> pixels(std::size_t{image.image_width} * image.image_height * 4);
    paint_image<8>(image, reinterpret_cast<std::byte*>(pixels.data()));
    percent_in_gamut = image_LCh__percent_in_gamut(image);
    return pixels;
}

void image_LCh__render_RGBA_records(LCh_image& image, const image_LCh_render_options& options,
                                    void* records, float& percent_in_gamut) {
    image_LCh__check_render_size(image, "image_LCh__render_RGBA_records");
    convert_displayed(image, options);
    paint_image<image_LCh_RGBA_record_size>(image, static_cast<std::byte*>(records));
    percent_in_gamut = image_LCh__percent_in_gamut(image);
}

std::vector<std::uint16_t> image_LCh__render_RGBA(LCh_image& image, std::uint32_t illuminant,
                                                  std::uint32_t observer, bool chromatic_adaptation,
                                                  bool gloss, bool marking,
                                                  std::uint32_t render_mode, bool recompute,
                                                  float& percent_in_gamut) {
    const image_LCh_render_options options{
        illuminant, observer, chromatic_adaptation, gloss, marking, render_mode, recompute};
    return image_LCh__render_RGBA(image, options, percent_in_gamut);
}

float image_LCh__percent_in_gamut(const LCh_image& image) {
    std::uint64_t in_gamut = 0;
    std::uint64_t total = 0;
    for (const LCh_object& object : image.objects) {
        if (!object.displayed)
            continue;
        const std::uint32_t pixels = object.statistics.pixel_count;
        total += pixels;
        // Whole pixels only: the running total loses each object's fraction.
        in_gamut = static_cast<std::uint64_t>(object.percent_in_gamut / 100.0f *
                                                  static_cast<float>(pixels) +
                                              static_cast<float>(in_gamut));
    }
    if (total == 0)
        return 0.0f;
    return static_cast<float>(in_gamut) / static_cast<float>(total) * 100.0f;
}

std::optional<std::uint16_t> image_LCh__object_at(const LCh_image& image, std::uint32_t x,
                                                  std::uint32_t y) {
    std::optional<std::uint16_t> painted;
    for_each_painted_run(image, [&](const LCh_object& object, std::size_t row, std::uint32_t first,
                                    std::uint32_t length, const LCh_lightness_entry&) {
        if (row == y && x >= first && x - first < length)
            painted = object.object_id;
    });
    return painted;
}

void image_LCh__draw(LCh_image& image, const image_LCh_render_options& options,
                     image_LCh_draw_function draw, void* context) {
    render_progress_range progress("Drawing Image...",
                                   static_cast<std::uint32_t>(image.objects.size()));
    for (LCh_object& object : image.objects) {
        if (object.displayed) {
            convert_if_stale(object, options);
            draw_object(image, object, draw, context);
        }
        progress__step();
    }
}

void image_LCh__draw_object(LCh_image& image, std::uint16_t object_id,
                            const image_LCh_render_options& options, image_LCh_draw_function draw,
                            void* context) {
    LCh_object& object = image_LCh__get_object(image, object_id);
    if (!object.displayed)
        return;
    convert_if_stale(object, options);
    draw_object(image, object, draw, context);
}

void image_LCh__calculate_preview_RGB(LCh_image& image, std::int32_t preview_target,
                                      const image_LCh_render_options& options) {
    render_progress_range progress("Calculating Image Preview RGB Colours...",
                                   static_cast<std::uint32_t>(image.objects.size()));
    // The device route's arguments: the adaptation switch and the gamut-mode code.
    const std::int32_t adaptation = options.chromatic_adaptation ? 1 : 0;
    const std::int32_t gamut_mode = marks_in_black(options) ? 2 : 5;
    for (LCh_object& object : image.objects) {
        if (!object.displayed) {
            progress__step();
            continue;
        }
        const colour_coordinates LCh0 = reference_LCh(object, options);
        const std::uint32_t illuminant = object.base_LCh.illuminant;
        const std::uint32_t observer = object.base_LCh.observer;
        const colour_coordinates white = weights__get_reference_white(illuminant, observer);
        std::uint64_t in_gamut = 0;
        LCh_colour_map& map = object.map;
        for (const LCh_hue_entry& hue : map.hues) {
            const float h = colour__normalise_hue_angle(hue.offset + LCh0[2]);
            for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
                const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
                const float C = chroma.offset + LCh0[1];
                for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                    LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                    const colour_coordinates LCh{entry.offset + LCh0[0], C, h};
                    const colour device = to_device_tupple(
                        colour__build_LCh(LCh, illuminant, observer), preview_target, illuminant,
                        observer, adaptation, gamut_mode);
                    entry.R = device.device[0];
                    entry.G = device.device[1];
                    entry.B = device.device[2];
                    // The device route answers no gamut flag; the device says it apart.
                    const colour_coordinates XYZ = translate__LCh_to_XYZ(LCh, white);
                    if (framework__is_in_gamut({XYZ[0], XYZ[1], XYZ[2]}, options.illuminant,
                                               options.observer))
                        in_gamut += entry.pixels;
                }
            }
        }
        record_conversion(object, in_gamut, options);
        progress__step();
    }
}

void image_LCh__force_RGB_recalculation(LCh_image& image, const image_LCh_render_options& options) {
    render_progress_range progress("Forcing Image RGB Colour Recalculation...",
                                   static_cast<std::uint32_t>(image.objects.size()));
    for (LCh_object& object : image.objects) {
        if (object.displayed)
            image_LCh__convert_object_RGB(object, options);
        progress__step();
    }
}

std::array<std::uint16_t, 3> image_LCh__find_unused_RGB(LCh_image& image,
                                                        const image_LCh_render_options& options) {
    std::array<std::uint16_t, 3> answer{254, 254, 254};
    if (std::none_of(image.objects.begin(), image.objects.end(),
                     [](const LCh_object& object) { return object.displayed; }))
        return answer;

    // Every display value in use, one bit per (R, G, B) of 0..255; values beyond 255 can match
    // no candidate.
    auto used = std::make_unique<std::bitset<256 * 256 * 256>>();
    {
        render_progress_range scanning("Scanning image...",
                                       static_cast<std::uint32_t>(2 * image.objects.size()));
        for (LCh_object& object : image.objects) {
            if (object.displayed)
                convert_if_stale(object, options);
            progress__step();
            if (object.displayed) {
                render_progress_range scanning_object(
                    "Scanning Object...", static_cast<std::uint32_t>(object.map.hues.size()));
                for (const LCh_hue_entry& hue : object.map.hues) {
                    progress__step();
                    for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
                        const LCh_chroma_entry& chroma = object.map.chromas[hue.first_chroma + c];
                        for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                            const LCh_lightness_entry& entry =
                                object.map.lightnesses[chroma.first_lightness + l];
                            if (entry.R < 256 && entry.G < 256 && entry.B < 256)
                                used->set((std::size_t{entry.R} << 16) |
                                          (std::size_t{entry.G} << 8) | entry.B);
                        }
                    }
                }
            }
            progress__step();
        }
    }

    render_progress_range finding("Finding unused image RGB...", 254);
    for (std::uint16_t R = 254; R >= 1; --R) {
        progress__step();
        for (std::uint16_t G = 254; G >= 1; --G)
            for (std::uint16_t B = 254; B >= 1; --B)
                if (!used->test((std::size_t{R} << 16) | (std::size_t{G} << 8) | B))
                    return {R, G, B};
    }
    return answer;
}
