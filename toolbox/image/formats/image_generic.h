#pragma once

// The generic image: the in-memory hub through which every image format converts. It holds
// either 24-bit RGB pixels or 8-bit indices into a 256-entry colour map, with a few fields that
// describe where the pixels came from.
//
// Every reader that fills a generic image checks the size it announces with
// image_generic__size_is_acceptable and image_generic__pixel_bytes before reserving anything.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum image_generic_depth : std::uint32_t {
    image_generic_8_bit = 0,  // colour indices into the maps
    image_generic_24_bit = 1, // R, G, B per pixel
};

enum image_generic_colour_style : std::uint32_t {
    image_generic_full_colour = 0,
    image_generic_greyscale = 1,
    image_generic_black_and_white = 2,
    image_generic_colour_reduced = 3,
};

// Limits of every image that enters the hub: each side must fit an LCh image (16-bit positions),
// and the total is capped so that a hostile header cannot ask for gigabytes.
inline constexpr std::uint32_t image_generic_max_side = 65535;
inline constexpr std::uint64_t image_generic_max_pixels = std::uint64_t{1} << 28;
// The format names are fixed 128-byte fields in files; the text keeps room for its zero byte.
inline constexpr std::size_t image_generic_name_bytes = 128;
inline constexpr std::size_t image_generic_reserved_bytes = 64;

using image_generic_map = std::array<std::uint8_t, 256>;
using image_generic_rgb = std::array<std::uint8_t, 3>;

struct image_generic {
    // 24-bit: width * height R, G, B triples, rows from the top; 8-bit: width * height indices.
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth_kind = image_generic_24_bit;
    image_generic_map red_map{};
    image_generic_map green_map{};
    image_generic_map blue_map{};
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint32_t source_format = 0; // image type number of the source
    std::uint32_t colour_style = image_generic_full_colour;
    std::string full_format_name;  // at most 127 characters are kept in a file
    std::string short_format_name; // likewise
    std::optional<std::string> file_name;
    std::uint32_t flag = 1;
    std::array<std::uint8_t, image_generic_reserved_bytes> reserved{};

    bool operator==(const image_generic&) const = default;
};

// Width and height of at least 1, each within image_generic_max_side, and a total within
// image_generic_max_pixels.
bool image_generic__size_is_acceptable(std::uint64_t width, std::uint64_t height);
// Bytes the pixels of that size and depth kind take (computed in 64 bits).
std::uint64_t image_generic__pixel_bytes(std::uint64_t width, std::uint64_t height,
                                         std::uint32_t depth_kind);
// Whether a file of `file_bytes` can plausibly decode to `pixel_bytes` when its coding expands
// data at most `max_expansion` times. Images up to `small_pixel_bytes` always pass, so a damaged
// file still reads with its missing area zero; a tiny file announcing a huge image does not make
// the reader reserve hundreds of megabytes.
inline constexpr std::uint64_t image_generic_small_pixel_bytes = 64ull << 20;
bool image_generic__plausible_for_file(
    std::uint64_t pixel_bytes, std::uint64_t file_bytes, std::uint64_t max_expansion,
    std::uint64_t small_pixel_bytes = image_generic_small_pixel_bytes);

// Device values as the generic image stores them: clamped to 0..255, so 256 stays white.
inline std::uint8_t image_generic__byte(std::int64_t value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Replaces the image by a 24-bit image of width x height pixels of one colour, named
// "Unknown.GENERIC", source format 60 and size width x height, full format name
// "Corvantix QUASPECT Generic", short name "GENERIC". False (image emptied) for a size that
// image_generic__size_is_acceptable refuses.
bool image_generic__create(image_generic& image, std::uint32_t width, std::uint32_t height,
                           const image_generic_rgb& colour);
// Frees the pixels and the file name; the image is empty afterwards.
void image_generic__dispose(image_generic& image);

// The colour of one pixel (through the maps for an 8-bit image); positions must lie inside.
image_generic_rgb image_generic__pixel(const image_generic& image, std::uint32_t x,
                                       std::uint32_t y);

// Called for every pixel, rows from the top, with its position and colour.
using image_generic_draw_function = void (*)(void* context, std::uint32_t x, std::uint32_t y,
                                             std::uint8_t R, std::uint8_t G, std::uint8_t B);
// False, without calls, when the pixels do not match the size and depth kind.
bool image_generic__draw(const image_generic& image, image_generic_draw_function draw,
                         void* context);

// Whether the pixel array matches width, height and depth kind.
bool image_generic__is_consistent(const image_generic& image);

// Replaces colour indices by R, G, B triples from the maps. False for an image without pixels;
// a 24-bit image is refused with a warning. The image becomes 24-bit, and a colour-reduced style
// becomes full colour.
bool image_generic__expand_to_24_bit(image_generic& image);

// Replaces R, G, B triples by indices into at most 255 colours: the exact palette in packed RGB
// order when the image holds 255 colours or fewer, else a median cut. False for an image without
// pixels; an 8-bit image is refused with a warning. The image becomes 8-bit and a full-colour
// style becomes colour reduced; map entries past the colours used are (0, 0, 0).
bool image_generic__reduce_to_8_bit(image_generic& image);
