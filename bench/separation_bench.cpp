// Automatic separation of a photo-like LCh image, the stage that follows the conversion of an
// imported photograph: 4000 x 3000 pixels (or the megapixels given as the first argument) in four
// regions, each a gentle gradient with pixel noise, about 10^5 distinct colours and runs of one
// or two pixels, as in a photograph.
//   (a) building the one object of the image from its pixel list, the peer;
//   (b) separating the image by colour (CIE Lab Delta E 10) into objects, source hidden;
//   (c) the same with a tolerance above every distance (one cluster): the fixed share of (b);
//   (d) saving the separated image.
// Prints each stage's time, its share of (a) + (b) + (d) and (b)/(a).

#include "platform/com_runtime.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_separate.h"
#include "toolbox/synthetic/synthetic.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

namespace {

constexpr std::uint32_t illuminant = 1;
constexpr std::uint32_t observer = 2;
constexpr float tolerance_value = 10.0f;

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// A cheap, repeatable hash of a pixel position for the noise.
std::uint32_t noise(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Region colours far apart (sky, wall, cloth, shadow), each varying by up to 30 in L and 20
// in C across the image in steps of 0.1, plus a noise of -0.3, 0, +0.3 in L per pixel.
void pixel_colour(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                  float& L, float& C, float& h) {
    const float u = static_cast<float>(x) / static_cast<float>(width);
    const float v = static_cast<float>(y) / static_cast<float>(height);
    const int region = (v < 0.4f ? 0 : 2) + (u < 0.6f ? 0 : 1);
    static const float base[4][3] = {
        {75.0f, 25.0f, -1.7f}, {60.0f, 8.0f, 1.2f}, {45.0f, 55.0f, 0.4f}, {25.0f, 12.0f, 2.6f}};
    const float steps_L = std::round(300.0f * u) / 10.0f;
    const float steps_C = std::round(200.0f * v) / 10.0f;
    L = base[region][0] + steps_L + 0.3f * (static_cast<float>(noise(x, y) % 3) - 1.0f);
    C = base[region][1] + steps_C;
    h = base[region][2] + 0.05f * u;
}

LCh_pixel_list photo_like_list(std::uint32_t width, std::uint32_t height) {
    LCh_pixel_list list = LCh_pixel_list__create(width * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t x = 0;
        while (x < width) {
            float L, C, h;
            pixel_colour(x, y, width, height, L, C, h);
            std::uint32_t end = x + 1;
            for (; end < width; ++end) {
                float L2, C2, h2;
                pixel_colour(end, y, width, height, L2, C2, h2);
                if (L2 != L || C2 != C || h2 != h)
                    break;
            }
            image_LCh__main_add_LCh_colour_to_colour_map(
                list, L, C, h, static_cast<std::uint16_t>(L * 2.5f), 128, 128,
                static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                static_cast<std::uint16_t>(end - x));
            x = end;
        }
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    const double megapixels = argc > 1 ? std::atof(argv[1]) : 12.0;
    if (!(megapixels > 0.0 && megapixels <= 60.0)) {
        std::fprintf(stderr, "usage: bench_separation [megapixels, 0 < m <= 60]\n");
        return 2;
    }
    const auto width = static_cast<std::uint32_t>(std::sqrt(megapixels * 1e6 * 4.0 / 3.0));
    const auto height = width * 3 / 4;

    char home[] = "/tmp/quaspect_separation_bench_XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("QUASPECT_HOME", home, 1);
    CoInitialize(nullptr);
    if (register_module(FRAMEWORK_PATH) != S_OK) {
        std::fprintf(stderr, "cannot register %s\n", FRAMEWORK_PATH);
        return 1;
    }
    framework__start();
    weights__start();
    curve__read_specifications(QUASPECT_RESOURCE_DIR "/Corvantix Quaspect XYZ to RGB/"
                                                     "Quaspect_Global/ColTools.res/curves.res/"
                                                     "specify.crv");
    synthetic__start();
    base_colour_generator__register_all();

    LCh_image image = image_LCh__new();
    LCh_pixel_list list = photo_like_list(width, height);
    const std::size_t runs = list.entries.size();
    const double build = seconds_of([&] {
        image_LCh__build_object(image, list, "photo", illuminant, observer, 5, false, true);
    });
    const LCh_object& photo = image.objects.front();
    std::printf("image %u x %u (%.1f Mpixel), %u colours, %zu runs\n", width, height,
                width * static_cast<double>(height) / 1e6, photo.statistics.colour_count, runs);

    // A copy of the image as imported for (c).
    LCh_image single = image_LCh__duplicate(image);
    std::size_t clusters = 0;
    const double separate = seconds_of([&] {
        clusters = image_LCh__separate_image_by_colour(image, tolerance_value, illuminant, observer,
                                                       false, 5)
                       .size();
    });
    std::size_t single_count = 0;
    const double fixed = seconds_of([&] {
        single_count =
            image_LCh__separate_image_by_colour(single, 1e6f, illuminant, observer, false, 5)
                .size();
    });
    single = LCh_image{};

    const std::string file = std::string(home) + "/separated.lch";
    bool saved = false;
    const double save = seconds_of([&] { saved = image_LCh__save_to(image, file); });
    if (!saved) {
        std::fprintf(stderr, "cannot save %s\n", file.c_str());
        return 1;
    }
    std::remove(file.c_str());

    const double total = build + separate + save;
    std::printf("(a) build the object:              %8.1f ms  %5.1f %%\n", build * 1e3,
                100.0 * build / total);
    std::printf("(b) separate by colour (dE %.0f):    %8.1f ms  %5.1f %%  -> %zu objects\n",
                tolerance_value, separate * 1e3, 100.0 * separate / total, clusters);
    std::printf("(c) one cluster only:              %8.1f ms  (%zu object)\n", fixed * 1e3,
                single_count);
    std::printf("(d) save:                          %8.1f ms  %5.1f %%\n", save * 1e3,
                100.0 * save / total);
    std::printf("(b)/(a) = %.2f; (b)/(c) = %.2f; %.1f Mpixel/s separated\n", separate / build,
                separate / fixed, width * static_cast<double>(height) / 1e6 / separate);

    base_colour_generator__unregister_all();
    synthetic__stop();
    curve__stop();
    weights__stop();
    framework__stop();
    return 0;
}
