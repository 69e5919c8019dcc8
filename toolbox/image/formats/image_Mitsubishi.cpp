/*
 * Reads Mitsubishi S3600-30 print files into a 24-bit generic image and writes generic images out
 * as such files. Reading takes the sides from fixed offsets in a header of
 * image_S3600_30_header_bytes bytes, then the rows as red, green and blue byte triples. Writing
 * builds an escape-command header that puts the sides at those same offsets, appends the triples
 * row by row and a closing 0x0C byte, and writes everything in one call through a
 * file_replacement. Every refusal returns false before the target image is touched.
 */
#include "toolbox/image/formats/image_Mitsubishi.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/image/formats/image_type.h"

#include <string>
#include <vector>

namespace {

// The escape byte that starts each command in the written header.
constexpr std::uint8_t ESC = 0x1B;

} // namespace

// A file that fails to open gives false with no warning from here. Otherwise reading starts at the
// stream's current position.
bool image_Mitsu_S3600_30__build_image_generic(std::string_view file_name, image_generic& image) {
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(file_name, writable, exists);
    if (!stream.is_open())
        return false;
    return image_Mitsu_S3600_30__read_from_stream(stream, image);
}

bool image_Mitsu_S3600_30__read_from_stream(file_stream& stream, image_generic& image) {
    constexpr const char* function = "image_Mitsu_S3600_30__build_image_generic";
    // The header's length is checked before it is read, so the fixed offsets below always fall
    // inside the bytes read.
    if (file__remaining(stream) < image_S3600_30_header_bytes) {
        warning__report_detail(function, "Print file is truncated", stream.path());
        return false;
    }
    const std::vector<std::uint8_t> header =
        file__read_bytes(stream, static_cast<std::size_t>(image_S3600_30_header_bytes));
    // Each side is two bytes, high byte first: header[48] = 0x04 and header[49] = 0x00 give a
    // width of 1024.
    const std::uint32_t width = std::uint32_t{header[48]} << 8 | header[49];
    const std::uint32_t height = std::uint32_t{header[53]} << 8 | header[54];
    // A zero side is refused without a warning.
    if (width == 0 || height == 0)
        return false;
    if (!image_generic__size_is_acceptable(width, height)) {
        warning__report_detail(function, "Print file image is too large", stream.path());
        return false;
    }
    const std::uint64_t pixel_bytes =
        image_generic__pixel_bytes(width, height, image_generic_24_bit);
    // The whole pixel block is checked before anything is allocated or read, so rows are never
    // read short. A 1024 x 768 image needs 1024 * 768 * 3 = 2359296 bytes after the header.
    if (file__remaining(stream) < pixel_bytes) {
        warning__report_detail(function, "Print file is truncated", stream.path());
        return false;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pixel_bytes));
    {
        progress_range progress("Reading Mitsubishi S3600-30 Image File...", height);
        // Rows are read one by one only so that progress advances per row. The bytes land
        // contiguously, with no padding between rows.
        const std::size_t row = std::size_t{width} * 3;
        for (std::uint32_t y = 0; y < height; ++y) {
            file__read_bytes(stream, std::span<std::uint8_t>(pixels.data() + y * row, row));
            progress__step();
        }
    }
    // Fields are set only after every row is read, so a refused file leaves the image as it was.
    image.pixels = std::move(pixels);
    image.width = image.source_width = width;
    image.height = image.source_height = height;
    image.depth_kind = image_generic_24_bit;
    // The maps are cleared because 24-bit pixels hold their colours directly.
    image.red_map = image.green_map = image.blue_map = image_generic_map{};
    image.source_format = image_type_S3600_30;
    image.colour_style = image_generic_full_colour;
    image.full_format_name = "Mitsubishi (S3600-30)";
    image.short_format_name = "S3600-30";
    image.file_name.reset();
    image.flag = 1;
    return true;
}

bool image_Mitsu_S3600_30__build_from_image_generic(const image_generic& image,
                                                    std::string_view file_name) {
    constexpr const char* function = "image_Mitsu_S3600_30__build_from_image_generic";
    // 8-bit images are accepted because image_generic__pixel below gives each pixel as a colour
    // triple.
    if (image.depth_kind != image_generic_8_bit && image.depth_kind != image_generic_24_bit) {
        warning__report(function, "Conversion from formats other than 8 or 24 bit NOT SUPPORTED");
        return false;
    }
    if (!image_generic__is_consistent(image) || image.width == 0 || image.height == 0) {
        warning__report(function, "Image pixels do not match its size");
        return false;
    }
    // Each side is written as two bytes, so 65535 is the largest side the header can carry.
    if (image.width > 65535 || image.height > 65535) {
        warning__report(function, "Print file sides are limited to 65535 pixels");
        return false;
    }
    const std::uint32_t w = image.width, h = image.height;
    // The byte after ESC '#' 'R' is '1' only when the image is wider than tall, so a square image
    // gets '0'. Counting from 0, the width lands at bytes 48 and 49 and the height at bytes 53 and
    // 54, high byte first: the offsets the reader takes them from.
    std::vector<std::uint8_t> out = {0x11,
                                     ESC,
                                     'Z',
                                     ESC,
                                     '&',
                                     'O',
                                     '1',
                                     ESC,
                                     '&',
                                     'P',
                                     17,
                                     10,
                                     ESC,
                                     '&',
                                     'Q',
                                     17,
                                     10,
                                     ESC,
                                     '&',
                                     'W',
                                     '0',
                                     ESC,
                                     '#',
                                     'C',
                                     1,
                                     ESC,
                                     '&',
                                     'C',
                                     '1',
                                     ESC,
                                     '&',
                                     'A',
                                     '2',
                                     ESC,
                                     '&',
                                     'I',
                                     '0',
                                     ESC,
                                     '#',
                                     'L',
                                     8,
                                     ESC,
                                     '#',
                                     'R',
                                     static_cast<std::uint8_t>(w > h ? '1' : '0'),
                                     ESC,
                                     '&',
                                     'H',
                                     static_cast<std::uint8_t>(w >> 8),
                                     static_cast<std::uint8_t>(w),
                                     ESC,
                                     '&',
                                     'V',
                                     static_cast<std::uint8_t>(h >> 8),
                                     static_cast<std::uint8_t>(h),
                                     ESC,
                                     '&',
                                     'J',
                                     0,
                                     0,
                                     ESC,
                                     '&',
                                     'K',
                                     0,
                                     0,
                                     ESC,
                                     'O'};
    // Room for the header, three bytes per pixel and the closing byte, so the inserts below never
    // reallocate.
    out.reserve(out.size() + 3 * std::size_t{w} * h + 1);
    {
        progress_range progress("Writing Mitsubishi S3600-30 Image File...", h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const image_generic_rgb rgb = image_generic__pixel(image, x, y);
                out.insert(out.end(), rgb.begin(), rgb.end());
            }
            progress__step();
        }
    }
    // The closing byte follows the last row.
    out.push_back(0x0C);
    // commit is reached only when the write succeeded, because && stops at the first false.
    file_replacement file(file_name, function);
    return file__write_bytes(file.stream(), std::span<const std::uint8_t>(out)) && file.commit();
}
