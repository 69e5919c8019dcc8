#pragma once

// The gamut store: a caller's device gamut in CIE LCh, one gamut per (illuminant, observer)
// pair, each a stack of hue slices learnt lazily from the caller's in-gamut test, together with
// the usage statistics of the gamut adjustment modes. It can be written to a binary gamut file
// and read back, built slices included, and written as a text report of its boundary points.

#include "toolbox/base_colour/gamut_slice.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::uint32_t gamut_default_hue_slices = 720;
inline constexpr std::uint32_t gamut_default_levels = 400;
// Bounds on what a gamut file may ask for: a hundredth of a degree in hue, 10000 lightness
// levels.
inline constexpr std::uint32_t gamut_max_hue_slices = 36000;
inline constexpr std::uint32_t gamut_max_levels = 10000;

inline constexpr std::uint32_t gamut_file_magic = 2002128;
inline constexpr std::uint32_t gamut_file_version = 2;

struct gamut {
    std::uint32_t illuminant = 0;
    std::uint32_t observer = 0;
    std::uint32_t H = 0;   // hue steps; slices 0 .. H at the hues -pi + i * hue_step
    std::uint32_t n = 0;   // lightness levels of each slice
    float hue_step = 0.0f; // 2 pi / H
    std::uint8_t flag = 0; // kept as read; written 0 by a new gamut
    std::vector<gamut_hue_slice> slices;
};

using gamut_pair = std::pair<std::uint32_t, std::uint32_t>;

struct gamut_store {
    std::uint32_t H = gamut_default_hue_slices;
    std::uint32_t n = gamut_default_levels;
    std::map<gamut_pair, gamut> gamuts;
    std::optional<gamut_pair> last; // the pair used last, checked first
    gamut_test test;
    std::uint32_t tests = 0;       // colours tested by the adjustment modes
    std::uint32_t adjustments = 0; // of those, the ones outside and adjusted
};

// A store of H hue slices and n lightness levels per slice (both at least 1) for the test.
gamut_store gamut_store__create(gamut_test_function test,
                                std::uint32_t H = gamut_default_hue_slices,
                                std::uint32_t n = gamut_default_levels);
gamut_store gamut_store__create(gamut_test_object& test, std::uint32_t H = gamut_default_hue_slices,
                                std::uint32_t n = gamut_default_levels);
gamut_store gamut_store__create(const gamut_test& test, std::uint32_t H, std::uint32_t n);

// The store of a gamut file, with the given test. A missing file gives a new default store; a
// file of another kind, of version 3 or later, or damaged (short, inconsistent, or beyond the
// limits above) gives a new default store with a warning naming the file.
gamut_store gamut_store__read(std::string_view path, const gamut_test& test);

// Writes the store to a temporary file beside `path` and moves it into place, so a failed write
// leaves an existing file as it was. False when the write fails.
bool gamut_store__write(const gamut_store& store, std::string_view path);

// The text report: for each built slice and each level, its lower and upper chroma boundary
// points as L, a, b.
std::string gamut_store__report_text(const gamut_store& store);
bool gamut_store__write_report(const gamut_store& store, std::string_view path);

// The gamut of the pair, made with unbuilt slices on first use.
gamut& gamut_store__gamut(gamut_store& store, std::uint32_t illuminant, std::uint32_t observer);
// The slice whose hue is nearest to h: floor((h + pi) / hue_step + 0.5), kept within 0 .. H.
std::uint32_t gamut_store__slice_index(const gamut& g, float h);

// adjustments / tests * 100; 0 before anything was tested.
float gamut_store__percentage_adjusted(const gamut_store& store);
void gamut_store__reset_statistics(gamut_store& store);
