/*
 * Reads the orientation tag from the raw TIFF bytes of an EXIF block, and rearranges an image's
 * pixels and mask to match it. The reader takes the byte order from the header, follows the offset
 * to the first directory, bounds-checks the directory against the size, and scans its twelve-byte
 * entries for tag 274. The rearrangement builds fresh buffers in output row order, asking for each
 * shown pixel which stored pixel lands there. It then moves those buffers into the image and swaps
 * width and height for orientations 5 to 8.
 */
#include "tools/quaspect/exif_orientation.h"

#include <cstring>

std::optional<int> exif__orientation(const std::uint8_t* tiff, std::size_t size) {
    // Eight bytes hold the two-byte order mark, the magic number and the four-byte directory
    // offset.
    if (size < 8)
        return std::nullopt;
    bool little;
    if (std::memcmp(tiff, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(tiff, "MM\0*", 4) == 0)
        little = false;
    else
        return std::nullopt;
    // u16 and u32 read at any offset without their own bounds check, so every offset is checked
    // before it is read.
    auto u16 = [&](std::size_t at) {
        return little ? std::uint32_t{tiff[at]} | std::uint32_t{tiff[at + 1]} << 8
                      : std::uint32_t{tiff[at]} << 8 | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const std::size_t directory = u32(4);
    // A directory no greater than size - 2 leaves room for its two-byte entry count. Because size
    // is at least 8, the subtraction cannot wrap.
    if (directory < 8 || directory > size - 2)
        return std::nullopt;
    const std::size_t entries = u16(directory);
    // Each entry takes 12 bytes. With size 100 and the directory at 8, 90 bytes remain, so at most
    // 7 entries pass.
    if (entries * 12 > size - directory - 2)
        return std::nullopt;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (u16(entry) != 274)
            continue;
        // One SHORT, held in the entry itself.
        const std::uint32_t value = u16(entry + 8);
        // Type 3 is SHORT and the count must be 1. The value sits in the entry's own value field
        // at offset 8.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1 || value < 1 || value > 8)
            return std::nullopt;
        return static_cast<int>(value);
    }
    // A directory without tag 274 means the default orientation 1.
    return 1;
}

void exif__apply_orientation(image_generic& image, std::vector<std::uint8_t>& mask,
                             int orientation) {
    // Orientation 1 and out-of-range values leave the image and mask untouched.
    if (orientation < 2 || orientation > 8)
        return;
    const std::size_t W = image.width, H = image.height;
    const bool swapped = orientation >= 5;
    const std::size_t out_width = swapped ? H : W, out_height = swapped ? W : H;
    // The stored pixel each shown pixel comes from.
    auto source = [&](std::size_t x, std::size_t y) -> std::size_t {
        switch (orientation) {
        case 2:
            return y * W + (W - 1 - x);
        case 3:
            return (H - 1 - y) * W + (W - 1 - x);
        case 4:
            return (H - 1 - y) * W + x;
        case 5:
            return x * W + y;
        case 6:
            return (H - 1 - x) * W + y;
        case 7:
            return (H - 1 - x) * W + (W - 1 - y);
        default:
            return x * W + (W - 1 - y);
        }
    };
    // The pixel count does not change, so both buffers keep their sizes. out advances 3 bytes per
    // pixel.
    std::vector<std::uint8_t> pixels(image.pixels.size());
    std::vector<std::uint8_t> turned_mask(mask.size());
    std::uint8_t* out = pixels.data();
    for (std::size_t y = 0; y < out_height; ++y)
        for (std::size_t x = 0; x < out_width; ++x, out += 3) {
            const std::size_t from = source(x, y);
            std::memcpy(out, image.pixels.data() + 3 * from, 3);
            // The mask is written at the output position, one byte per pixel, from the same source
            // index as the colour.
            if (!mask.empty())
                turned_mask[y * out_width + x] = mask[from];
        }
    image.pixels = std::move(pixels);
    mask = std::move(turned_mask);
    image.width = static_cast<std::uint32_t>(out_width);
    image.height = static_cast<std::uint32_t>(out_height);
}
