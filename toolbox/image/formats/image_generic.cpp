/*
 * Basic operations on the generic image: size and allocation limits checked before any pixels are
 * reserved, creation of a single-colour image, reset, pixel access through the colour maps, a
 * row-by-row draw callback and expansion of 8-bit indices into RGB triples.
 * image_generic__is_consistent ties the pixel count to width, height and depth kind, and draw and
 * expand refuse any image that fails it.
 */
#include "toolbox/image/formats/image_generic.h"

#include "toolbox/foundation/error.h"

bool image_generic__size_is_acceptable(std::uint64_t width, std::uint64_t height) {
    // Each side is at most 65535, so the product cannot overflow 64 bits. For example, 16384 x
    // 16384 = 268,435,456 equals the pixel cap and passes, 16384 x 16385 fails, and so does a zero
    // side.
    return width >= 1 && height >= 1 && width <= image_generic_max_side &&
           height <= image_generic_max_side && width * height <= image_generic_max_pixels;
}

std::uint64_t image_generic__pixel_bytes(std::uint64_t width, std::uint64_t height,
                                         std::uint32_t depth_kind) {
    // 100 x 50 at 24-bit gives 15,000 bytes; any depth kind other than 24-bit counts one byte per
    // pixel.
    return width * height * (depth_kind == image_generic_24_bit ? 3 : 1);
}

bool image_generic__plausible_for_file(std::uint64_t pixel_bytes, std::uint64_t file_bytes,
                                       std::uint64_t max_expansion,
                                       std::uint64_t small_pixel_bytes) {
    // Dividing pixel_bytes instead of multiplying file_bytes avoids overflow, and the integer
    // division rounds down. For example, 200 MiB of pixels at expansion 4 needs a file of at least
    // 50 MiB, while 60 MiB of pixels passes at any file size.
    return pixel_bytes <= small_pixel_bytes || pixel_bytes / max_expansion <= file_bytes;
}

bool image_generic__create(image_generic& image, std::uint32_t width, std::uint32_t height,
                           const image_generic_rgb& colour) {
    // Reset first, so a refused size returns an empty image.
    image = image_generic{};
    if (!image_generic__size_is_acceptable(width, height))
        return false;
    // Multiplied in size_t before the times-three, and the size check has already capped the
    // count.
    const std::size_t count = std::size_t{width} * height;
    image.pixels.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        image.pixels[3 * i] = colour[0];
        image.pixels[3 * i + 1] = colour[1];
        image.pixels[3 * i + 2] = colour[2];
    }
    image.width = width;
    image.height = height;
    image.depth_kind = image_generic_24_bit;
    image.source_width = width;
    image.source_height = height;
    image.source_format = 60;
    image.full_format_name = "Corvantix QUASPECT Generic";
    image.short_format_name = "GENERIC";
    image.file_name = "Unknown.GENERIC";
    image.flag = 1;
    return true;
}

void image_generic__dispose(image_generic& image) {
    image = image_generic{};
}

bool image_generic__is_consistent(const image_generic& image) {
    return (image.depth_kind == image_generic_8_bit || image.depth_kind == image_generic_24_bit) &&
           image.pixels.size() ==
               image_generic__pixel_bytes(image.width, image.height, image.depth_kind);
}

image_generic_rgb image_generic__pixel(const image_generic& image, std::uint32_t x,
                                       std::uint32_t y) {
    // No bounds check: the caller must keep x below width and y below height. The index is i for
    // 8-bit images and 3 * i for 24-bit images.
    const std::size_t i = std::size_t{y} * image.width + x;
    if (image.depth_kind == image_generic_8_bit) {
        const std::uint8_t p = image.pixels[i];
        return {image.red_map[p], image.green_map[p], image.blue_map[p]};
    }
    return {image.pixels[3 * i], image.pixels[3 * i + 1], image.pixels[3 * i + 2]};
}

bool image_generic__draw(const image_generic& image, image_generic_draw_function draw,
                         void* context) {
    // The consistency check guarantees that the sequential pointer walk below stays inside pixels.
    if (!image_generic__is_consistent(image))
        return false;
    const std::uint8_t* p = image.pixels.data();
    const bool mapped = image.depth_kind == image_generic_8_bit;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (mapped) {
                draw(context, x, y, image.red_map[*p], image.green_map[*p], image.blue_map[*p]);
                ++p;
            } else {
                draw(context, x, y, p[0], p[1], p[2]);
                p += 3;
            }
        }
    return true;
}

bool image_generic__expand_to_24_bit(image_generic& image) {
    // An empty image is refused silently, before the warning case.
    if (image.pixels.empty())
        return false;
    if (image.depth_kind != image_generic_8_bit || !image_generic__is_consistent(image)) {
        warning__report("image_generic__expand_to_24_bit", "Image is not an 8 bit image");
        return false;
    }
    // For a consistent 8-bit image, pixels.size() equals width * height, so the result holds three
    // bytes per pixel. The maps are left as they were.
    std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t p = image.pixels[i];
        rgb[3 * i] = image.red_map[p];
        rgb[3 * i + 1] = image.green_map[p];
        rgb[3 * i + 2] = image.blue_map[p];
    }
    image.pixels = std::move(rgb);
    image.depth_kind = image_generic_24_bit;
    // Only the colour-reduced style changes; greyscale and black-and-white keep their style.
    if (image.colour_style == image_generic_colour_reduced)
        image.colour_style = image_generic_full_colour;
    return true;
}
