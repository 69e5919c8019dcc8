// LCh image rendering on a generated image of 4096 x 3072 pixels and about 50,000 colours:
//   (a) recolour and render the in-memory image into 10-byte RGBA records (as GetImageData
//       fills its list), converting each distinct colour once;
//   (b) the whole GetImageData through the component, reading the file included: each time on a
//       new component object, so that no image the component kept from an earlier call is used;
//   (c) the same job per pixel with LittleCMS: the absolute LCh of every pixel, Lab to sRGB with
//       cmsDoTransform, into the same records;
//   (d) memcpy of a buffer of the records' size, the physical limit;
//   (e) reading the LCh image file alone (image_LCh__open), the reader's part of (b).
// Prints (a)/(c) and (a)/(d) as speed ratios, (b)/(a) and the reader's share of (b), megapixels per
// second, and the memory that GetImageData takes beyond what the process held before the call.
// Each time is the best of several runs, by the wall clock and (in brackets) by the thread's CPU
// time, which other programs on a busy machine disturb less; the ratios are given for both.

#include "component/image_support_interfaces.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "platform/task_memory.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/synthetic/synthetic.h"

#include <lcms2.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t width = 4096;
constexpr std::uint16_t height = 3072;
constexpr std::size_t pixel_count = std::size_t{width} * height;
// One colour per cell of 16 x 16 pixels: 256 x 192 = 49,152 colours.
constexpr std::uint16_t cell = 16;
constexpr std::uint32_t illuminant = 1;
constexpr std::uint32_t observer = 2;
constexpr colour_coordinates target_XYZ{30.0f, 25.0f, 12.0f};
constexpr int repeats = 5;

// The best wall-clock time and the best CPU time of the calling thread over several runs.
struct best_time {
    double wall = 1e30;
    double cpu = 1e30;
    void add(double wall_seconds, double cpu_seconds) {
        wall = std::min(wall, wall_seconds);
        cpu = std::min(cpu, cpu_seconds);
    }
};

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times one run of `work`.
template <typename Work> void time_once(best_time& best, Work&& work) {
    const double cpu_start = thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best.add(elapsed.count(), thread_cpu_seconds() - cpu_start);
}

best_time best_of(int times, const std::function<void()>& work) {
    best_time best;
    for (int i = 0; i < times; ++i)
        time_once(best, work);
    return best;
}

// A shaded image: lightness down the rows, chroma and hue across the columns, one run per cell
// row.
LCh_image generated_image() {
    LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(pixel_count / cell));
    for (std::uint16_t y = 0; y < height; ++y)
        for (std::uint16_t x = 0; x < width; x = static_cast<std::uint16_t>(x + cell)) {
            const float column = static_cast<float>(x / cell);
            const float row = static_cast<float>(y / cell);
            image_LCh__main_add_LCh_colour_to_colour_map(
                list, 20.0f + 0.3f * row, 5.0f + 0.15f * column, -1.0f + 0.01f * column, 0, 0, 0, x,
                y, cell);
        }
    LCh_image image = image_LCh__new();
    image_LCh__build_object(image, list, "cloth", illuminant, observer, 5, false, true);
    image_LCh__normalise_positions(image);
    return image;
}

static_assert(sizeof(__RGBA_coordinate) == image_LCh_RGBA_record_size);

// (a): what GetImageData does between opening and closing the image.
void recolour_and_render(LCh_image& image, __RGBA_coordinate* records, float& percent) {
    image_LCh__recolour_to_XYZ(image, image_LCh__principal_object(image), target_XYZ, illuminant,
                               observer, true, 5, true);
    image_LCh__render_RGBA_records(image, image_LCh_render_options{illuminant, observer}, records,
                                   percent);
}

// (c): every pixel's absolute LCh as Lab, one cmsDoTransform over the whole image.
struct lcms_pipeline {
    cmsHTRANSFORM transform = nullptr;
    std::vector<float> Lab;            // 3 per pixel
    std::vector<std::uint16_t> RGB;    // 3 per pixel
    std::vector<std::uint8_t> covered; // pixels of a displayed object

    lcms_pipeline() : Lab(pixel_count * 3), RGB(pixel_count * 3), covered(pixel_count) {
        const colour_coordinates white = weights__get_reference_white(illuminant, observer);
        const float sum = white[0] + white[1] + white[2];
        const cmsCIExyY white_xyY{white[0] / sum, white[1] / sum, 1.0};
        cmsHPROFILE lab = cmsCreateLab4Profile(&white_xyY);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        transform = cmsCreateTransform(lab, TYPE_Lab_FLT, srgb, TYPE_RGB_16,
                                       INTENT_ABSOLUTE_COLORIMETRIC, 0);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
        if (!transform) {
            std::fprintf(stderr, "LittleCMS transform cannot be created\n");
            std::abort();
        }
    }
    ~lcms_pipeline() { cmsDeleteTransform(transform); }

    void run(LCh_image& image, __RGBA_coordinate* records) {
        image_LCh__recolour_to_XYZ(image, image_LCh__principal_object(image), target_XYZ,
                                   illuminant, observer, true, 5, true);
        std::fill(covered.begin(), covered.end(), 0);
        for (const LCh_object& object : image.objects) {
            if (!object.displayed)
                continue;
            const colour_coordinates& base = object.base_LCh.coordinates;
            const LCh_colour_map& map = object.map;
            for (const LCh_hue_entry& hue : map.hues)
                for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
                    const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
                    for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                        const LCh_lightness_entry& entry =
                            map.lightnesses[chroma.first_lightness + l];
                        for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                            const LCh_run& run = map.runs[entry.first_run + r];
                            std::size_t at =
                                (std::size_t{object.y} + run.y) * width + object.x + run.x;
                            for (std::uint32_t i = 0; i < run.length; ++i, ++at) {
                                // Per pixel, as a pipeline without a colour map must.
                                const double L = base[0] + entry.offset;
                                const double C = base[1] + chroma.offset;
                                const double h = base[2] + hue.offset;
                                Lab[at * 3] = static_cast<float>(L);
                                Lab[at * 3 + 1] = static_cast<float>(C * std::cos(h));
                                Lab[at * 3 + 2] = static_cast<float>(C * std::sin(h));
                                covered[at] = 1;
                            }
                        }
                    }
                }
        }
        cmsDoTransform(transform, Lab.data(), RGB.data(),
                       static_cast<cmsUInt32Number>(pixel_count));
        for (std::size_t i = 0; i < pixel_count; ++i) {
            const bool on = covered[i] != 0;
            records[i] = __RGBA_coordinate{static_cast<std::uint16_t>(on ? RGB[i * 3] >> 8 : 0),
                                           static_cast<std::uint16_t>(on ? RGB[i * 3 + 1] >> 8 : 0),
                                           static_cast<std::uint16_t>(on ? RGB[i * 3 + 2] >> 8 : 0),
                                           static_cast<std::uint16_t>(on ? 255 : 0), 1};
        }
    }
};

long status_kB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Resets the peak resident size that VmHWM reports.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

IImageSupport* component() {
    void* object = nullptr;
    if (CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IImageSupport, &object) != S_OK)
        return nullptr;
    return static_cast<IImageSupport*>(object);
}

} // namespace

int main() {
    char home[] = "/tmp/quaspect_render_bench_XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("QUASPECT_HOME", home, 1);
    CoInitialize(nullptr);
    for (const char* module : {COMPONENT_PATH, LOCATIONS_PATH, FRAMEWORK_PATH})
        if (register_module(module) != S_OK) {
            std::fprintf(stderr, "cannot register %s\n", module);
            return 1;
        }
    registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                        QUASPECT_RESOURCE_DIR);

    framework__start();
    weights__start();
    curve__read_specifications(QUASPECT_RESOURCE_DIR "/Corvantix Quaspect XYZ to RGB/"
                                                     "Quaspect_Global/ColTools.res/curves.res/"
                                                     "specify.crv");
    synthetic__start();
    base_colour_generator__register_all();

    LCh_image image = generated_image();
    const LCh_object& object = image.objects.front();
    std::printf("image %u x %u, %u colours, %zu runs\n", image.image_width, image.image_height,
                object.statistics.colour_count, object.map.runs.size());
    const std::string file = std::string(home) + "/bench.lch";
    if (!image_LCh__save_to(image, file)) {
        std::fprintf(stderr, "cannot save %s\n", file.c_str());
        return 1;
    }

    const double megapixels = static_cast<double>(pixel_count) / 1e6;
    std::vector<__RGBA_coordinate> records(pixel_count);
    std::vector<__RGBA_coordinate> copy(pixel_count);
    float percent = 0.0f;

    const best_time a =
        best_of(repeats, [&] { recolour_and_render(image, records.data(), percent); });
    std::printf("(a) recolour + render into records: %8.1f ms (cpu %.1f)  %8.1f Mpixel/s  (%.2f %% "
                "in gamut)\n",
                a.wall * 1e3, a.cpu * 1e3, megapixels / a.wall, percent);

    // Where (a) goes.
    const best_time recolour = best_of(repeats, [&] {
        image_LCh__recolour_to_XYZ(image, image_LCh__principal_object(image), target_XYZ,
                                   illuminant, observer, true, 5, true);
    });
    const best_time render = best_of(repeats, [&] {
        image_LCh__render_RGBA_records(image, image_LCh_render_options{illuminant, observer},
                                       records.data(), percent);
    });
    const best_time convert = best_of(repeats, [&] {
        for (LCh_object& o : image.objects)
            image_LCh__convert_object_RGB(o, image_LCh_render_options{illuminant, observer});
    });
    // The route through the 16-bit buffer and a copy into records, for comparison.
    const best_time buffered = best_of(repeats, [&] {
        const std::vector<std::uint16_t> pixels = image_LCh__render_RGBA(
            image, illuminant, observer, false, false, true, 5, true, percent);
        for (std::size_t i = 0; i < pixel_count; ++i) {
            const std::uint16_t* p = &pixels[i * 4];
            copy[i] = __RGBA_coordinate{p[0], p[1], p[2], p[3], 1};
        }
    });
    std::printf("    of which recolour %.1f ms, render into records %.1f ms (conversion %.1f ms); "
                "through the 16-bit buffer instead: %.1f ms\n",
                recolour.wall * 1e3, render.wall * 1e3, convert.wall * 1e3, buffered.wall * 1e3);

    lcms_pipeline peer;
    const best_time c = best_of(3, [&] { peer.run(image, copy.data()); });
    std::printf("(c) LittleCMS per pixel:            %8.1f ms (cpu %.1f)  %8.1f Mpixel/s\n",
                c.wall * 1e3, c.cpu * 1e3, megapixels / c.wall);

    const best_time d = best_of(repeats, [&] {
        std::memcpy(copy.data(), records.data(), pixel_count * sizeof(__RGBA_coordinate));
    });
    std::printf("(d) memcpy of %zu bytes:       %8.1f ms (cpu %.1f)  %8.1f Mpixel/s\n",
                pixel_count * sizeof(__RGBA_coordinate), d.wall * 1e3, d.cpu * 1e3,
                megapixels / d.wall);
    std::printf("(a)/(c) speed: %.1f times faster (cpu %.1f; target >= 10)\n", c.wall / a.wall,
                c.cpu / a.cpu);
    std::printf("(a)/(d) time: %.2f times memcpy (cpu %.2f; target <= 3)\n", a.wall / d.wall,
                a.cpu / d.cpu);

    // (b) through the component, which holds its own copy of the library. This object keeps the
    // library started; each measured call goes to a new object, which has read nothing yet.
    IImageSupport* support = component();
    if (!support) {
        std::printf("(b) the component cannot be created\n");
        return 0;
    }
    BSTR name = bstr_from_utf8(file);
    BSTR no_name = bstr_from_utf8("");
    ULONG w = 0, h = 0;
    std::uint16_t tR = 0, tG = 0, tB = 0;
    char ok = 0;
    __RGBA_List* list = nullptr;
    HRESULT hr = S_OK;
    auto get_image = [&](IImageSupport* called, BSTR file_name) {
        hr = called->GetImageData(0, file_name, illuminant, observer, target_XYZ[0], target_XYZ[1],
                                  target_XYZ[2], 0, 0, &w, &h, &percent, &tR, &tG, &tB, &ok, &list);
        if (list) {
            CoTaskMemFree(list->RGBAs);
            CoTaskMemFree(list);
            list = nullptr;
        }
    };
    get_image(support, name); // starts the library
    if (hr != S_OK || !ok) {
        std::printf("(b) GetImageData answered 0x%08X, ok %d: not measured\n",
                    static_cast<unsigned>(hr), ok);
    } else {
        best_time b;
        long extra_kB = 0;
        for (int i = 0; i < repeats; ++i) {
            IImageSupport* fresh = component();
            if (!fresh)
                std::abort();
            // A call without a file loads the new object's settings, outside the timing.
            get_image(fresh, no_name);
            const long before = status_kB("VmRSS:");
            reset_peak();
            time_once(b, [&] { get_image(fresh, name); });
            extra_kB = std::max(extra_kB, status_kB("VmHWM:") - before);
            fresh->Release();
        }
        const best_time e = best_of(repeats, [&] {
            const std::optional<LCh_image> read =
                image_LCh__open(file, illuminant, observer, true, 5, true);
            if (!read)
                std::abort();
        });
        const double record_MB = static_cast<double>(pixel_count * sizeof(__RGBA_coordinate)) / 1e6;
        std::printf("(b) GetImageData with the file:     %8.1f ms (cpu %.1f)  %8.1f Mpixel/s\n",
                    b.wall * 1e3, b.cpu * 1e3, megapixels / b.wall);
        std::printf("(e) reading the file alone:         %8.1f ms  = %.0f %% of (b)\n",
                    e.wall * 1e3, e.wall / b.wall * 100.0);
        std::printf("(b)/(a) time: %.2f times the in-memory recolour + render (cpu %.2f; target <= "
                    "1.5)\n",
                    b.wall / a.wall, b.cpu / a.cpu);
        std::printf("(b) peak memory of the call: %.1f MB = %.2f times the records (%.1f MB; "
                    "target <= 3)\n",
                    static_cast<double>(extra_kB) * 1024.0 / 1e6,
                    static_cast<double>(extra_kB) * 1024.0 / 1e6 / record_MB, record_MB);
    }
    SysFreeString(name);
    SysFreeString(no_name);
    support->Release();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident size of the whole run: %.1f MB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
