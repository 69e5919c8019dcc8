// TranslateXYZList of the Framework service (the monitor's sRGB model, reached through
// CoCreateInstance like the library reaches it) against LittleCMS's XYZ -> sRGB transform on one
// million colours. Prints the ratio of the two times; above 1 means the Framework is faster.
// The same for a monitor described by Debian's sRGB ICC profile (icc-profiles-free) against
// LittleCMS's own double-precision transform to that profile, which the Framework's ICC path
// wraps with its gamut test.

#include "marshalling/interface_definitions.h"
#include "platform/com_runtime.h"
#include "platform/task_memory.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr CLSID CLSID_Framework = make_guid("{B6EDBED9-915E-4BA9-820B-C33ECC708EB0}");
constexpr std::size_t colour_count = 1'000'000;

// Random colours spread over the sRGB gamut and a little beyond, D65-relative with Y = 100 at
// white; LittleCMS gets the same numbers scaled to its Y = 1 convention.
const std::vector<__XYZ_coordinate>& colours() {
    static const std::vector<__XYZ_coordinate> list = [] {
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<__XYZ_coordinate> out(colour_count);
        for (auto& c : out) {
            const float r = unit(random), g = unit(random), b = unit(random);
            c = {41.24f * r + 35.76f * g + 18.05f * b, 21.26f * r + 71.52f * g + 7.22f * b,
                 1.93f * r + 11.92f * g + 95.05f * b};
        }
        return out;
    }();
    return list;
}

const char* const sRGB_profile = "/usr/share/color/icc/sRGB.icc";

ITranslate_XYZ_to_MonitorRGB* create_monitor() {
    void* object = nullptr;
    if (CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER,
                         IID_ITranslate_XYZ_to_MonitorRGB, &object) != S_OK) {
        std::fprintf(stderr, "the Framework cannot be created\n");
        std::abort();
    }
    return static_cast<ITranslate_XYZ_to_MonitorRGB*>(object);
}

// The monitor of the default description (analytic sRGB), or of one naming the ICC profile.
ITranslate_XYZ_to_MonitorRGB* framework(bool icc) {
    static const std::string home = [] {
        // A private home, so that the benchmark registers nothing in the user's registry.
        char pattern[] = "/tmp/quaspect_bench_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        setenv("QUASPECT_HOME", pattern, 1);
        CoInitialize(nullptr);
        if (register_module(FRAMEWORK_PATH) != S_OK)
            std::abort();
        return std::string(pattern);
    }();
    static ITranslate_XYZ_to_MonitorRGB* analytic = create_monitor();
    if (!icc)
        return analytic;
    static ITranslate_XYZ_to_MonitorRGB* profiled = [] {
        const std::filesystem::path description =
            std::filesystem::path(home) / "CorvantixQUASPECT" / "Framework" / "monitor.txt";
        std::FILE* file = std::fopen(description.c_str(), "w");
        if (!file)
            std::abort();
        std::fprintf(file,
                     "Model = icc\nProfile = %s\nWhite = 0.3127 0.3290\nWhiteLuminance = 100\n"
                     "Calibrated = yes\nCalibrationTime = 1\n",
                     sRGB_profile);
        std::fclose(file);
        return create_monitor();
    }();
    return profiled;
}

void translate_list(benchmark::State& state, bool icc) {
    ITranslate_XYZ_to_MonitorRGB* monitor = framework(icc);
    std::vector<__XYZ_coordinate> input = colours();
    __XYZ_List list{static_cast<ULONG>(input.size()), input.data()};
    for (auto _ : state) {
        __RGB_List* result = nullptr;
        if (monitor->TranslateXYZList(&list, 1, 1, 0, 1, &result) != S_OK)
            state.SkipWithError("TranslateXYZList failed");
        benchmark::DoNotOptimize(result->RGBs);
        CoTaskMemFree(result->RGBs);
        CoTaskMemFree(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colour_count));
}

void BM_Framework_TranslateXYZList(benchmark::State& state) {
    translate_list(state, false);
}

void BM_Framework_TranslateXYZList_ICC(benchmark::State& state) {
    if (!std::filesystem::exists(sRGB_profile)) {
        state.SkipWithError("no sRGB.icc: run scripts/setup.sh");
        return;
    }
    translate_list(state, true);
}

void BM_LittleCMS_XYZ_to_sRGB_ICC(benchmark::State& state) {
    cmsHPROFILE sRGB = cmsOpenProfileFromFile(sRGB_profile, "r");
    if (!sRGB) {
        state.SkipWithError("no sRGB.icc: run scripts/setup.sh");
        return;
    }
    cmsHPROFILE XYZ = cmsCreateXYZProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(XYZ, TYPE_XYZ_DBL, sRGB, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> input;
    input.reserve(colour_count * 3);
    for (const auto& c : colours()) {
        input.push_back(c.X / 100);
        input.push_back(c.Y / 100);
        input.push_back(c.Z / 100);
    }
    std::vector<double> output(colour_count * 3);
    for (auto _ : state) {
        cmsDoTransform(transform, input.data(), output.data(), colour_count);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colour_count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(XYZ);
}

void BM_LittleCMS_XYZ_to_sRGB(benchmark::State& state) {
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE XYZ = cmsCreateXYZProfile();
    // Float XYZ in, 8-bit RGB out: the closest LittleCMS has to the Framework's records.
    cmsHTRANSFORM transform =
        cmsCreateTransform(XYZ, TYPE_XYZ_FLT, sRGB, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<float> input;
    input.reserve(colour_count * 3);
    for (const auto& c : colours()) {
        input.push_back(c.X / 100);
        input.push_back(c.Y / 100);
        input.push_back(c.Z / 100);
    }
    std::vector<std::uint8_t> output(colour_count * 3);
    for (auto _ : state) {
        cmsDoTransform(transform, input.data(), output.data(), colour_count);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colour_count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(XYZ);
}

BENCHMARK(BM_Framework_TranslateXYZList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCMS_XYZ_to_sRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Framework_TranslateXYZList_ICC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCMS_XYZ_to_sRGB_ICC)->Unit(benchmark::kMillisecond);

// Keeps the per-iteration times of the runs for the ratios.
std::map<std::string, double> seconds_of;

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred)
                seconds_of[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_ratio(const char* what, const std::string& framework, const std::string& peer) {
    const double framework_seconds = seconds_of.count(framework) ? seconds_of[framework] : 0;
    const double lcms_seconds = seconds_of.count(peer) ? seconds_of[peer] : 0;
    if (framework_seconds > 0 && lcms_seconds > 0)
        std::printf("%s on %zu colours: %.3f ms vs %.3f ms, "
                    "LittleCMS time / Framework time = %.2f\n",
                    what, colour_count, framework_seconds * 1e3, lcms_seconds * 1e3,
                    lcms_seconds / framework_seconds);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratio("TranslateXYZList vs LittleCMS", "BM_Framework_TranslateXYZList",
                "BM_LittleCMS_XYZ_to_sRGB");
    print_ratio("TranslateXYZList (ICC sRGB.icc) vs LittleCMS (sRGB.icc, double)",
                "BM_Framework_TranslateXYZList_ICC", "BM_LittleCMS_XYZ_to_sRGB_ICC");
    return 0;
}
