// Synthetic reflectance: the time to compile the generic primaries of one (point count, pair),
// that is the 81 basis curves, their tristimulus values and the 21,113 inverse matrices; the time
// of one synthesis once they are compiled; and, as the peer, the same synthesis with the
// correction search written out plainly (every triple's values in grid order, stopping once the
// running spread cannot beat the best); and one synthesis by "Using Database" with the shipped
// database of 1,406 measured reflectances (for ordinary and for saturated colours), the first
// start of a new user that installs that database and a later start. Prints the plain search's
// time over the library's and the database's.

#include "platform/com_runtime.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/message.h"
#include "toolbox/synthetic/primaries_database.h"
#include "toolbox/synthetic/synthetic.h"
#include "toolbox/synthetic/synthetic_primaries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t illuminant = 1; // D65
constexpr std::uint32_t observer = 2;   // 10 degree
constexpr std::int32_t points = 35;

// A Gaussian bump of height 1 centred at `centre`, at the wavelength `l`.
float bump(float l, float centre, float width) {
    return std::exp(-std::pow((l - centre) / width, 2.0f));
}

// The XYZ under the pair of a designed reflectance every 10 nm from 400 to 700 nm, of the
// values `reflectance(wavelength)`.
template <typename Reflectance> colour_coordinates XYZ_of(Reflectance reflectance) {
    spectral_curve curve;
    curve.first_wavelength = 400;
    curve.wavelength_step_size = 10;
    curve.bandpass_corrected = true;
    curve.source_kind = curve_source_designed;
    for (int i = 0; i < 31; ++i)
        curve.data.push_back(reflectance(400.0f + 10.0f * float(i)));
    return tristimulus__integrate(curve, illuminant, observer);
}

// The XYZ of smooth random reflectances (a base and two Gaussian bumps, 1 .. 99 %).
std::vector<colour_coordinates> targets() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> base(5, 80), height(-40, 60), centre(380, 720),
        width(20, 150);
    std::vector<colour_coordinates> out;
    for (int n = 0; n < 256; ++n) {
        const float b = base(random), h1 = height(random), c1 = centre(random), w1 = width(random),
                    h2 = height(random), c2 = centre(random), w2 = width(random);
        out.push_back(XYZ_of([&](float l) {
            const float v = b + h1 * bump(l, c1, w1) + h2 * bump(l, c2, w2);
            return std::fmin(std::fmax(v, 1.0f), 99.0f);
        }));
    }
    return out;
}

// The correction search in its plain form, the peer of the library's.
std::vector<float> plain_search(const colour_coordinates& r, const synthetic_basis_set& set,
                                const synthetic_compiled_primaries& compiled) {
    const std::vector<synthetic_triple>& triples = synthetic__triples();
    const std::size_t n = static_cast<std::size_t>(set.points);
    std::vector<float> result(n, 0.0f), candidate(n, 0.0f);
    float best = 10000;
    bool accepted = false;
    for (std::size_t t = 0; t < triples.size(); ++t) {
        if (!compiled.invertible[t])
            continue;
        const std::array<float, 9>& m = compiled.inverses[t];
        const float wa = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
        const float wb = m[3] * r[0] + m[4] * r[1] + m[5] * r[2];
        const float wc = m[6] * r[0] + m[7] * r[1] + m[8] * r[2];
        if (!std::isfinite(wa) || !std::isfinite(wb) || !std::isfinite(wc))
            continue;
        const float* a = set.curves[triples[t].a].data.data();
        const float* b = set.curves[triples[t].b].data.data();
        const float* c = set.curves[triples[t].c].data.data();
        float low = 10000, high = -10000, range = -10000;
        for (std::size_t i = 0; i < n; ++i) {
            if (accepted && best - range <= tolerance)
                break;
            const float value = a[i] * wa + b[i] * wb + c[i] * wc;
            candidate[i] = value;
            if (value < low)
                low = value;
            if (value - high > tolerance)
                high = value;
            range = high - low;
        }
        if (best - range > tolerance || !accepted) {
            std::swap(candidate, result);
            best = range;
            accepted = true;
        }
    }
    return result;
}

// A synthesis without a standard, as the library's generic method makes it, with the plain
// search.
spectral_curve plain_synthesis(const colour_coordinates& target) {
    const synthetic_compiled_primaries& compiled =
        synthetic__compiled_primaries(points, illuminant, observer);
    synthetic_basis_set& set = synthetic__basis_set(points);
    std::fill(set.flat.data.begin(), set.flat.data.end(), target[1]);
    const colour_coordinates flat = tristimulus__integrate(set.flat, illuminant, observer);
    const colour_coordinates r = {target[0] - flat[0], target[1] - flat[1], target[2] - flat[2]};
    std::vector<float> correction(static_cast<std::size_t>(points), 0.0f);
    if (!(std::fabs(r[0]) < tolerance && std::fabs(r[1]) < tolerance &&
          std::fabs(r[2]) < tolerance))
        correction = plain_search(r, set, compiled);
    spectral_curve curve = set.flat;
    for (std::size_t i = 0; i < curve.data.size(); ++i)
        curve.data[i] = correction[i] + target[1];
    return curve;
}

void BM_CompilePrimaries(benchmark::State& state) {
    for (auto _ : state) {
        synthetic__primaries_stop(); // forget the previous compilation
        benchmark::DoNotOptimize(&synthetic__compiled_primaries(points, illuminant, observer));
    }
}
BENCHMARK(BM_CompilePrimaries)->Unit(benchmark::kMillisecond);

// What a program that makes one curve pays: the compilation and the first synthesis.
void BM_CompileAndFirstSynthesis(benchmark::State& state) {
    const colour_coordinates target = targets()[0];
    for (auto _ : state) {
        synthetic__primaries_stop();
        spectral_curve curve = synthetic__reflectance_from_XYZ(target, illuminant, observer);
        benchmark::DoNotOptimize(curve.data.data());
    }
}
BENCHMARK(BM_CompileAndFirstSynthesis)->Unit(benchmark::kMillisecond);

template <typename Synthesis> void run_syntheses(benchmark::State& state, Synthesis synthesis) {
    const std::vector<colour_coordinates> XYZs = targets();
    for (const colour_coordinates& XYZ : XYZs) // compiled, and every lazy table built
        synthesis(XYZ);
    std::size_t next = 0;
    for (auto _ : state) {
        spectral_curve curve = synthesis(XYZs[next]);
        benchmark::DoNotOptimize(curve.data.data());
        next = (next + 1) % XYZs.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Synthesis(benchmark::State& state) {
    run_syntheses(state, [](const colour_coordinates& XYZ) {
        return synthetic__reflectance_from_XYZ(XYZ, illuminant, observer);
    });
}
BENCHMARK(BM_Synthesis)->Unit(benchmark::kMicrosecond);

void BM_Synthesis_PlainSearch(benchmark::State& state) {
    run_syntheses(state, plain_synthesis);
}
BENCHMARK(BM_Synthesis_PlainSearch)->Unit(benchmark::kMicrosecond);

// The shipped primaries directory of a new user.
const std::filesystem::path shipped_primaries =
    QUASPECT_RESOURCE_DIR "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                          "SynthCrv.res/Primaries.res";

// A primaries directory stocked as a new user's, under `name` in the private home.
std::filesystem::path new_primaries_directory(const char* name) {
    const std::filesystem::path directory =
        std::filesystem::path(std::getenv("QUASPECT_HOME")) / name / "Primaries.res";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    for (const auto& entry : std::filesystem::directory_iterator(shipped_primaries))
        std::filesystem::copy_file(entry.path(), directory / entry.path().filename());
    return directory;
}

// The first start of a new user: every shipped file read, merged without duplicates, the master
// written and the files renamed.
void BM_InstallOnANewHome(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path directory = new_primaries_directory("new");
        state.ResumeTiming();
        synthetic__install_primaries_from(directory.string());
    }
    state.counters["curves"] = synthetic__database_size();
    synthetic__release_database();
}
BENCHMARK(BM_InstallOnANewHome)->Unit(benchmark::kMillisecond);

// A later start: the master alone is read.
void BM_LaterStart(benchmark::State& state) {
    const std::filesystem::path directory = new_primaries_directory("later");
    synthetic__install_primaries_from(directory.string());
    for (auto _ : state)
        synthetic__install_primaries_from(directory.string());
    state.counters["curves"] = synthetic__database_size();
    synthetic__release_database();
}
BENCHMARK(BM_LaterStart)->Unit(benchmark::kMillisecond);

// The XYZ of saturated surfaces: one smooth bump of 85 % over 3 % at a random wavelength.
std::vector<colour_coordinates> saturated_targets() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> centre(410, 690), width(15, 60);
    std::vector<colour_coordinates> out;
    for (int n = 0; n < 256; ++n) {
        const float c = centre(random), w = width(random);
        out.push_back(XYZ_of([&](float l) { return 3.0f + 85.0f * bump(l, c, w); }));
    }
    return out;
}

// The same syntheses by "Using Database" with the shipped database installed: the nearest
// database curve, adjusted, and when that leaves the reflectance limits the next nearest ones,
// the generic primaries or the correction with the limits as bounds. Beside BM_Synthesis (the
// generic primaries, which the method uses while its database is empty).
void run_database_syntheses(benchmark::State& state, const std::vector<colour_coordinates>& XYZs) {
    // Installed once; these benchmarks run last, so the earlier ones keep the generic primaries.
    if (synthetic__database_size() == 0) {
        synthetic__install_primaries_from(new_primaries_directory("database").string());
        synthetic__set_current_method(synthetic_using_database);
    }
    if (synthetic__database_size() == 0) {
        state.SkipWithError("no primaries database");
        return;
    }
    for (const colour_coordinates& XYZ : XYZs) // the caches of the point count and pair built
        synthetic__reflectance_from_XYZ(XYZ, illuminant, observer);
    std::size_t next = 0;
    for (auto _ : state) {
        spectral_curve curve = synthetic__reflectance_from_XYZ(XYZs[next], illuminant, observer);
        benchmark::DoNotOptimize(curve.data.data());
        next = (next + 1) % XYZs.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["curves"] = synthetic__database_size();
}

void BM_SynthesisUsingDatabase(benchmark::State& state) {
    run_database_syntheses(state, targets());
}
BENCHMARK(BM_SynthesisUsingDatabase)->Unit(benchmark::kMicrosecond);

void BM_SynthesisUsingDatabase_Saturated(benchmark::State& state) {
    run_database_syntheses(state, saturated_targets());
}
BENCHMARK(BM_SynthesisUsingDatabase_Saturated)->Unit(benchmark::kMicrosecond);

// The search for the nearest database curve alone, its part of a synthesis.
void BM_NearestDatabaseCurve(benchmark::State& state) {
    if (synthetic__database_size() == 0) {
        state.SkipWithError("no primaries database");
        return;
    }
    const std::vector<colour_coordinates> XYZs = targets();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            synthetic__nearest_database_curve(XYZs[next], illuminant, observer, points)
                .data.data());
        next = (next + 1) % XYZs.size();
    }
    state.counters["curves"] = synthetic__database_size();
}
BENCHMARK(BM_NearestDatabaseCurve)->Unit(benchmark::kMicrosecond);

double library_seconds = 0;
double plain_seconds = 0;
double database_seconds = 0;

// Keeps the per-iteration times of the syntheses for the ratio.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_Synthesis_PlainSearch", 0) == 0)
                plain_seconds = seconds;
            else if (name.rfind("BM_SynthesisUsingDatabase_", 0) == 0)
                continue;
            else if (name.rfind("BM_SynthesisUsingDatabase", 0) == 0)
                database_seconds = seconds;
            else if (name.rfind("BM_Synthesis", 0) == 0)
                library_seconds = seconds;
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
    // The installation's banner lines and progress would only interleave with the table.
    message_sink sink;
    sink.banner = false;
    sink.progress = false;
    message__set_sink(sink);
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

    // The peer must do the same work: the same curve for every target as the library's
    // adjustment, before any correction within the reflectance limits.
    std::size_t same = 0;
    const std::vector<colour_coordinates> XYZs = targets();
    for (const colour_coordinates& XYZ : XYZs)
        if (synthetic__adjust_curve(XYZ, illuminant, observer, points, nullptr).data ==
            plain_synthesis(XYZ).data)
            ++same;
    std::printf("library and plain search give the same curve for %zu of %zu targets\n", same,
                XYZs.size());

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    synthetic__stop();
    curve__stop();
    weights__stop();
    framework__stop();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);

    if (library_seconds > 0 && plain_seconds > 0)
        std::printf("one synthesis after compilation: library %.1f us, plain search %.1f us, "
                    "plain search time / library time = %.2f\n",
                    library_seconds * 1e6, plain_seconds * 1e6, plain_seconds / library_seconds);
    if (database_seconds > 0 && plain_seconds > 0)
        std::printf("one synthesis by Using Database: %.1f us, plain search time / its time = "
                    "%.2f\n",
                    database_seconds * 1e6, plain_seconds / database_seconds);
    return same == XYZs.size() ? 0 : 1;
}
