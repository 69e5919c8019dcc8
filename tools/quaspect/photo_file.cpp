#include "tools/quaspect/photo_file.h"

#include "toolbox/colour/translate.h"

#include <png.h>
// jpeglib.h needs the size types declared first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr std::size_t message_bytes = 256;
// Deflate cannot expand its input by more than about 1032 times: a PNG whose declared pixels
// need more than that of its own size is damaged, and is refused before its pixels are reserved.
constexpr std::uint64_t deflate_expansion = 1100;
// A progressive JPEG with more scans than this is hostile (each scan decodes the whole image).
constexpr int jpeg_max_scans = 1000;
// What libjpeg may hold at once (the coefficients of a progressive image).
constexpr long jpeg_max_memory = 1L << 30;

void set_message(char* message, const char* text) {
    std::snprintf(message, message_bytes, "%s", text);
}

bool refuse_size(std::uint64_t width, std::uint64_t height, char* message) {
    if (width > image_generic_max_side || height > image_generic_max_side) {
        std::snprintf(message, message_bytes,
                      "the image is %llu x %llu pixels; sides beyond 65,535 pixels are refused",
                      static_cast<unsigned long long>(width),
                      static_cast<unsigned long long>(height));
        return true;
    }
    if (!image_generic__size_is_acceptable(width, height)) {
        std::snprintf(message, message_bytes,
                      "the image is %llu x %llu pixels; more than %llu pixels are refused",
                      static_cast<unsigned long long>(width),
                      static_cast<unsigned long long>(height),
                      static_cast<unsigned long long>(image_generic_max_pixels));
        return true;
    }
    return false;
}

// ---- PNG ---------------------------------------------------------------------------------------

struct png_source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char* message;
};

[[noreturn]] void png_failed(png_structp png, png_const_charp text) {
    auto* source = static_cast<png_source*>(png_get_error_ptr(png));
    std::snprintf(source->message, message_bytes, "damaged PNG: %s", text);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<png_source*>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "the file is truncated");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// libpng reports failures by a long jump: every object that grows here lives in the caller, so
// the jump skips no destructor.
bool decode_png(const std::uint8_t* data, std::size_t size, image_generic& image,
                std::vector<std::uint8_t>& opaque, std::vector<std::uint8_t>& rgba, char* message) {
    // The size is told before libpng sees the header, whose own refusal is less clear.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        auto big_endian = [&](std::size_t at) {
            return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                   std::uint32_t{data[at + 2]} << 8 | data[at + 3];
        };
        if (refuse_size(big_endian(16), big_endian(20), message))
            return false;
    }
    png_source source{data, size, 0, message};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_failed, png_warned);
    if (!png) {
        set_message(message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        set_message(message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, png_read_bytes);
    png_set_user_limits(png, image_generic_max_side, image_generic_max_side);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 16u << 20);
    png_read_info(png, info);

    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const int colour_type = png_get_color_type(png, info);
    if (refuse_size(width, height, message)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const std::uint64_t stored_row =
        (std::uint64_t{width} * png_get_channels(png, info) * bit_depth + 7) / 8 + 1;
    if (stored_row * height > deflate_expansion * size + 4096) {
        std::snprintf(message, message_bytes,
                      "damaged PNG: %u x %u pixels cannot come from a file of %zu bytes", width,
                      height, size);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // Everything becomes 8-bit R, G, B, A.
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0 && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bit_depth == 16)
        png_set_scale_16(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        set_message(message, "damaged PNG: unexpected pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    const std::size_t count = std::size_t{width} * height;
    image.pixels.resize(count * 3);
    opaque.resize(count);
    rgba.resize(std::size_t{width} * 4 * (passes > 1 ? height : 1));
    auto convert_row = [&](const std::uint8_t* in, std::size_t first) {
        std::uint8_t* out = image.pixels.data() + 3 * first;
        for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            opaque[first + x] = in[3] != 0;
        }
    };
    if (passes > 1) {
        // Interlaced rows arrive in several passes over the whole image.
        for (int pass = 0; pass < passes; ++pass)
            for (std::uint32_t y = 0; y < height; ++y)
                png_read_row(png, rgba.data() + std::size_t{y} * width * 4, nullptr);
        for (std::uint32_t y = 0; y < height; ++y)
            convert_row(rgba.data() + std::size_t{y} * width * 4, std::size_t{y} * width);
    } else {
        for (std::uint32_t y = 0; y < height; ++y) {
            png_read_row(png, rgba.data(), nullptr);
            convert_row(rgba.data(), std::size_t{y} * width);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.width = width;
    image.height = height;
    image.source_format = 60;
    image.full_format_name = "Portable Network Graphics";
    image.short_format_name = "PNG";
    return true;
}

// ---- JPEG --------------------------------------------------------------------------------------

struct jpeg_failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char* message;
};

[[noreturn]] void jpeg_fail_with(j_common_ptr common, const char* text) {
    auto* failure = reinterpret_cast<jpeg_failure*>(common->err);
    std::snprintf(failure->message, message_bytes, "damaged JPEG: %s", text);
    std::longjmp(failure->jump, 1);
}

[[noreturn]] void jpeg_failed(j_common_ptr common) {
    char text[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, text);
    jpeg_fail_with(common, text);
}

// Warnings pass, except those of a file that ends before its image: libjpeg would fill the rest
// with grey and call the image complete.
void jpeg_message(j_common_ptr common, int level) {
    if (level < 0 &&
        (common->err->msg_code == JWRN_JPEG_EOF || common->err->msg_code == JWRN_HIT_MARKER))
        jpeg_failed(common);
}

void jpeg_progress(j_common_ptr common) {
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > jpeg_max_scans)
        jpeg_fail_with(common, "too many progressive scans");
}

bool decode_jpeg(const std::uint8_t* data, std::size_t size, image_generic& image,
                 std::vector<std::uint8_t>& row, char* message) {
    jpeg_decompress_struct decoder{};
    jpeg_failure failure{};
    failure.message = message;
    decoder.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_failed;
    failure.manager.emit_message = jpeg_message;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpeg_progress;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    decoder.mem->max_memory_to_use = jpeg_max_memory;
    decoder.progress = &progress;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);
    if (refuse_size(decoder.image_width, decoder.image_height, message)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    if (decoder.output_components != 3) {
        set_message(message, "damaged JPEG: unexpected pixel layout");
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const std::uint32_t width = decoder.output_width;
    const std::uint32_t height = decoder.output_height;
    const std::size_t row_bytes = std::size_t{width} * 3;
    row.resize(row_bytes);
    // The pixels grow with the rows decoded, so a short file cannot claim memory it never fills.
    image.pixels.reserve(std::min<std::size_t>(row_bytes * height, std::size_t{64} << 20));
    while (decoder.output_scanline < height) {
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&decoder, rows, 1) != 1)
            jpeg_fail_with(reinterpret_cast<j_common_ptr>(&decoder), "no more rows");
        image.pixels.insert(image.pixels.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    image.width = width;
    image.height = height;
    image.source_format = 40;
    image.full_format_name = "JFIF";
    image.short_format_name = "JPEG";
    return true;
}

} // namespace

bool photo_file__decode(const std::uint8_t* data, std::size_t size, photo_image& image,
                        std::string& error) {
    image = photo_image{};
    image.generic.depth_kind = image_generic_24_bit;
    char message[message_bytes] = "";
    static constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P',  'N',  'G',
                                                               0x0D, 0x0A, 0x1A, 0x0A};
    bool done = false;
    std::vector<std::uint8_t> buffer;
    if (size >= 8 && std::memcmp(data, png_signature.data(), 8) == 0) {
        done = decode_png(data, size, image.generic, image.opaque, buffer, message);
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        done = decode_jpeg(data, size, image.generic, buffer, message);
    } else {
        set_message(message, "not a PNG or JPEG file");
    }
    if (!done) {
        image = photo_image{};
        error = message;
        return false;
    }
    image_generic& generic = image.generic;
    generic.source_width = generic.width;
    generic.source_height = generic.height;
    generic.colour_style = image_generic_full_colour;
    generic.flag = 1;
    if (std::ranges::all_of(image.opaque, [](std::uint8_t kept) { return kept != 0; }))
        image.opaque.clear();
    else if (std::ranges::none_of(image.opaque, [](std::uint8_t kept) { return kept != 0; })) {
        image = photo_image{};
        error = "every pixel is transparent";
        return false;
    }
    return true;
}

bool photo_file__read(const std::string& path, photo_image& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot be read";
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot be read";
        return false;
    }
    if (!photo_file__decode(bytes.data(), bytes.size(), image, error))
        return false;
    image.generic.file_name = path;
    return true;
}

std::function<colour_coordinates(std::uint8_t, std::uint8_t, std::uint8_t)>
photo_file__sRGB_to_XYZ(const colour_coordinates& white) {
    using matrix = std::array<std::array<double, 3>, 3>;
    auto multiply = [](const matrix& a, const matrix& b) {
        matrix m{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    m[i][j] += a[i][k] * b[k][j];
        return m;
    };
    auto apply = [](const matrix& m, const std::array<double, 3>& v) {
        return std::array<double, 3>{m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                                     m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                                     m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    };
    // IEC 61966-2-1: linear sRGB to XYZ (D65, white Y = 1).
    static constexpr matrix sRGB{
        {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
    static constexpr matrix bradford{
        {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    static constexpr matrix bradford_inverse{{{0.9869929, -0.1470543, 0.1599627},
                                              {0.4323053, 0.5183603, 0.0492912},
                                              {-0.0085287, 0.0400428, 0.9684867}}};
    const std::array<double, 3> source_white = apply(sRGB, {100.0, 100.0, 100.0});
    const std::array<double, 3> source_cone = apply(bradford, source_white);
    const std::array<double, 3> target_cone = apply(bradford, {white[0], white[1], white[2]});
    matrix scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = target_cone[i] / source_cone[i];
    const matrix to_XYZ = multiply(bradford_inverse, multiply(scale, multiply(bradford, sRGB)));

    std::array<double, 256> linear{};
    for (int v = 0; v < 256; ++v) {
        const double c = v / 255.0;
        linear[v] = 100.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return [to_XYZ, linear, apply](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        const std::array<double, 3> XYZ = apply(to_XYZ, {linear[R], linear[G], linear[B]});
        return colour_coordinates{static_cast<float>(XYZ[0]), static_cast<float>(XYZ[1]),
                                  static_cast<float>(XYZ[2])};
    };
}

std::function<colour_coordinates(std::uint8_t, std::uint8_t, std::uint8_t)>
photo_file__sRGB_to_LCh(const colour_coordinates& white) {
    return [to_XYZ = photo_file__sRGB_to_XYZ(white), white](std::uint8_t R, std::uint8_t G,
                                                            std::uint8_t B) {
        return translate__XYZ_to_LCh(to_XYZ(R, G, B), white);
    };
}
