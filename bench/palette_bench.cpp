// The tool rendering a palette of 40 colours on the sample image: one process that renders them
// all on every core, against 40 processes that each render one colour, as a script would call
// the tool before palettes. Both write the same 40 PNGs; the best of three runs of each counts.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int palette_size = 40;
constexpr int repetitions = 3;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool run(const std::string& arguments) {
    const std::string command = quoted(QUASPECT_TOOL) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// 40 smooth reflectance curves of different peaks and heights as one QTX file.
void write_palette(const fs::path& path) {
    std::ofstream out(path);
    for (int k = 0; k < palette_size; ++k) {
        const char* prefix = k == 0 ? "STD_" : "BAT_";
        out << (k == 0 ? "[STANDARD_DATA 1]\n" : "[BATCH_DATA " + std::to_string(k) + "]\n");
        out << prefix << "NAME=shade " << k << "\n"
            << prefix << "REFLPOINTS=31,\n"
            << prefix << "REFLINTERVAL=10,\n"
            << prefix << "REFLLOW=400,\n"
            << prefix << "R=";
        const double peak = 400 + 7.5 * k, height = 30 + (k % 5) * 12;
        for (int i = 0; i < 31; ++i) {
            const double nm = 400 + 10 * i;
            out << 4 + height * std::exp(-(nm - peak) * (nm - peak) / 4000) << ",";
        }
        out << "\n";
    }
}

template <typename Work> double best_seconds(Work work) {
    double best = 1e30;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "a run of the tool failed\n");
            std::exit(1);
        }
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    std::string folder = (fs::temp_directory_path() / "quaspect-palette-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    const fs::path work = folder;
    const std::string home = "--home " + quoted((work / "home").string()) + " ";
    const std::string image = quoted((work / "cloth.lch").string());
    const std::string palette = quoted((work / "palette.qtx").string());
    write_palette(work / "palette.qtx");
    // The first use registers the component and stocks the home; it is not timed.
    if (!run(home + "sample " + image))
        return 1;

    const double one_process = best_seconds([&] {
        return run(home + "--quiet render " + image + " --colours " + palette + " --output-dir " +
                   quoted((work / "palette").string()));
    });
    const double processes = best_seconds([&] {
        for (int k = 0; k < palette_size; ++k)
            if (!run(home + "render " + image + " --colour " + palette + " --index " +
                     std::to_string(k) + " --output " +
                     quoted((work / ("single-" + std::to_string(k) + ".png")).string())))
                return false;
        return true;
    });
    std::printf("%d colours on the sample image (%ld cores)\n", palette_size,
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  one palette process      %8.3f s\n", one_process);
    std::printf("  %d render processes      %8.3f s\n", palette_size, processes);
    std::printf("  palette faster by        %8.2f x\n", processes / one_process);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
