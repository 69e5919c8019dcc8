/*
 * Decodes PNG and JPEG bytes into an 8-bit RGB image_generic with a per-pixel opaque mask, an
 * optional ICC profile and warnings. photo_file__decode sniffs the signature and runs decode_png
 * or decode_jpeg, which fill a photo_facts with the pixel kind, any profile damage and the EXIF
 * orientation. It then checks the profile, applies the orientation and drops a mask that keeps
 * every pixel. Both decoders unwind errors by longjmp, so buffers and the CMYK converter are owned
 * by photo_file__decode and passed in. The remaining functions turn a decoded image into LCh and
 * display converters, through its profile when one is usable and through sRGB otherwise.
 */
#include "tools/quaspect/photo_file.h"

#include "toolbox/colour/translate.h"
#include "tools/quaspect/exif_orientation.h"

#include <png.h>
// jpeglib.h needs the size types declared first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Size of every message buffer handed to the decoders; snprintf truncates longer text to fit.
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

// What a decoder learns about the pixels besides their values.
struct photo_facts {
    // The defaults describe RGB pixels, no profile trouble and EXIF orientation 1, which
    // photo_file__decode applies when no EXIF block is read.
    photo_pixels pixels = photo_pixels::rgb;
    // An embedded profile was found but could not be read out of the file.
    bool profile_damaged = false;
    // Found in an EXIF block; none for a damaged block.
    std::optional<int> orientation = 1;
};

// Refuses, with a message giving both sides, an image with no pixels, a side over
// image_generic_max_side, or more pixels than image_generic__size_is_acceptable allows. The sides
// are taken as 64-bit so that a huge header value is reported as it was read.
bool refuse_size(std::uint64_t width, std::uint64_t height, char* message) {
    if (width == 0 || height == 0) {
        std::snprintf(message, message_bytes, "the image is %llu x %llu pixels: it has no pixels",
                      static_cast<unsigned long long>(width),
                      static_cast<unsigned long long>(height));
        return true;
    }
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
    // State for the read callback: the whole file in memory, the read position at, and where
    // failures and warnings are recorded.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char* message;
    photo_facts* facts;
};

// Writes libpng's error text into the caller's message and jumps back to the setjmp in decode_png,
// which frees libpng's structures and returns false.
[[noreturn]] void png_failed(png_structp png, png_const_charp text) {
    auto* source = static_cast<png_source*>(png_get_error_ptr(png));
    std::snprintf(source->message, message_bytes, "damaged PNG: %s", text);
    png_longjmp(png, 1);
}

// libpng sets aside an iCCP or eXIf chunk it finds damaged, with a warning.
void png_warned(png_structp png, png_const_charp text) {
    photo_facts& facts = *static_cast<png_source*>(png_get_error_ptr(png))->facts;
    // Warnings are told apart only by their leading chunk name; every other warning is ignored.
    if (std::strncmp(text, "iCCP", 4) == 0)
        facts.profile_damaged = true;
    else if (std::strncmp(text, "eXIf", 4) == 0)
        facts.orientation = std::nullopt;
}

// The embedded profile, else one for the gamma and chromaticity chunks; nothing for the sRGB
// chunk or none at all.
void read_png_colour_space(png_structp png, png_infop info, photo_image& photo,
                           photo_facts& facts) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // An embedded profile wins over every other colour chunk; length > 0 keeps an empty iCCP from
    // counting as a profile.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && length > 0) {
        photo.profile.assign(profile, profile + length);
        return;
    }
    // An sRGB chunk leaves the profile empty, which the converters read as sRGB.
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return;
    // With cHRM but no gAMA, the gamma defaults to 1/2.2 and the profile gets the given primaries.
    double gamma = 1.0 / 2.2;
    const bool has_gamma = png_get_gAMA(png, info, &gamma) != 0;
    std::optional<photo_chromaticities> chromaticities;
    photo_chromaticities c{};
    if (png_get_cHRM(png, info, &c.white[0], &c.white[1], &c.red[0], &c.red[1], &c.green[0],
                     &c.green[1], &c.blue[0], &c.blue[1]))
        chromaticities = c;
    // With neither chunk the profile stays empty and the colours are read as sRGB.
    if (!has_gamma && !chromaticities)
        return;
    // Values that make no profile are marked as a damaged profile, which photo_file__decode turns
    // into a warning.
    photo.profile = photo_colour__gamma_profile(gamma, chromaticities);
    if (photo.profile.empty())
        facts.profile_damaged = true;
}

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<png_source*>(png_get_io_ptr(png));
    // The subtraction cannot wrap, since at never passes size; a request past the end raises a
    // libpng error that ends the decode through png_failed.
    if (count > source->size - source->at)
        png_error(png, "the file is truncated");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// libpng reports failures by a long jump: every object that grows here lives in the caller, so
// the jump skips no destructor.
bool decode_png(const std::uint8_t* data, std::size_t size, photo_image& photo, photo_facts& facts,
                std::vector<std::uint8_t>& rgba, char* message) {
    image_generic& image = photo.generic;
    std::vector<std::uint8_t>& opaque = photo.opaque;
    // The size is told before libpng sees the header, whose own refusal is less clear.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        // IHDR's width and height are big-endian at bytes 16 to 23, after the 8-byte signature,
        // the chunk length and the chunk type at 12; a 100 x 50 image reads as 0x00000064 and
        // 0x00000032.
        auto big_endian = [&](std::size_t at) {
            return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                   std::uint32_t{data[at + 2]} << 8 | data[at + 3];
        };
        if (refuse_size(big_endian(16), big_endian(20), message))
            return false;
    }
    // source must outlive every libpng call below, because both the error callbacks and the read
    // callback point at it.
    png_source source{data, size, 0, message, &facts};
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
    // Every png_error from here on, including those from the callbacks, resumes at this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, png_read_bytes);
    // libpng enforces its own limits as well: the sides, the number of ancillary chunks kept, and
    // 16 MiB for any one chunk's allocation.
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
    read_png_colour_space(png, info, photo, facts);
    facts.pixels =
        (colour_type & PNG_COLOR_MASK_COLOR) != 0 ? photo_pixels::rgb : photo_pixels::grey;
    // One stored row is width × channels × bits, rounded up to bytes, plus one filter byte.
    // Example: 1000 RGB pixels at 8 bits take 3001 bytes, so 1000 such rows need 3,001,000 bytes,
    // and a file shorter than about 2,725 bytes is refused.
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
    // An opaque filler byte is added only where no alpha exists after the tRNS expansion, so every
    // row ends up four bytes a pixel.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms each row must be exactly four bytes a pixel, the layout that
    // convert_row reads.
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        set_message(message, "damaged PNG: unexpected pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    const std::size_t count = std::size_t{width} * height;
    image.pixels.resize(count * 3);
    opaque.resize(count);
    // Interlaced images need every row held across the passes, so the buffer covers the whole
    // image; otherwise one row is reused.
    rgba.resize(std::size_t{width} * 4 * (passes > 1 ? height : 1));
    auto convert_row = [&](const std::uint8_t* in, std::size_t first) {
        std::uint8_t* out = image.pixels.data() + 3 * first;
        for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // Any alpha above zero counts as kept, so a semi-transparent pixel keeps its colour
            // values.
            opaque[first + x] = in[3] != 0;
        }
    };
    // With interlacing, png_read_row merges each pass into the row already in the buffer, so every
    // pass must be read before any row is converted.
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
    // The eXIf chunk holds the TIFF data of an EXIF block, before or after the pixels.
    png_read_end(png, info);
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    // A damaged eXIf chunk has already cleared orientation through png_warned, and the chunk is
    // then not read.
    if (facts.orientation && png_get_eXIf_1(png, info, &exif_size, &exif) != 0)
        facts.orientation = exif__orientation(exif, exif_size);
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

// Formats the failure into the caller's message and jumps to decode_jpeg's setjmp, which destroys
// the decoder.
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
    // libjpeg reports warnings at a negative level; only these two become failures, while other
    // warnings and trace messages pass.
    if (level < 0 &&
        (common->err->msg_code == JWRN_JPEG_EOF || common->err->msg_code == JWRN_HIT_MARKER))
        jpeg_failed(common);
}

void jpeg_progress(j_common_ptr common) {
    // Reached through decoder.progress while libjpeg works; it fails the decode once the input
    // scan number passes jpeg_max_scans.
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > jpeg_max_scans)
        jpeg_fail_with(common, "too many progressive scans");
}

bool starts_with(const jpeg_saved_marker_ptr marker, int code, const char* tag,
                 std::size_t length) {
    // A saved marker matches when its code is equal, its data is at least as long as the tag, and
    // the data begins with the tag.
    return marker->marker == code && marker->data_length >= length &&
           std::memcmp(marker->data, tag, length) == 0;
}

// The orientation of the first EXIF block, and whether an ICC profile is embedded.
bool read_jpeg_markers(j_decompress_ptr decoder, photo_facts& facts) {
    bool exif_seen = false, icc_seen = false;
    for (jpeg_saved_marker_ptr m = decoder->marker_list; m; m = m->next) {
        // Only the first EXIF block counts; its 6-byte tag is skipped so that exif__orientation
        // sees the TIFF data.
        if (!exif_seen && starts_with(m, JPEG_APP0 + 1, "Exif\0\0", 6)) {
            exif_seen = true;
            facts.orientation = exif__orientation(m->data + 6, m->data_length - 6);
        }
        icc_seen = icc_seen || starts_with(m, JPEG_APP0 + 2, "ICC_PROFILE\0", 12);
    }
    return icc_seen;
}

// The embedded profile put together from its markers; false when they do not fit together.
bool read_jpeg_profile(j_decompress_ptr decoder, icc_bytes& profile) {
    JOCTET* bytes = nullptr;
    unsigned int length = 0;
    // jpeg_read_icc_profile joins the ICC_PROFILE markers in sequence order and returns a malloc'd
    // block, hence the free after the copy.
    if (!jpeg_read_icc_profile(decoder, &bytes, &length))
        return false;
    profile.assign(bytes, bytes + length);
    std::free(bytes);
    return true;
}

// CMYK pixels are usable only through their profile, which must be sound.
bool check_cmyk_profile(bool embedded, const icc_bytes& profile, char* message) {
    if (!embedded) {
        set_message(message, "a CMYK JPEG without an embedded colour profile is refused: its ink "
                             "values alone do not say which colours they print");
        return false;
    }
    // A profile that the markers announced but that could not be put together is left empty, and
    // is reported as damaged.
    const std::string problem = profile.empty()
                                    ? std::string("the profile is damaged")
                                    : photo_colour__profile_problem(profile, photo_pixels::cmyk);
    if (!problem.empty()) {
        std::snprintf(message, message_bytes,
                      "the CMYK JPEG's embedded colour profile cannot be used: %s",
                      problem.c_str());
        return false;
    }
    return true;
}

// The converter lives in the caller: libjpeg's long jump must skip no destructor.
bool decode_jpeg(const std::uint8_t* data, std::size_t size, photo_image& photo, photo_facts& facts,
                 std::optional<photo_cmyk_converter>& cmyk, std::vector<std::uint8_t>& row,
                 char* message) {
    image_generic& image = photo.generic;
    jpeg_decompress_struct decoder{};
    // failure begins with its jpeg_error_mgr, so the err pointer that libjpeg hands back can be
    // cast to the whole jpeg_failure.
    jpeg_failure failure{};
    failure.message = message;
    decoder.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_failed;
    failure.manager.emit_message = jpeg_message;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpeg_progress;
    // Every later libjpeg error and every explicit failure below return here; the decoder is
    // destroyed, and the caller's vectors and converter are freed by their owner.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    // libjpeg's memory manager is told to stay within jpeg_max_memory.
    decoder.mem->max_memory_to_use = jpeg_max_memory;
    decoder.progress = &progress;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    // The APP1 (EXIF) and APP2 (ICC) markers must be saved whole before the header is read, for
    // read_jpeg_markers and jpeg_read_icc_profile.
    jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    if (refuse_size(decoder.image_width, decoder.image_height, message)) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const bool embedded = read_jpeg_markers(&decoder, facts);
    // Markers that were seen but could not be put together set profile_damaged.
    facts.profile_damaged = embedded && !read_jpeg_profile(&decoder, photo.profile);
    const bool is_cmyk =
        decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK files are both decoded to CMYK and converted to the working RGB through their
    // embedded profile, so the image's profile becomes the working RGB's.
    if (is_cmyk) {
        if (!check_cmyk_profile(embedded, photo.profile, message)) {
            jpeg_destroy_decompress(&decoder);
            return false;
        }
        // Adobe's CMYK JPEGs hold inverted ink values.
        cmyk.emplace(photo.profile, decoder.saw_Adobe_marker != 0);
        photo.profile = photo_colour__working_rgb_profile();
        decoder.out_color_space = JCS_CMYK;
    } else {
        facts.pixels =
            decoder.jpeg_color_space == JCS_GRAYSCALE ? photo_pixels::grey : photo_pixels::rgb;
        decoder.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&decoder);
    // libjpeg must deliver the component count requested, and a CMYK profile must have given a
    // valid converter.
    if (decoder.output_components != (is_cmyk ? 4 : 3) || (is_cmyk && !cmyk->valid())) {
        set_message(message, "damaged JPEG: unexpected pixel layout");
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    const std::uint32_t width = decoder.output_width;
    const std::uint32_t height = decoder.output_height;
    // Stored rows are always three bytes a pixel; a CMYK row is four bytes a pixel in row and
    // three after conversion.
    const std::size_t row_bytes = std::size_t{width} * 3;
    row.resize(std::size_t{width} * decoder.output_components);
    // The pixels grow with the rows decoded, so a short file cannot claim memory it never fills.
    image.pixels.reserve(std::min<std::size_t>(row_bytes * height, std::size_t{64} << 20));
    while (decoder.output_scanline < height) {
        JSAMPROW rows[1] = {row.data()};
        // A read that yields no row ends the decode as damaged instead of looping without end.
        if (jpeg_read_scanlines(&decoder, rows, 1) != 1)
            jpeg_fail_with(reinterpret_cast<j_common_ptr>(&decoder), "no more rows");
        if (is_cmyk) {
            image.pixels.resize(image.pixels.size() + row_bytes);
            cmyk->convert(row.data(), image.pixels.data() + image.pixels.size() - row_bytes, width);
        } else {
            image.pixels.insert(image.pixels.end(), row.begin(), row.end());
        }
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
    // The image starts empty and is reset on every failure, so a false answer never leaves partial
    // pixels behind.
    image = photo_image{};
    image.generic.depth_kind = image_generic_24_bit;
    char message[message_bytes] = "";
    static constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P',  'N',  'G',
                                                               0x0D, 0x0A, 0x1A, 0x0A};
    bool done = false;
    // buffer and cmyk live here because both decoders may longjmp out of their own frames: buffer
    // holds the RGBA rows for PNG and one row for JPEG.
    std::vector<std::uint8_t> buffer;
    photo_facts facts;
    std::optional<photo_cmyk_converter> cmyk;
    if (size >= 8 && std::memcmp(data, png_signature.data(), 8) == 0) {
        done = decode_png(data, size, image, facts, buffer, message);
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        done = decode_jpeg(data, size, image, facts, cmyk, buffer, message);
    } else {
        set_message(message, "not a PNG or JPEG file");
    }
    if (!done) {
        image = photo_image{};
        error = message;
        return false;
    }
    // A CMYK image already went through its checked profile and now carries the working RGB, so
    // only other images are checked here; a damaged or unfit profile is dropped with a warning.
    if (!cmyk) {
        const std::string problem =
            facts.profile_damaged   ? std::string("the profile is damaged")
            : image.profile.empty() ? std::string()
                                    : photo_colour__profile_problem(image.profile, facts.pixels);
        if (!problem.empty()) {
            image.warnings.push_back("the embedded colour profile is set aside (" + problem +
                                     "); the colours are read as sRGB");
            image.profile.clear();
        }
    }
    // The orientation turns the pixels and the mask together, before the source sides are copied,
    // so source_width and source_height are the upright sides.
    if (!facts.orientation)
        image.warnings.push_back("the EXIF block is damaged; its orientation is ignored and the "
                                 "photo is taken as stored");
    else
        exif__apply_orientation(image.generic, image.opaque, *facts.orientation);
    image_generic& generic = image.generic;
    generic.source_width = generic.width;
    generic.source_height = generic.height;
    generic.colour_style = image_generic_full_colour;
    generic.flag = 1;
    // A mask that keeps every pixel is cleared, so an empty opaque means all pixels are kept; an
    // image with no kept pixel is refused.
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
    // The whole file is read into memory; only a stream failure (bad) counts as an error, since
    // reaching the end of the file is expected.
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
    // The file name is set only after a successful decode, because decode resets the image.
    image.generic.file_name = path;
    return true;
}

// Builds once per call the matrix from linear sRGB to XYZ adapted to white, and a 256-entry table
// of the sRGB decoding curve on a 0 to 100 scale; each call of the returned function is then three
// lookups and one matrix product.
std::function<colour_coordinates(std::uint8_t, std::uint8_t, std::uint8_t)>
photo_file__sRGB_to_XYZ(const colour_coordinates& white) {
    using matrix = std::array<std::array<double, 3>, 3>;
    auto apply = [](const matrix& m, const std::array<double, 3>& v) {
        return std::array<double, 3>{m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                                     m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                                     m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    };
    // IEC 61966-2-1: linear sRGB to XYZ (D65, white Y = 1).
    static constexpr matrix sRGB{
        {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
    // The sRGB white is the matrix applied to 100 on each channel, about (95.05, 100.0, 108.9);
    // Bradford takes it to white, and the adaptation is folded into to_XYZ.
    const matrix adapt =
        photo_colour__bradford(apply(sRGB, {100.0, 100.0, 100.0}), {white[0], white[1], white[2]});
    matrix to_XYZ{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                to_XYZ[i][j] += adapt[i][k] * sRGB[k][j];

    std::array<double, 256> linear{};
    for (int v = 0; v < 256; ++v) {
        const double c = v / 255.0;
        // The sRGB decoding curve is linear up to 0.04045 and a 2.4 power above it. Example: 128
        // gives c ≈ 0.502 and about 21.6.
        linear[v] = 100.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return [to_XYZ, linear, apply](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        const std::array<double, 3> XYZ = apply(to_XYZ, {linear[R], linear[G], linear[B]});
        return colour_coordinates{static_cast<float>(XYZ[0]), static_cast<float>(XYZ[1]),
                                  static_cast<float>(XYZ[2])};
    };
}

// The XYZ converter is built once here and captured, so its matrix and table are not rebuilt for
// each pixel.
photo_LCh_function photo_file__sRGB_to_LCh(const colour_coordinates& white) {
    return [to_XYZ = photo_file__sRGB_to_XYZ(white), white](std::uint8_t R, std::uint8_t G,
                                                            std::uint8_t B) {
        return translate__XYZ_to_LCh(to_XYZ(R, G, B), white);
    };
}

// The profile is tried first; an empty profile, or one that makes no transform, falls back to
// sRGB, so the result is never empty.
photo_LCh_function photo_file__LCh_of(const photo_image& image, const colour_coordinates& white) {
    if (!image.profile.empty())
        if (photo_LCh_function through_profile = photo_colour__profile_to_LCh(image.profile, white))
            return through_profile;
    return photo_file__sRGB_to_LCh(white);
}

photo_display_function photo_file__display_of(const photo_image& image) {
    // Unlike photo_file__LCh_of there is no sRGB fallback: an image without a profile, or whose
    // profile makes no transform, gets an empty function.
    return image.profile.empty() ? photo_display_function{}
                                 : photo_colour__profile_to_display(image.profile);
}
