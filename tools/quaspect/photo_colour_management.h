#pragma once

// The colours of a photograph through ICC profiles (LittleCMS): checking an embedded profile
// against the pixels it describes, profiles for PNG gamma and chromaticity chunks, CMYK pixels
// brought to a wide-gamut RGB, and pixel values taken to CIE LCh and to sRGB display values.
// Relative colorimetric throughout: the profile's white becomes the requested white.

#include "toolbox/colour/colour_coordinates.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using icc_bytes = std::vector<std::uint8_t>;

enum class photo_pixels { rgb, grey, cmyk };

// Empty when the profile can take pixels of that kind to colours; else why not, as a clause
// ("the profile is damaged", "it describes CMYK pixels, not grey ones").
std::string photo_colour__profile_problem(const icc_bytes& profile, photo_pixels pixels);

// CIE 1931 xy of the white and of the red, green and blue primaries.
struct photo_chromaticities {
    std::array<double, 2> white, red, green, blue;
};

// An RGB profile of pure power-law channels: encoded = linear ^ file_gamma (the PNG gAMA value),
// with the given primaries or those of sRGB. Empty when the values make no profile.
icc_bytes photo_colour__gamma_profile(double file_gamma,
                                      const std::optional<photo_chromaticities>& chromaticities);

// The wide-gamut RGB that CMYK pixels are converted to: the Adobe RGB (1998) primaries and
// white with its 563/256 gamma, which hold nearly every printable colour.
const icc_bytes& photo_colour__working_rgb_profile();

// Converts CMYK rows (four bytes a pixel, the Adobe convention of inverted values when
// `inverted`) through their profile into 8-bit values of the working RGB.
class photo_cmyk_converter {
public:
    // Fails (valid() false) when the profile cannot take CMYK pixels.
    photo_cmyk_converter(const icc_bytes& profile, bool inverted);
    ~photo_cmyk_converter();
    photo_cmyk_converter(const photo_cmyk_converter&) = delete;
    photo_cmyk_converter& operator=(const photo_cmyk_converter&) = delete;
    bool valid() const { return transform_ != nullptr; }
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const;

private:
    void* transform_ = nullptr;
};

using photo_LCh_function =
    std::function<colour_coordinates(std::uint8_t, std::uint8_t, std::uint8_t)>;
using photo_display_function =
    std::function<std::array<std::uint8_t, 3>(std::uint8_t, std::uint8_t, std::uint8_t)>;

// CIE LCh (hue in radians) of the pixel values R, G, B in the profile (a grey profile takes G)
// relative to `white` (Y = 100); the profile's white maps onto `white` by the linear Bradford
// transform. Empty when the profile makes no transform.
photo_LCh_function photo_colour__profile_to_LCh(const icc_bytes& profile,
                                                const colour_coordinates& white);

// The 8-bit sRGB values that show the profile's pixel values (out-of-gamut colours clipped).
photo_display_function photo_colour__profile_to_display(const icc_bytes& profile);

// The linear Bradford adaptation of XYZ from one white to another (each XYZ of the white).
std::array<std::array<double, 3>, 3> photo_colour__bradford(const std::array<double, 3>& from,
                                                            const std::array<double, 3>& to);
