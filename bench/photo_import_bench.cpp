// The photo import end to end on a photo-like picture of 4096 x 3072 pixels (12.6 megapixels:
// smooth gradients with a gentle ripple and a one-level grain, about 10^5 colours), held as a
// PNG and as a JPEG in memory:
//   decode        the PNG (or JPEG) into a 24-bit generic image, the peer: what any program that
//                 opens the photo pays;
//   generic->LCh  every distinct colour taken from sRGB to CIE LCh, the object built;
//   separation    the image split by colour (CIELab Delta E 10), the source hidden;
//   regions       the image split into connected regions instead (Delta E 10, the import's
//                 default minimum size), what the import does by default;
//   save          the LCh file written (of the split by colour).
// The import's own path is decode, generic->LCh, regions and save; its multiple of the decode is
// printed too, with the process's peak memory against the raw pixels.
// Prints each stage's time (processor time of the best of a few runs; wall time beside it), its
// share of the whole, and the whole as a multiple of the decode.
// With --large: a 48 Mpixel camera-like photo (8000 x 6000, the same kind of picture) as JPEG and
// pure noise (4000 x 3000, nearly every pixel its own colour) as PNG, each stage once and the
// split by region saved, as the import does; minutes rather than seconds.

#include "platform/com_runtime.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/image/formats/image_LCh_generic.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_regions.h"
#include "toolbox/image/image_LCh_separate.h"
#include "toolbox/synthetic/synthetic.h"
#include "tools/quaspect/photo_file.h"

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The picture's size, and how often each stage runs (the best run counts).
struct size {
    std::uint32_t width, height;
    double megapixels() const { return width * double(height) / 1e6; }
};
constexpr size standard{4096, 3072};
int repeats = 2;
constexpr float tolerance = 10.0f;

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct timing {
    double wall = 1e30;
    double cpu = 1e30;
};

// The best of several runs; `prepare` runs untimed before each.
timing best_of(
    int times, const std::function<void()>& work, const std::function<void()>& prepare = [] {}) {
    timing best;
    for (int i = 0; i < times; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = process_seconds();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, elapsed.count());
        best.cpu = std::min(best.cpu, process_seconds() - cpu_start);
    }
    return best;
}

std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

std::vector<std::uint8_t> photo_like_rgb(size picture) {
    const auto [width, height] = picture;
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            const double ripple = 6.0 * std::sin(12.0 * u + 7.0 * v) * std::cos(9.0 * v);
            const std::uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
            const double grain = static_cast<double>(hash % 3) - 1.0;
            const double blue_grain = static_cast<double>((hash >> 8) % 3) - 1.0;
            std::uint8_t* p = rgb.data() + 3 * (std::size_t{y} * width + x);
            p[0] = channel(60 + 150 * u + ripple);
            p[1] = channel(90 + 80 * v + 0.5 * ripple + grain);
            p[2] = channel(200 - 120 * v + 40 * u * v + blue_grain);
        }
    return rgb;
}

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Every pixel a colour of its own, or nearly: the hardest picture for a separation.
std::vector<std::uint8_t> noise_rgb(size picture) {
    std::vector<std::uint8_t> rgb(std::size_t{picture.width} * picture.height * 3);
    std::uint64_t state = 88172645463325252ull;
    for (std::uint8_t& channel_value : rgb) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        channel_value = static_cast<std::uint8_t>(state);
    }
    return rgb;
}

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgb, size picture) {
    const auto [width, height] = picture;
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_write_fn(png, &out, append_bytes, nullptr);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + std::size_t{y} * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encode_jpeg(const std::vector<std::uint8_t>& rgb, size picture) {
    const auto [width, height] = picture;
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = width;
    encoder.image_height = height;
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 90, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + encoder.next_scanline * width * 3);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

std::size_t colour_count(const std::vector<std::uint8_t>& rgb) {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        colours.insert(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return colours.size();
}

struct stages {
    timing decode, build, separate, regions, save;
    std::size_t colours = 0, objects = 0, region_objects = 0;
};

// `by_colour` also times the separation by colour; the large pictures save the split by region
// instead, as the import does.
stages import_stages(const std::vector<std::uint8_t>& file, size picture, const std::string& home,
                     bool by_colour) {
    stages s;
    photo_image photo;
    std::string error;
    s.decode = best_of(repeats, [&] {
        if (!photo_file__decode(file.data(), file.size(), photo, error)) {
            std::fprintf(stderr, "decode: %s\n", error.c_str());
            std::abort();
        }
    });
    image_convert_options options;
    image_LCh_generic_source source;
    source.LCh_of = photo_file__sRGB_to_LCh(weights__get_reference_white(1, 1));
    std::optional<LCh_image> image;
    s.build = best_of(repeats, [&] {
        image = image_LCh__build_from_image_generic(photo.generic, options, source);
        if (!image)
            std::abort();
    });
    s.colours = image->objects.front().statistics.colour_count;
    const std::uint32_t min_pixels =
        image_LCh__default_min_region_pixels(std::uint64_t{picture.width} * picture.height);
    const std::string file_name = home + "/photo.lch";
    if (!by_colour) {
        // One run on the built image itself: a copy of a large picture would only crowd memory.
        s.regions = best_of(1, [&] {
            s.region_objects =
                image_LCh__separate_image_by_region(*image, tolerance, min_pixels, 1, 1, 5).size();
        });
        s.save = best_of(1, [&] {
            if (!image_LCh__save_to(*image, file_name))
                std::abort();
        });
        return s;
    }
    const LCh_image built = image_LCh__duplicate(*image);
    s.separate = best_of(
        repeats,
        [&] {
            s.objects =
                image_LCh__separate_image_by_colour(*image, tolerance, 1, 1, false, 5).size();
        },
        [&] { image = image_LCh__duplicate(built); });
    LCh_image by_region;
    s.regions = best_of(
        repeats,
        [&] {
            s.region_objects =
                image_LCh__separate_image_by_region(by_region, tolerance, min_pixels, 1, 1, 5)
                    .size();
        },
        [&] { by_region = image_LCh__duplicate(built); });
    s.save = best_of(repeats, [&] {
        if (!image_LCh__save_to(*image, file_name))
            std::abort();
    });
    return s;
}

void print_stages(const char* name, const stages& s, size picture, bool by_colour) {
    const double total =
        s.decode.cpu + s.build.cpu + (by_colour ? s.separate.cpu : s.regions.cpu) + s.save.cpu;
    const double total_wall =
        s.decode.wall + s.build.wall + (by_colour ? s.separate.wall : s.regions.wall) + s.save.wall;
    if (by_colour)
        std::printf("%s: %zu colours in the LCh object, %zu objects by colour, %zu by region\n",
                    name, s.colours, s.objects, s.region_objects);
    else
        std::printf("%s: %zu colours in the LCh object, %zu objects by region\n", name, s.colours,
                    s.region_objects);
    std::printf("  stage              processor ms  share     wall ms\n");
    auto line = [&](const char* stage, const timing& t) {
        std::printf("  %-18s %10.1f  %5.1f %%  %10.1f\n", stage, t.cpu * 1e3, 100.0 * t.cpu / total,
                    t.wall * 1e3);
    };
    line("decode (peer)", s.decode);
    line("generic -> LCh", s.build);
    if (by_colour)
        line("separation", s.separate);
    line("regions", s.regions);
    line("save", s.save);
    std::printf("  %-18s %10.1f  100.0 %%  %10.1f\n", "end to end", total * 1e3, total_wall * 1e3);
    std::printf("  end to end / decode = %.1f; %.1f Mpixel/s end to end (processor)\n",
                total / s.decode.cpu, picture.megapixels() / total);
    const double import = s.decode.cpu + s.build.cpu + s.regions.cpu + s.save.cpu;
    std::printf("  import (decode, generic -> LCh, regions, save) / decode = %.1f; "
                "generic -> LCh %.1f Mpixel/s\n",
                import / s.decode.cpu, picture.megapixels() / s.build.cpu);
}

// Runs `work` with the standard output silenced: progress and other library messages would only
// disturb the timing lines.
template <typename Work> auto quietly(Work work) {
    std::fflush(stdout);
    FILE* null_output = std::fopen("/dev/null", "w");
    const int stdout_copy = dup(fileno(stdout));
    dup2(fileno(null_output), fileno(stdout));
    auto result = work();
    std::fflush(stdout);
    dup2(stdout_copy, fileno(stdout));
    close(stdout_copy);
    std::fclose(null_output);
    return result;
}

void print_peak(size picture) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double raw = picture.width * 3.0 * picture.height;
    std::printf("peak memory of the whole benchmark %.0f MB = %.1f x the raw pixels (%.1f MB)\n",
                static_cast<double>(usage.ru_maxrss) / 1e3,
                static_cast<double>(usage.ru_maxrss) * 1e3 / raw, raw / 1e6);
}

// The standard picture as PNG and JPEG, every stage the best of two runs.
void standard_run(const std::string& home) {
    const std::vector<std::uint8_t> rgb = photo_like_rgb(standard);
    const std::vector<std::uint8_t> png = encode_png(rgb, standard);
    const std::vector<std::uint8_t> jpeg = encode_jpeg(rgb, standard);
    std::printf("photo %u x %u (%.1f Mpixel), %zu colours; PNG %.1f MB, JPEG %.1f MB\n",
                standard.width, standard.height, standard.megapixels(), colour_count(rgb),
                static_cast<double>(png.size()) / 1e6, static_cast<double>(jpeg.size()) / 1e6);
    const stages from_png = quietly([&] { return import_stages(png, standard, home, true); });
    const stages from_jpeg = quietly([&] { return import_stages(jpeg, standard, home, true); });
    print_stages("PNG", from_png, standard, true);
    print_stages("JPEG (quality 90)", from_jpeg, standard, true);
    print_peak(standard);
}

// A phone's 48 Mpixel photo as JPEG, then pure noise as PNG, each stage run once; the peak
// memory is the process's after both (the pictures themselves included).
void large_run(const std::string& home) {
    const size camera{8000, 6000}, noise{4000, 3000};
    {
        std::vector<std::uint8_t> jpeg = encode_jpeg(photo_like_rgb(camera), camera);
        std::printf("camera photo %u x %u (%.1f Mpixel), JPEG %.1f MB\n", camera.width,
                    camera.height, camera.megapixels(), static_cast<double>(jpeg.size()) / 1e6);
        const stages s = quietly([&] { return import_stages(jpeg, camera, home, false); });
        print_stages("JPEG (quality 90)", s, camera, false);
    }
    {
        std::vector<std::uint8_t> png = encode_png(noise_rgb(noise), noise);
        std::printf("pure noise %u x %u (%.1f Mpixel), PNG %.1f MB\n", noise.width, noise.height,
                    noise.megapixels(), static_cast<double>(png.size()) / 1e6);
        const stages s = quietly([&] { return import_stages(png, noise, home, false); });
        print_stages("PNG", s, noise, false);
    }
    print_peak(camera);
}

} // namespace

int main(int argc, char** argv) {
    const bool large = argc > 1 && std::string(argv[1]) == "--large";
    if (argc > 2 || (argc == 2 && !large)) {
        std::fprintf(stderr, "usage: %s [--large]\n", argv[0]);
        return 2;
    }
    char home[] = "/tmp/quaspect_photo_import_bench_XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("QUASPECT_HOME", home, 1);
    CoInitialize(nullptr);
    if (register_module(FRAMEWORK_PATH) != S_OK) {
        std::fprintf(stderr, "cannot register the Framework\n");
        return 1;
    }
    framework__start();
    weights__start();
    curve__read_specifications(QUASPECT_RESOURCE_DIR "/Corvantix Quaspect XYZ to RGB/"
                                                     "Quaspect_Global/ColTools.res/curves.res/"
                                                     "specify.crv");
    synthetic__start();
    base_colour_generator__register_all();

    if (large) {
        repeats = 1;
        large_run(home);
    } else {
        standard_run(home);
    }

    base_colour_generator__unregister_all();
    synthetic__stop();
    curve__stop();
    weights__stop();
    framework__stop();
    std::filesystem::remove_all(home);
    return 0;
}
