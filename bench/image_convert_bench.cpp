// A photo-like generic RGB image of 4096 x 3072 pixels (smooth gradients with a gentle ripple,
// about 10^5 colours) converted to an LCh image:
//   (a) the whole file to LCh image pipeline: read the generic file, take every distinct device
//       colour to CIE LCh, build the object, save it to a temporary LCh file and open it again;
//   (b) the same from the generic image already in memory;
//   (c) reading the generic file's bytes into memory, the peer: the least any conversion of the
//       file has to do.
// Prints wall-clock and processor times, (a)/(c) and (b)/(c), and where (b) goes.

#include "platform/com_runtime.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/image/formats/image_LCh_generic.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_generic_file.h"
#include "toolbox/image/image_LCh_write.h"
#include "toolbox/synthetic/synthetic.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint32_t width = 4096;
constexpr std::uint32_t height = 3072;
constexpr int repeats = 3;

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best of several runs, as wall-clock time and as the process's processor time (which a
// machine shared with other work disturbs less).
struct timing {
    double wall = 1e30;
    double cpu = 1e30;
};

timing best_of(int times, const std::function<void()>& work) {
    timing best;
    for (int i = 0; i < times; ++i) {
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

// Sky-like gradient down the rows, warm light across the columns and a slow ripple, as smooth
// photographs are: long runs are rare, neighbouring pixels differ by one level or none.
image_generic photo_like() {
    image_generic image;
    image_generic__create(image, width, height, {0, 0, 0});
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            const double ripple = 6.0 * std::sin(12.0 * u + 7.0 * v) * std::cos(9.0 * v);
            // A fine grain of one level, as sensor noise leaves in a photograph.
            const std::uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
            const double grain = static_cast<double>(hash % 3) - 1.0;
            const double blue_grain = static_cast<double>((hash >> 8) % 3) - 1.0;
            std::uint8_t* p = image.pixels.data() + 3 * (std::size_t{y} * width + x);
            p[0] = channel(60 + 150 * u + ripple);
            p[1] = channel(90 + 80 * v + 0.5 * ripple + grain);
            p[2] = channel(200 - 120 * v + 40 * u * v + blue_grain);
        }
    return image;
}

std::size_t colour_count(const image_generic& image) {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i < image.pixels.size(); i += 3)
        colours.insert(std::uint32_t{image.pixels[i]} << 16 |
                       std::uint32_t{image.pixels[i + 1]} << 8 | image.pixels[i + 2]);
    return colours.size();
}

} // namespace

int main() {
    char home[] = "/tmp/quaspect_convert_bench_XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("QUASPECT_HOME", home, 1);
    setenv("TMPDIR", home, 1);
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

    const image_generic image = photo_like();
    const std::string file = std::string(home) + "/photo.gen";
    if (!image_generic__write(image, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    const auto bytes = std::filesystem::file_size(file);
    std::printf("generic image %u x %u, %zu colours, file %.1f MB\n", width, height,
                colour_count(image), static_cast<double>(bytes) / 1e6);

    image_convert_options options;
    options.illuminant = 1;
    options.observer = 2;
    // Progress and other library messages would only disturb the timing lines.
    std::fflush(stdout);
    FILE* saved_stdout = std::fopen("/dev/null", "w");
    const int stdout_copy = dup(fileno(stdout));
    dup2(fileno(saved_stdout), fileno(stdout));

    std::size_t colours = 0, runs = 0;
    const timing a = best_of(repeats, [&] {
        std::optional<LCh_image> LCh = image__open_as_LCh(file, std::nullopt, false, options);
        if (!LCh)
            std::abort();
        colours = LCh->objects.front().statistics.colour_count;
        runs = LCh->objects.front().map.runs.size();
    });
    const timing b = best_of(repeats, [&] {
        if (!image__convert(image, std::nullopt, false, options))
            std::abort();
    });
    std::optional<LCh_image> built;
    const timing build =
        best_of(repeats, [&] { built = image_LCh__build_from_image_generic(image, options); });
    const std::string LCh_file = std::string(home) + "/photo.lch";
    const timing save = best_of(repeats, [&] { image_LCh__write(LCh_file, *built); });
    const timing open = best_of(repeats, [&] {
        if (!image_LCh__open(LCh_file, 1, 2, false, 5, true))
            std::abort();
    });
    std::vector<char> buffer(bytes);
    const timing c = best_of(repeats, [&] {
        std::ifstream in(file, std::ios::binary);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() != static_cast<std::streamsize>(buffer.size()))
            std::abort();
    });

    std::fflush(stdout);
    dup2(stdout_copy, fileno(stdout));
    std::fclose(saved_stdout);
    std::printf("LCh image: %zu colours, %zu runs\n", colours, runs);
    std::printf("                                       wall ms   processor ms\n");
    std::printf("(a) generic file -> LCh image:        %8.1f   %8.1f\n", a.wall * 1e3, a.cpu * 1e3);
    std::printf("(b) generic image in memory -> LCh:   %8.1f   %8.1f\n", b.wall * 1e3, b.cpu * 1e3);
    std::printf("    of which build the object         %8.1f   %8.1f\n", build.wall * 1e3,
                build.cpu * 1e3);
    std::printf("             write the LCh file       %8.1f   %8.1f\n", save.wall * 1e3,
                save.cpu * 1e3);
    std::printf("             open it again            %8.1f   %8.1f\n", open.wall * 1e3,
                open.cpu * 1e3);
    std::printf("(c) read the generic file's bytes:    %8.1f   %8.1f\n", c.wall * 1e3, c.cpu * 1e3);
    std::printf("(a)/(c) = %.0f wall, %.0f processor; (b)/(c) = %.0f wall, %.0f processor\n",
                a.wall / c.wall, a.cpu / c.cpu, b.wall / c.wall, b.cpu / c.cpu);
    std::printf("(a): %.1f Mpixel/s wall, %.1f Mpixel/s processor\n",
                width * double(height) / 1e6 / a.wall, width * double(height) / 1e6 / a.cpu);

    std::filesystem::remove_all(home);
    return 0;
}
