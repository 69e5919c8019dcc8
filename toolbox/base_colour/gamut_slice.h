#pragma once

// One hue slice of a device gamut held in CIE LCh: for evenly spaced lightness levels
// L_i = L_min + i * step (i = 0 .. n) the range of chroma that lies inside. A slice is learnt
// from an in-gamut test that the caller supplies, by probing along the slice's hue.

#include "toolbox/colour/colour_coordinates.h"

#include <cstdint>
#include <vector>

// The lightness step and range of a slice that was never built.
inline constexpr float gamut_unset = -12345.68f;

// The in-gamut test as a plain function: is the CIE LCh colour inside under the pair?
using gamut_test_function = bool (*)(const colour_coordinates& LCh, std::uint32_t illuminant,
                                     std::uint32_t observer);

// The in-gamut test as an object, for callers whose test carries state. The test is the
// object's second virtual operation, after the destructor.
class gamut_test_object {
public:
    virtual ~gamut_test_object() = default;
    virtual bool is_in_gamut(const colour_coordinates& LCh, std::uint32_t illuminant,
                             std::uint32_t observer) = 0;
};

// Either form; the object, when given, is used and is not owned.
struct gamut_test {
    gamut_test_function function = nullptr;
    gamut_test_object* object = nullptr;

    bool is_object() const { return object != nullptr; }
    // False when there is no test at all.
    bool operator()(const colour_coordinates& LCh, std::uint32_t illuminant,
                    std::uint32_t observer) const;
};

struct gamut_chroma_range {
    float C_min = 0.0f;
    float C_max = 0.0f;
    bool operator==(const gamut_chroma_range&) const = default;
};

struct gamut_hue_slice {
    std::uint32_t illuminant = 0;
    std::uint32_t observer = 0;
    float hue = 0.0f;
    std::uint32_t n = 0; // lightness levels 0 .. n
    float step = gamut_unset;
    float L_min = gamut_unset;
    float L_max = gamut_unset;
    bool built = false;
    std::vector<gamut_chroma_range> ranges; // n + 1 once built

    bool operator==(const gamut_hue_slice&) const = default;
};

// A slice of the pair at the hue, not yet built.
gamut_hue_slice gamut_slice__create(std::uint32_t illuminant, std::uint32_t observer, float hue,
                                    std::uint32_t n);

// The level nearest to L, floor((L - L_min) / step + 0.5), kept within 0 .. n.
std::uint32_t gamut_slice__level(const gamut_hue_slice& slice, float L);
float gamut_slice__level_L(const gamut_hue_slice& slice, std::uint32_t level);

// (L, C) lies within the lightness range and within the chroma range of the nearest level, each
// widened by the tolerance. An unbuilt slice holds nothing.
bool gamut_slice__inside(const gamut_hue_slice& slice, float L, float C);

// Learns the slice from the test: the lightness range and the chroma ranges at both ends, then
// each interior level starting from the previous level's range. False (the slice stays unbuilt)
// when no colour of the slice's hue passes the test.
bool gamut_slice__build(gamut_hue_slice& slice, const gamut_test& test);
