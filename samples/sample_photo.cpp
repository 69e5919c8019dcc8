/*
 * Paints a 480 x 360 RGBA picture pixel by pixel. Each pixel is classed by its position as
 * cushion, wall or floor, and shaded by a smooth formula for that region. A small repeatable grain
 * is then added per channel before each value is rounded and clamped to a byte. Alpha is always
 * 255.
 */
#include "samples/sample_photo.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t width = 480;
constexpr std::uint32_t height = 360;

// Rounds to the nearest level and clamps into 0..255. A shade plus grain that leaves the byte
// range, such as -0.6 or 255.4, saturates instead of wrapping.
std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// A repeatable grain of -1, 0 or +1 level per pixel and channel.
double grain(std::uint32_t x, std::uint32_t y, std::uint32_t channel_index) {
    // Mixes the coordinates and the channel into 32 bits with wrapping unsigned arithmetic. The
    // same x, y and channel always give the same grain, so every call of sample_photo__make yields
    // identical bytes.
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u * (channel_index + 1)) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    // The remainder modulo 3 is 0, 1 or 2; subtracting 1 centres the grain on zero.
    return static_cast<double>((h ^ (h >> 12)) % 3) - 1.0;
}

} // namespace

sample_photo sample_photo__make() {
    sample_photo photo{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            double r, g, b;
            // The cushion: a rounded rectangle whose folds shade the fabric gently.
            const double cx = (u - 0.5) / 0.40, cy = (v - 0.50) / 0.32;
            // A fourth-power superellipse: squarer than an ellipse, with rounded corners. It
            // reaches the edge where |cx| or |cy| is 1, that is 40% of the width and 32% of the
            // height out from the centre.
            const bool cushion = std::pow(std::abs(cx), 4) + std::pow(std::abs(cy), 4) < 1.0;
            if (cushion) {
                const double fold = 0.5 + 0.5 * std::sin(9.0 * u + 2.5 * std::sin(6.0 * v));
                const double light = 0.82 + 0.14 * fold - 0.10 * std::abs(cy);
                r = 205 * light;
                g = 92 * light;
                b = 60 * light;
            } else if (v < 0.74) {
                // The wall: lit from the top left.
                const double light = 1.0 - 0.12 * u - 0.10 * v;
                r = 170 * light;
                g = 198 * light;
                b = 228 * light;
            } else {
                // The floor: wooden planks with a soft grain along them.
                const double plank = std::fmod(std::floor(u * 6.0 + 0.3 * v), 2.0);
                const double wood = 0.9 + 0.06 * std::sin(70.0 * v + 3.0 * u) + 0.04 * plank;
                r = 120 * wood;
                g = 82 * wood;
                b = 48 * wood;
            }
            // Four bytes per pixel, rows from the top: pixel (x, y) starts at byte 4 * (y * 480 +
            // x).
            std::uint8_t* p = photo.rgba.data() + 4 * (std::size_t{y} * width + x);
            p[0] = channel(r + grain(x, y, 0));
            p[1] = channel(g + grain(x, y, 1));
            p[2] = channel(b + grain(x, y, 2));
            p[3] = 255;
        }
    return photo;
}
