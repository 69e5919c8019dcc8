// Synthetic reflectance: the time to compile the generic primaries of one (point count, pair),
// that is the 81 basis curves, their tristimulus values and the 21,113 inverse matrices, and the
// time of one synthesis once they are compiled. Plain timings: no other library makes these
// curves.

#include "platform/com_runtime.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/synthetic/primaries_database.h"
#include "toolbox/synthetic/synthetic.h"
#include "toolbox/synthetic/synthetic_primaries.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t illuminant = 1; // D65
constexpr std::uint32_t observer = 2;   // 10 degree

// The XYZ of smooth random reflectances (a base and two Gaussian bumps, 1 .. 99 %).
std::vector<colour_coordinates> targets() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> base(5, 80), height(-40, 60), centre(380, 720),
        width(20, 150);
    std::vector<colour_coordinates> out;
    for (int n = 0; n < 256; ++n) {
        spectral_curve curve;
        curve.first_wavelength = 400;
        curve.wavelength_step_size = 10;
        curve.bandpass_corrected = true;
        curve.source_kind = curve_source_designed;
        const float b = base(random), h1 = height(random), c1 = centre(random), w1 = width(random),
                    h2 = height(random), c2 = centre(random), w2 = width(random);
        for (int i = 0; i < 31; ++i) {
            const float l = 400.0f + 10.0f * float(i);
            const float v = b + h1 * std::exp(-std::pow((l - c1) / w1, 2.0f)) +
                            h2 * std::exp(-std::pow((l - c2) / w2, 2.0f));
            curve.data.push_back(std::fmin(std::fmax(v, 1.0f), 99.0f));
        }
        out.push_back(tristimulus__integrate(curve, illuminant, observer));
    }
    return out;
}

void BM_CompilePrimaries(benchmark::State& state) {
    for (auto _ : state) {
        synthetic__primaries_stop(); // forget the previous compilation
        benchmark::DoNotOptimize(&synthetic__compiled_primaries(35, illuminant, observer));
    }
}
BENCHMARK(BM_CompilePrimaries)->Unit(benchmark::kMillisecond);

void BM_Synthesis(benchmark::State& state) {
    const std::vector<colour_coordinates> XYZs = targets();
    synthetic__compiled_primaries(35, illuminant, observer);
    std::size_t next = 0;
    for (auto _ : state) {
        spectral_curve curve = synthetic__reflectance_from_XYZ(XYZs[next], illuminant, observer);
        benchmark::DoNotOptimize(curve.data.data());
        next = (next + 1) % XYZs.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Synthesis)->Unit(benchmark::kMicrosecond);

// The same syntheses by "Using Database" with the shipped measured reflectances installed: the
// nearest database curve, adjusted. Beside BM_Synthesis (the generic primaries, which the method
// uses while its database is empty).
void BM_SynthesisUsingDatabase(benchmark::State& state) {
    // Installed once; the benchmark runs last, so the earlier ones keep the generic primaries.
    if (synthetic__database_size() == 0) {
        const std::filesystem::path directory =
            std::filesystem::path(std::getenv("QUASPECT_HOME")) / "Primaries.res";
        std::filesystem::create_directories(directory);
        std::filesystem::copy_file(QUASPECT_RESOURCE_DIR "/Corvantix Quaspect XYZ to RGB/"
                                                         "Quaspect_Global/ColTools.res/"
                                                         "SynthCrv.res/Primaries.res/"
                                                         "Measured_Reflectances.col",
                                   directory / "Measured_Reflectances.col");
        synthetic__install_primaries_from(directory.string());
        synthetic__set_current_method(synthetic_using_database);
    }
    if (synthetic__database_size() == 0) {
        state.SkipWithError("no primaries database");
        return;
    }
    const std::vector<colour_coordinates> XYZs = targets();
    synthetic__compiled_primaries(35, illuminant, observer);
    std::size_t next = 0;
    for (auto _ : state) {
        spectral_curve curve = synthetic__reflectance_from_XYZ(XYZs[next], illuminant, observer);
        benchmark::DoNotOptimize(curve.data.data());
        next = (next + 1) % XYZs.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SynthesisUsingDatabase)->Unit(benchmark::kMicrosecond);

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
    framework__start();
    weights__start();
    curve__read_specifications(QUASPECT_RESOURCE_DIR "/Corvantix Quaspect XYZ to RGB/"
                                                     "Quaspect_Global/ColTools.res/curves.res/"
                                                     "specify.crv");
    synthetic__start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    synthetic__stop();
    curve__stop();
    weights__stop();
    framework__stop();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return 0;
}
