// translate__XYZ_to_Lab of the colour library against LittleCMS's cmsXYZ2Lab on one million
// colours, one call per colour in both. The library's route names the (illuminant, observer)
// pair and takes its white from the Framework's weights service, as every caller does; a second
// run gives the white directly, to show what the white look-up costs. Prints the ratios; above 1
// means the library is faster.

#include "platform/com_runtime.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t colour_count = 1'000'000;

// Random colours over the sRGB gamut under D65 (Y = 100 at white), with a share of dark ones so
// that both branches of the Lab function are taken.
const std::vector<colour_coordinates>& colours() {
    static const std::vector<colour_coordinates> list = [] {
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<colour_coordinates> out(colour_count);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float k = i % 10 == 0 ? 0.02f : 1.0f;
            const float r = k * unit(random), g = k * unit(random), b = k * unit(random);
            out[i] = {41.24f * r + 35.76f * g + 18.05f * b, 21.26f * r + 71.52f * g + 7.22f * b,
                      1.93f * r + 11.92f * g + 95.05f * b};
        }
        return out;
    }();
    return list;
}

double library_seconds = 0;
double formula_seconds = 0;
double lcms_seconds = 0;

void BM_Library_XYZ_to_Lab(benchmark::State& state) {
    const std::vector<colour_coordinates>& input = colours();
    std::vector<colour_coordinates> output(input.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < input.size(); ++i)
            output[i] = translate__XYZ_to_Lab(input[i], 1, 1);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colour_count));
}

void BM_Library_XYZ_to_Lab_given_white(benchmark::State& state) {
    const std::vector<colour_coordinates>& input = colours();
    const colour_coordinates white = weights__get_reference_white(1, 1);
    std::vector<colour_coordinates> output(input.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < input.size(); ++i)
            output[i] = translate__XYZ_to_Lab(input[i], white);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colour_count));
}

void BM_LittleCMS_cmsXYZ2Lab(benchmark::State& state) {
    // The same colours and white on LittleCMS's scale, where the white has Y = 1.
    const colour_coordinates white = weights__get_reference_white(1, 1);
    const cmsCIEXYZ lcms_white{white[0] / 100.0, white[1] / 100.0, white[2] / 100.0};
    std::vector<cmsCIEXYZ> input;
    input.reserve(colour_count);
    for (const colour_coordinates& c : colours())
        input.push_back({c[0] / 100.0, c[1] / 100.0, c[2] / 100.0});
    std::vector<cmsCIELab> output(input.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < input.size(); ++i)
            cmsXYZ2Lab(&lcms_white, &output[i], &input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colour_count));
}

BENCHMARK(BM_Library_XYZ_to_Lab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_XYZ_to_Lab_given_white)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCMS_cmsXYZ2Lab)->Unit(benchmark::kMillisecond);

// Keeps the per-iteration times of the runs for the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the mean stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean")
                continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            if (name.find("given_white") != std::string::npos)
                formula_seconds = seconds;
            else if (name.find("Library") != std::string::npos)
                library_seconds = seconds;
            else
                lcms_seconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    // A private home, so that the benchmark registers nothing in the user's registry.
    char pattern[] = "/tmp/quaspect_bench_XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    setenv("QUASPECT_HOME", pattern, 1);
    if (register_module(FRAMEWORK_PATH) != S_OK) {
        std::fprintf(stderr, "the Framework cannot be registered\n");
        return 1;
    }
    framework__start_services();
    weights__start();

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    weights__stop();
    framework__stop_services();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);

    if (library_seconds > 0 && lcms_seconds > 0)
        std::printf("XYZ to Lab on %zu colours: library %.3f ms, cmsXYZ2Lab %.3f ms, "
                    "cmsXYZ2Lab time / library time = %.2f\n",
                    colour_count, library_seconds * 1e3, lcms_seconds * 1e3,
                    lcms_seconds / library_seconds);
    if (formula_seconds > 0 && lcms_seconds > 0)
        std::printf("  with the white given: library %.3f ms, ratio %.2f\n", formula_seconds * 1e3,
                    lcms_seconds / formula_seconds);
    return 0;
}
