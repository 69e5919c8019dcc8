// Photo import: PNG and JPEG files made here decoded into generic images, hostile files refused
// with a clear message, sRGB pixels taken to CIE LCh, and the tool's import followed by render.

#include "tests/support/test_home.h"
#include "tools/quaspect/photo_file.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Fields with defaults come last, so short aggregates such as {4, 2, 8, PNG_COLOR_TYPE_RGB} fill
// only size, depth and colour type.
struct png_spec {
    std::uint32_t width, height;
    int bit_depth, colour_type;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    // These are tRNS alpha values for the first palette entries. Palette entries beyond this list
    // stay opaque under the PNG rules.
    std::vector<png_byte> palette_alpha = {};
    // Colour chunks: an ICC profile; else the sRGB chunk; else a gamma (0: none).
    bytes profile = {};
    bool sRGB = false;
    double gamma = 0.0;
    // The TIFF data of an eXIf chunk, before the pixels or after them; none when empty.
    bytes exif = {};
    bool exif_after_pixels = false;
};

// This is libpng's write callback. The io pointer is the `bytes` vector handed to
// `png_set_write_fn`, so every chunk is appended in memory.
void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A PNG of the given layout; `rows` holds the raw samples (16-bit ones big-endian).
bytes make_png(const png_spec& spec, const bytes& rows) {
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point. The fixture then records a failure,
    // frees the structs and returns no bytes.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the fixture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The last argument is a null flush function, which a memory target does not need.
    png_set_write_fn(png, &out, append_bytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.palette_alpha.empty())
        png_set_tRNS(png, info, spec.palette_alpha.data(),
                     static_cast<int>(spec.palette_alpha.size()), nullptr);
    // Only one colour description is written. An ICC profile wins over the sRGB chunk, which wins
    // over a gamma.
    if (!spec.profile.empty())
        png_set_iCCP(png, info, "embedded", 0, spec.profile.data(),
                     static_cast<png_uint_32>(spec.profile.size()));
    else if (spec.sRGB)
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    else if (spec.gamma > 0.0)
        png_set_gAMA(png, info, spec.gamma);
    // `png_set_eXIf_1` takes a non-const pointer, so the spec's const bytes are copied into a
    // local buffer that the lambda hands over.
    bytes exif = spec.exif;
    auto set_exif = [&] {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    };
    if (!exif.empty() && !spec.exif_after_pixels)
        set_exif();
    // Chunks set before this call are written ahead of the pixel data. That is how an eXIf set
    // here lands before IDAT.
    png_write_info(png, info);
    // The row length is derived from the buffer. For 4 × 2 RGB at 8 bits it is 24 / 2 = 12 bytes.
    // For 2-bit grey it is 2 / 2 = 1 byte, holding four pixels.
    const std::size_t row_bytes = rows.size() / spec.height;
    std::vector<png_bytep> pointers;
    // libpng takes non-const row pointers, hence the const_cast.
    for (std::uint32_t y = 0; y < spec.height; ++y)
        pointers.push_back(const_cast<png_bytep>(rows.data() + y * row_bytes));
    // `png_write_image` runs the interlace passes itself, so Adam7 fixtures need no extra handling
    // here.
    png_write_image(png, pointers.data());
    // Given the info at the end as well, libpng would write its eXIf chunk a second time.
    const bool exif_at_end = !exif.empty() && spec.exif_after_pixels;
    if (exif_at_end)
        set_exif();
    // Passing the info writes chunks set after the pixels; a null info writes only the end of the
    // file.
    png_write_end(png, exif_at_end ? info : nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What a JPEG carries besides 8-bit RGB pixels.
struct jpeg_extras {
    // 1 grey, 3 RGB, 4 CMYK (stored inverted, as Adobe's files hold it).
    int components = 3;
    bytes profile = {};
    // Each written as an APP2 marker after the profile's own.
    std::vector<bytes> raw_app2 = {};
    // The TIFF data of an EXIF block; none when empty.
    bytes exif = {};
};

// libjpeg allocates the memory destination's buffer with malloc. It is copied into the result,
// then released with `std::free` after the encoder is destroyed.
bytes make_jpeg(std::uint32_t width, std::uint32_t height, const bytes& samples, int quality,
                bool progressive = false, const jpeg_extras& extras = {}) {
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = width;
    encoder.image_height = height;
    const int components = extras.components;
    encoder.input_components = components;
    // libjpeg needs `in_color_space` set before `jpeg_set_defaults`, which picks its defaults from
    // it. Any component count other than 1 or 4 is treated as RGB.
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&encoder);
    // Markers can only be written between `jpeg_start_compress` and the first scanline. That is
    // why the APP1 and APP2 markers are added here.
    jpeg_start_compress(&encoder, TRUE);
    if (!extras.exif.empty()) {
        // An EXIF APP1 payload is the identifier "Exif" followed by two zero bytes, and then the
        // TIFF data.
        bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), extras.exif.begin(), extras.exif.end());
        jpeg_write_marker(&encoder, JPEG_APP0 + 1, app1.data(),
                          static_cast<unsigned int>(app1.size()));
    }
    // `jpeg_write_icc_profile` splits a profile over as many APP2 markers as it needs. The
    // "several markers" case depends on this.
    if (!extras.profile.empty())
        jpeg_write_icc_profile(&encoder, extras.profile.data(),
                               static_cast<unsigned int>(extras.profile.size()));
    for (const bytes& app2 : extras.raw_app2)
        jpeg_write_marker(&encoder, JPEG_APP0 + 2, app2.data(),
                          static_cast<unsigned int>(app2.size()));
    // Rows are handed over one at a time. Each row starts `next_scanline × width × components`
    // bytes into the samples.
    while (encoder.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t{encoder.next_scanline} *
                                                                 width * components);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

// Rewrites the size in a PNG's IHDR chunk, with its checksum made right again.
bytes with_png_size(bytes png, std::uint32_t width, std::uint32_t height) {
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // In a PNG, the 8-byte signature, the 4-byte length and "IHDR" put the width at offset 16 and
    // the height at 20. The CRC at 29 covers the 17 bytes of type and data from offset 12.
    put(16, width);
    put(20, height);
    put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// Rewrites the size in a JPEG's first frame header.
bytes with_jpeg_size(bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // The loop looks for a baseline (0xC0) or progressive (0xC2) frame marker. Its height then
    // sits 5 bytes after the 0xFF and its width 7 bytes after. The bound keeps `i + 8` inside the
    // data.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

bytes gradient_rgb(std::uint32_t width, std::uint32_t height) {
    bytes rgb;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // With 32 columns and 16 rows the values stay in range: red tops out at 31 × 8 = 248
            // and blue falls from 255 to 131.
            rgb.push_back(static_cast<std::uint8_t>(x * 8));
            rgb.push_back(static_cast<std::uint8_t>(y * 8));
            rgb.push_back(static_cast<std::uint8_t>(255 - x * 4));
        }
    return rgb;
}

// A decoding failure is recorded but not fatal. The caller then sees the image as the decoder left
// it.
photo_image decode(const bytes& file) {
    photo_image image;
    std::string error;
    EXPECT_TRUE(photo_file__decode(file.data(), file.size(), image, error)) << error;
    return image;
}

TEST(PhotoFile, PngLayoutsBecomeEightBitRgbWithTransparentPixelsMarked) {
    // 4 x 2 pixels in each layout; the expected R, G, B and opacity of every pixel.
    struct case_t {
        const char* name;
        png_spec spec;
        bytes samples;
        bytes rgb;
        std::vector<std::uint8_t> opaque; // empty: all opaque
    };
    const bytes rgb8 = {10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120,
                        130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240};
    bytes rgb16; // each 8-bit value v as v * 257 + 128: rounds back to v
    for (std::uint8_t v : rgb8) {
        // For v = 160 this gives 41220, whose high byte is 161. Only a decoder that scales 16 bits
        // down (41220 × 255 / 65535 ≈ 160.4) gets back 160, which the expected `rgb8` requires.
        const unsigned wide = v * 257u + 100u;
        rgb16.push_back(static_cast<std::uint8_t>(wide >> 8));
        rgb16.push_back(static_cast<std::uint8_t>(wide));
    }
    // Pixel 2 gets alpha 0 and pixel 5 gets alpha 1. The expected opacity marks only pixel 2, so
    // any alpha above 0 counts as opaque.
    bytes rgba8;
    for (std::size_t i = 0; i < 8; ++i) {
        rgba8.insert(rgba8.end(), rgb8.begin() + 3 * i, rgb8.begin() + 3 * i + 3);
        rgba8.push_back(i == 2 ? 0 : i == 5 ? 1 : 255);
    }
    // With tRNS {255, 0}, index 0 is opaque, index 1 transparent, and index 2, beyond the list,
    // opaque. The indices {0,1,2,0,2,1,0,1} therefore give opacity {1,0,1,1,1,0,1,0}.
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // 2-bit grey levels 0 to 3 scale to 0, 85, 170 and 255. The two sample bytes hold levels
    // 0,1,2,3 and then 3,2,1,0.
    const bytes grey_rgb = {0,   0,   0,   85,  85,  85,  170, 170, 170, 255, 255, 255,
                            255, 255, 255, 170, 170, 170, 85,  85,  85,  0,   0,   0};
    const case_t cases[] = {
        {"rgb 8", {4, 2, 8, PNG_COLOR_TYPE_RGB}, rgb8, rgb8, {}},
        {"rgb 16", {4, 2, 16, PNG_COLOR_TYPE_RGB}, rgb16, rgb8, {}},
        {"rgb 8 interlaced", {4, 2, 8, PNG_COLOR_TYPE_RGB, true}, rgb8, rgb8, {}},
        {"rgba 8", {4, 2, 8, PNG_COLOR_TYPE_RGBA}, rgba8, rgb8, {1, 1, 0, 1, 1, 1, 1, 1}},
        {"palette with transparency",
         {4, 2, 8, PNG_COLOR_TYPE_PALETTE, false, palette, {255, 0}},
         {0, 1, 2, 0, 2, 1, 0, 1},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 0},
         {1, 0, 1, 1, 1, 0, 1, 0}},
        {"grey 2", {4, 2, 2, PNG_COLOR_TYPE_GRAY}, {0b00011011, 0b11100100}, grey_rgb, {}},
        {"grey alpha 16",
         {4, 2, 16, PNG_COLOR_TYPE_GRAY_ALPHA},
         {0,   0,   255, 255, 0x55, 0x55, 0,   0,   0xAA, 0xAA, 255, 255, 255, 255, 255, 255,
          255, 255, 255, 255, 0xAA, 0xAA, 255, 255, 0x55, 0x55, 255, 255, 0,   0,   255, 255},
         grey_rgb,
         {1, 0, 1, 1, 1, 1, 1, 1}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Every layout, whatever its depth, palette or interlacing, must come out as 4 × 2 pixels
        // of 24-bit RGB.
        const photo_image image = decode(make_png(c.spec, c.samples));
        EXPECT_EQ(image.generic.width, 4u);
        EXPECT_EQ(image.generic.height, 2u);
        EXPECT_EQ(image.generic.depth_kind, image_generic_24_bit);
        EXPECT_TRUE(image_generic__is_consistent(image.generic));
        EXPECT_EQ(image.generic.pixels, c.rgb);
        EXPECT_EQ(image.opaque, c.opaque);
    }
}

TEST(PhotoFile, JpegDecodesNearItsSourcePixels) {
    const bytes rgb = gradient_rgb(32, 16);
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // Quality 100 still loses detail to chroma subsampling and the DCT, hence the tolerance of
        // 12 per channel.
        const photo_image image = decode(make_jpeg(32, 16, rgb, 100, progressive));
        ASSERT_EQ(image.generic.pixels.size(), rgb.size());
        EXPECT_TRUE(image.opaque.empty());
        int worst = 0;
        for (std::size_t i = 0; i < rgb.size(); ++i)
            worst = std::max(worst, std::abs(int{image.generic.pixels[i]} - int{rgb[i]}));
        EXPECT_LE(worst, 12);
    }
}

TEST(PhotoFile, HostileFilesEndInAClearError) {
    const bytes rgb = gradient_rgb(32, 16);
    const bytes png = make_png({32, 16, 8, PNG_COLOR_TYPE_RGB}, rgb);
    const bytes jpeg = make_jpeg(32, 16, rgb, 90);
    // Both pixels have alpha 0, so the image has nothing left to import.
    const bytes transparent_png =
        make_png({2, 1, 8, PNG_COLOR_TYPE_RGBA}, {1, 2, 3, 0, 4, 5, 6, 0});
    // This keeps the JPEG's first two bytes and follows them with a frame marker segment that is
    // too short.
    bytes jpeg_garbage(jpeg.begin(), jpeg.begin() + 2);
    jpeg_garbage.insert(jpeg_garbage.end(), {0xFF, 0xC0, 0x00, 0x02, 0x13, 0x37, 0x00});
    struct case_t {
        const char* name;
        bytes file;
        const char* message;
    };
    const case_t cases[] = {
        {"empty", {}, "not a PNG or JPEG file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG file"},
        {"png signature only", bytes(png.begin(), png.begin() + 8), "damaged PNG"},
        {"png cut in its pixels", bytes(png.begin(), png.begin() + png.size() / 2), "truncated"},
        {"png without its end", bytes(png.begin(), png.end() - 12), "damaged PNG"},
        {"png side beyond 65535", with_png_size(png, 70000, 16),
         "sides beyond 65,535 pixels are refused"},
        {"png of too many pixels", with_png_size(png, 60000, 60000), "pixels are refused"},
        {"png of 0 x 0", with_png_size(png, 0, 0), "the image is 0 x 0 pixels: it has no pixels"},
        {"png of 32 x 0", with_png_size(png, 32, 0),
         "the image is 32 x 0 pixels: it has no pixels"},
        {"png claiming more than it holds", with_png_size(png, 20000, 10000),
         "cannot come from a file of"},
        {"png bad checksum",
         [&] {
             // Flipping one bit of the IHDR checksum at offset 29 leaves the header data intact
             // but no longer matching its CRC.
             bytes b = png;
             b[29] ^= 1;
             return b;
         }(),
         "damaged PNG"},
        {"png all transparent", transparent_png, "every pixel is transparent"},
        {"jpeg cut in its pixels", bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3),
         "damaged JPEG"},
        {"jpeg header only", bytes(jpeg.begin(), jpeg.begin() + 20), "damaged JPEG"},
        {"jpeg of too many pixels", with_jpeg_size(jpeg, 65000, 65000), "pixels are refused"},
        {"jpeg larger than its data", with_jpeg_size(jpeg, 4000, 3000), "damaged JPEG"},
        {"jpeg bad frame", jpeg_garbage, "damaged JPEG"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        photo_image image;
        // The width is preset to a non-zero value. This checks that a failed decode resets the
        // image, leaving width 0 and no pixels.
        image.generic.width = 7;
        std::string error;
        EXPECT_FALSE(photo_file__decode(c.file.data(), c.file.size(), image, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(image.generic.pixels.empty());
        EXPECT_EQ(image.generic.width, 0u);
    }
}

TEST(PhotoFile, SrgbPixelsTakeTheirLchFromTheStandardAndWhiteStaysNeutral) {
    // D65/2 white as the library serves it: the sRGB primaries' CIE values.
    const auto D65 = photo_file__sRGB_to_LCh({95.047f, 100.0f, 108.883f});
    struct case_t {
        std::uint8_t R, G, B;
        float L, C, h;
    };
    const case_t cases[] = {{255, 0, 0, 53.24f, 104.55f, 0.6997f},
                            {0, 0, 255, 32.30f, 133.81f, -0.9375f},
                            {128, 128, 128, 53.59f, 0.0f, 0.0f}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(int{c.R} * 65536 + int{c.G} * 256 + c.B);
        const colour_coordinates LCh = D65(c.R, c.G, c.B);
        EXPECT_NEAR(LCh[0], c.L, 0.05);
        EXPECT_NEAR(LCh[1], c.C, 0.1);
        // A grey has no defined hue, so its hue is checked only when chroma is above 0.
        if (c.C > 0) {
            EXPECT_NEAR(LCh[2], c.h, 0.002);
        }
    }
    // Under illuminant A the white and the greys are adapted, not yellowed or blued.
    const auto A = photo_file__sRGB_to_LCh({109.850f, 100.0f, 35.585f});
    for (const std::uint8_t v : {std::uint8_t{255}, std::uint8_t{60}}) {
        const colour_coordinates LCh = A(v, v, v);
        EXPECT_NEAR(LCh[1], 0.0f, 0.02) << int{v};
    }
    EXPECT_NEAR(A(255, 255, 255)[0], 100.0f, 0.01);
}

// ---- Colour profiles and orientation --------------------------------------------------------

bytes read_bytes(const char* path) {
    // A missing file leaves the stream failed and the iterator range empty, so the result is an
    // empty vector.
    std::ifstream file(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The first call only asks for the size. The profile is closed afterwards, so a caller must not
// use its handle again.
bytes saved_profile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    bytes out(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, out.data(), &size));
    cmsCloseProfile(profile);
    return out;
}

// The Adobe RGB (1998) primaries with three tone curves of 20,000 entries each: a profile too
// large for one JPEG marker.
bytes large_adobe_profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    // The white is D65's chromaticity. The curve exponent 563/256 is about 2.199.
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    std::vector<cmsUInt16Number> table(20000);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(
            std::lround(65535.0 * std::pow(i / 19999.0, 563.0 / 256.0)));
    cmsToneCurve* curves[3];
    for (cmsToneCurve*& curve : curves)
        curve = cmsBuildTabulatedToneCurve16(nullptr, 20000, table.data());
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurveTriple(curves);
    const bytes saved = saved_profile(profile);
    // 65519 bytes is the most ICC data one APP2 marker can hold. Three 16-bit curves of 20,000
    // entries push the saved profile beyond it.
    EXPECT_GT(saved.size(), 65519u);
    return saved;
}

// The CIE Lab a CMYK fixture prints: linear in the inks (0 .. 1).
std::array<double, 3> printed_Lab(double c, double m, double y, double k) {
    return {90 - 20 * c - 30 * m - 10 * y - 50 * k, -30 * c + 50 * m - 5 * y,
            -20 * c - 10 * m + 60 * y};
}

// `cmsStageSampleCLut16bit` calls this for each grid node. The 16-bit inks are scaled to 0 .. 1,
// and returning TRUE keeps the sampling going.
int sample_printed_Lab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const std::array<double, 3> Lab =
        printed_Lab(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0);
    const cmsCIELab lab{Lab[0], Lab[1], Lab[2]};
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// A CMYK output profile whose inks print `printed_Lab`.
bytes cmyk_profile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // The grid has 3 nodes per ink, 81 in all. `printed_Lab` is linear in the inks, so
    // interpolating this grid reproduces it between the nodes as well.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 3, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, sample_printed_Lab, nullptr, 0);
    // The A curves, the grid and the B curves of a lutAtoB tag.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, grid);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(lut);
    return saved_profile(profile);
}

// `flat` repeats one pixel's samples `pixels` times, for one to four components alike.
bytes flat(std::uint32_t pixels, const bytes& value) {
    bytes out;
    for (std::uint32_t i = 0; i < pixels; ++i)
        out.insert(out.end(), value.begin(), value.end());
    return out;
}

const colour_coordinates D65_white{95.047f, 100.0f, 108.883f};
const colour_coordinates D50_white{96.42f, 100.0f, 82.49f};

// The LCh of the middle pixel under the white, and the photo's warnings.
std::pair<colour_coordinates, std::string> middle_LCh(const bytes& file,
                                                      const colour_coordinates& white) {
    const photo_image image = decode(file);
    std::string warnings;
    for (const std::string& w : image.warnings)
        warnings += w + "\n";
    if (image.generic.pixels.empty())
        return {{}, warnings};
    const std::size_t at =
        3 * (std::size_t{image.generic.height / 2} * image.generic.width + image.generic.width / 2);
    const std::uint8_t* p = image.generic.pixels.data() + at;
    return {photo_file__LCh_of(image, white)(p[0], p[1], p[2]), warnings};
}

TEST(PhotoFile, ColoursAreReadThroughTheProfileTheFileCarries) {
    // The system profile must be installed. Without it the read gives an empty vector and the test
    // stops here.
    const bytes adobe = read_bytes("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(adobe.empty()) << "the Adobe RGB compatible profile (icc-profiles-free)";
    const bytes green = flat(16 * 16, {0, 200, 0});
    const bytes grey = flat(16 * 16, {128, 128, 128});
    const bytes bogus(300, 0x5A);
    // A second part of a profile in one part: the parts do not fit together.
    const bytes stray_part = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 2, 1, 7};
    // The default grey curve is replaced by a gamma of 1.0. Grey 128 then means Y ≈ 0.502, giving
    // L = 116 × 0.502^(1/3) − 16 ≈ 76.2, against 53.6 when read as sRGB.
    cmsHPROFILE linear_grey_profile = cmsCreateGrayProfile(cmsD50_xyY(), nullptr);
    {
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsWriteTag(linear_grey_profile, cmsSigGrayTRCTag, linear);
        cmsFreeToneCurve(linear);
    }
    const bytes linear_grey = saved_profile(linear_grey_profile);
    const png_spec rgb_png{16, 16, 8, PNG_COLOR_TYPE_RGB};
    auto png_with = [&](png_spec spec, const bytes& pixels) { return make_png(spec, pixels); };
    png_spec adobe_png = rgb_png;
    adobe_png.profile = adobe;
    png_spec srgb_png = rgb_png;
    srgb_png.sRGB = true;
    png_spec linear_png = rgb_png;
    linear_png.gamma = 1.0;
    struct case_t {
        const char* name;
        bytes file;
        float L, C;
        const char* warning; // "": none
    };
    // The same green bytes read with the Adobe RGB profile give chroma 138 instead of 100.4. The
    // damaged and mismatched cases must fall back to the sRGB values and warn.
    const case_t cases[] = {
        {"png without colour chunks", png_with(rgb_png, green), 71.0f, 100.4f, ""},
        {"png with an Adobe RGB profile", png_with(adobe_png, green), 67.1f, 138.0f, ""},
        {"jpeg with an Adobe RGB profile", make_jpeg(16, 16, green, 100, false, {3, adobe}), 67.1f,
         138.0f, ""},
        {"jpeg with a profile over several markers",
         make_jpeg(16, 16, green, 100, false, {3, large_adobe_profile()}), 67.1f, 138.0f, ""},
        {"png with the sRGB chunk", png_with(srgb_png, grey), 53.6f, 0.0f, ""},
        {"png of linear gamma", png_with(linear_png, grey), 76.2f, 0.0f, ""},
        {"grey jpeg of a linear grey profile",
         make_jpeg(16, 16, flat(16 * 16, {128}), 100, false, {1, linear_grey}), 76.2f, 0.0f, ""},
        {"grey jpeg without a profile", make_jpeg(16, 16, flat(16 * 16, {128}), 100, false, {1}),
         53.6f, 0.0f, ""},
        {"jpeg with a damaged profile", make_jpeg(16, 16, green, 100, false, {3, bogus}), 71.0f,
         100.4f, "the profile is damaged"},
        {"jpeg with profile parts that do not fit",
         make_jpeg(16, 16, green, 100, false, {3, {}, {stray_part}}), 71.0f, 100.4f,
         "the profile is damaged"},
        {"grey profile in an RGB jpeg", make_jpeg(16, 16, green, 100, false, {3, linear_grey}),
         71.0f, 100.4f, "describes grey pixels, not RGB ones"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [LCh, warnings] = middle_LCh(c.file, D65_white);
        EXPECT_NEAR(LCh[0], c.L, 1.0);
        EXPECT_NEAR(LCh[1], c.C, 1.5);
        // An empty expected warning means the decode must produce no warning at all.
        if (*c.warning == '\0') {
            EXPECT_EQ(warnings, "");
        } else {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
            EXPECT_NE(warnings.find("read as sRGB"), std::string::npos) << warnings;
        }
    }
}

TEST(PhotoFile, CmykJpegsNeedTheirProfile) {
    const bytes profile = cmyk_profile();
    // Inks (0 .. 255) stored inverted; the colour under the D50 white is the profile's own Lab.
    const std::array<std::array<double, 4>, 3> inks{
        {{0, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}}};
    for (const auto& ink : inks) {
        // For ink {0, 255, 255, 0} this gives Lab (90 − 30 − 10, 50 − 5, −10 + 60) = (50, 45, 50).
        // The expected chroma is then hypot(45, 50) ≈ 67.3.
        const std::array<double, 3> Lab =
            printed_Lab(ink[0] / 255, ink[1] / 255, ink[2] / 255, ink[3] / 255);
        bytes stored;
        // The inks are inverted as written, so 0 ink is stored as 255.
        for (const double v : ink)
            stored.push_back(static_cast<std::uint8_t>(255 - v));
        const auto [LCh, warnings] = middle_LCh(
            make_jpeg(16, 16, flat(16 * 16, stored), 100, false, {4, profile}), D50_white);
        // Under the D50 white the LCh must match the profile's Lab with no warning.
        EXPECT_EQ(warnings, "");
        EXPECT_NEAR(LCh[0], Lab[0], 1.0);
        EXPECT_NEAR(LCh[1], std::hypot(Lab[1], Lab[2]), 1.5);
    }
    const bytes without = make_jpeg(16, 16, flat(16 * 16, {0, 0, 0, 0}), 100, false, {4});
    const bytes damaged =
        make_jpeg(16, 16, flat(16 * 16, {0, 0, 0, 0}), 100, false, {4, bytes(300, 0x5A)});
    // For CMYK, a missing or damaged profile ends the decode with an error, where an RGB file
    // would only warn and fall back to sRGB.
    for (const auto& [file, message] :
         {std::pair{without, "without an embedded colour profile is refused"},
          std::pair{damaged, "embedded colour profile cannot be used: the profile is damaged"}}) {
        photo_image image;
        std::string error;
        EXPECT_FALSE(photo_file__decode(file.data(), file.size(), image, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// The TIFF data of an EXIF block whose first directory holds `entry` (tag, type, count, value).
bytes exif_tiff(bool little_endian, std::array<std::uint32_t, 4> entry) {
    // The TIFF header is the byte-order mark followed by 42, written in that byte order.
    bytes t = little_endian ? bytes{'I', 'I', 42, 0} : bytes{'M', 'M', 0, 42};
    auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            t.push_back(static_cast<std::uint8_t>(little_endian ? v >> (8 * i)
                                                                : v >> (8 * (size - 1 - i))));
    };
    // The first directory starts at offset 8, right after the header, and holds one entry.
    put(8, 4);
    put(1, 2);
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
    // A 2-byte value is padded with two zero bytes to fill the entry's 4-byte value field. A
    // next-directory offset of 0 then ends the chain, making a block of 26 bytes.
    put(entry[3], 2);
    put(0, 2);
    put(0, 4);
    return t;
}

TEST(PhotoFile, ExifOrientationTurnsThePhotoUpright) {
    // 64 x 32 pixels stored as four quadrants, red and green above blue and white.
    bytes rgb;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const bool right = x >= 32, bottom = y >= 16;
            const bytes colour = bottom ? (right ? bytes{255, 255, 255} : bytes{0, 0, 255})
                                        : (right ? bytes{0, 255, 0} : bytes{255, 0, 0});
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
    // The quadrants as shown: top left, top right, bottom left, bottom right.
    struct case_t {
        int orientation;
        bool little_endian;
        const char* shown;
    };
    // Byte order alternates from case to case, so both orders are read. Under orientation 3 the
    // photo turns 180°, and the top left shows the former bottom-right white: "WBGR".
    const case_t cases[] = {{1, true, "RGBW"},  {2, false, "GRWB"}, {3, true, "WBGR"},
                            {4, false, "BWRG"}, {5, true, "RBGW"},  {6, false, "BRWG"},
                            {7, true, "WGBR"},  {8, false, "GWRB"}};
    auto letter = [](const std::uint8_t* p) {
        // Red and green both above 128 read as W, red alone as R, green alone as G, and anything
        // else as B.
        return p[0] > 128 ? (p[1] > 128 ? 'W' : 'R') : p[1] > 128 ? 'G' : 'B';
    };
    // The block in a JPEG's APP1 marker, and in a PNG's eXIf chunk before or after the pixels.
    auto photos = [&](const bytes& tiff) {
        jpeg_extras extras;
        extras.exif = tiff;
        png_spec before{64, 32, 8, PNG_COLOR_TYPE_RGB};
        before.exif = tiff;
        png_spec after = before;
        after.exif_after_pixels = true;
        const bytes last = make_png(after, rgb);
        auto at = [&](const char* kind) {
            return std::search(last.begin(), last.end(), kind, kind + 4) - last.begin();
        };
        // This confirms the eXIf chunk really follows the pixel data in the "after" PNG.
        EXPECT_GT(at("eXIf"), at("IDAT"));
        return std::vector<std::pair<const char*, bytes>>{
            {"JPEG", make_jpeg(64, 32, rgb, 100, false, extras)},
            {"PNG, eXIf before the pixels", make_png(before, rgb)},
            {"PNG, eXIf after the pixels", last}};
    };
    for (const case_t& c : cases) {
        for (const auto& [container, file] :
             photos(exif_tiff(c.little_endian, {274, 3, 1, std::uint32_t(c.orientation)}))) {
            SCOPED_TRACE(std::string(container) + ", orientation " + std::to_string(c.orientation));
            const photo_image image = decode(file);
            // Orientations 5 to 8 turn the photo a quarter turn, so width and height swap to 32 ×
            // 64.
            const bool turned = c.orientation >= 5;
            ASSERT_EQ(image.generic.width, turned ? 32u : 64u);
            ASSERT_EQ(image.generic.height, turned ? 64u : 32u);
            EXPECT_TRUE(image.warnings.empty());
            const std::uint32_t w = image.generic.width, h = image.generic.height;
            std::string shown;
            // The four points are the centres of the quadrants of the upright image.
            for (const auto& [x, y] :
                 {std::pair{w / 4, h / 4}, std::pair{3 * w / 4, h / 4}, std::pair{w / 4, 3 * h / 4},
                  std::pair{3 * w / 4, 3 * h / 4}})
                shown += letter(image.generic.pixels.data() + 3 * (std::size_t{y} * w + x));
            EXPECT_EQ(shown, c.shown);
        }
    }
    // Damaged blocks: an orientation out of range, of the wrong type, a directory beyond the end,
    // a byte order that is none (which libpng itself sets aside).
    bytes beyond = exif_tiff(true, {274, 3, 1, 6});
    // In little-endian order byte 4 is the low byte of the directory offset. 200 points far past
    // the 26-byte block.
    beyond[4] = 200;
    bytes no_order = exif_tiff(true, {274, 3, 1, 6});
    // With these bytes the block starts with neither "II" nor "MM".
    no_order[0] = 'X';
    no_order[1] = 'Y';
    // The damaged blocks are orientation 9, outside 1 to 8, and a LONG instead of a SHORT, besides
    // the two built above.
    for (const bytes& tiff :
         {exif_tiff(true, {274, 3, 1, 9}), exif_tiff(false, {274, 4, 1, 6}), beyond, no_order}) {
        for (const auto& [container, file] : photos(tiff)) {
            SCOPED_TRACE(container);
            const photo_image image = decode(file);
            EXPECT_EQ(image.generic.width, 64u);
            // A damaged block must leave the photo unturned (width 64) with exactly one warning.
            ASSERT_EQ(image.warnings.size(), 1u);
            EXPECT_NE(image.warnings[0].find("EXIF block is damaged"), std::string::npos);
        }
    }
}

// ---- The tool --------------------------------------------------------------------------------

struct run_result {
    int status;
    std::string output, errors;
};

run_result run_tool(const std::string& arguments) {
    const auto out = quaspect_test::home() / "stdout.txt";
    const auto err = quaspect_test::home() / "stderr.txt";
    // The arguments are pasted into a shell command as they stand, so callers wrap paths in single
    // quotes. The tool's state goes to "state" under the test home.
    const std::string command = std::string("'") + QUASPECT_TOOL + "' --home '" +
                                (quaspect_test::home() / "state").string() + "' " + arguments +
                                " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // A tool that does not exit normally, such as one ended by a signal, reports status −1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, quaspect_test::read_file(out),
            quaspect_test::read_file(err)};
}

std::string path_of(const std::string& name) {
    return (quaspect_test::home() / name).string();
}

// 48 x 32 pixels: a blue wall of gentle gradient on the left two thirds (the largest region), a
// red ball on the right, and a transparent 8 x 8 corner in the PNG.
bytes scene_rgba(bool with_transparency) {
    bytes rgba;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 48; ++x) {
            // The wall is the 32 × 32 = 1024 pixels left of x = 32. Its shade (x + y) / 8 runs
            // from 0 to 9.
            const bool wall = x < 32;
            const auto shade = static_cast<std::uint8_t>((x + y) / 8);
            rgba.push_back(wall ? 40 + shade : 200);
            rgba.push_back(wall ? 70 + shade : 30);
            rgba.push_back(wall ? 180 - shade : 40 + shade);
            // The transparent corner is x 40 to 47, y 0 to 7: 64 pixels inside the ball's side.
            rgba.push_back(with_transparency && x >= 40 && y < 8 ? 0 : 255);
        }
    return rgba;
}

// Imports the photo and renders it with the principal object turned a warm yellow, far from the
// wall's blue. Every pixel of the principal object changes, and the principal object is the
// wall; every other pixel keeps its value (within the rounding of a round trip through LCh),
// and pixels left out stay transparent. Answers the import's object count.
int import_and_render(const std::string& photo_name, const bytes& file) {
    const std::string photo = path_of(photo_name);
    const std::string lch = path_of(photo_name + ".lch");
    const std::string rendered = path_of(photo_name + ".render.png");
    quaspect_test::write_file(photo, std::string(file.begin(), file.end()));
    photo_image source;
    std::string error;
    EXPECT_TRUE(photo_file__read(photo, source, error)) << error;

    const run_result imported = run_tool("--json import '" + photo + "' '" + lch + "'");
    EXPECT_EQ(imported.status, 0) << imported.errors;
    const std::size_t at = imported.output.find("\"principal_pixels\":");
    EXPECT_NE(at, std::string::npos) << imported.output;
    // 19 is the length of `"principal_pixels":`, so `stoul` starts at the number.
    const std::size_t principal_pixels =
        at == std::string::npos ? 0 : std::stoul(imported.output.substr(at + 19));
    // The rendering colour is given as three numbers, with no `--srgb` or colour file.
    const run_result render = run_tool("render '" + lch + "' 60 65 10 --output '" + rendered + "'");
    EXPECT_EQ(render.status, 0) << render.errors;

    photo_image out;
    EXPECT_TRUE(photo_file__read(rendered, out, error)) << error;
    if (out.generic.width != 48 || out.generic.height != 32) {
        ADD_FAILURE() << "rendered size " << out.generic.width << " x " << out.generic.height;
        return 0;
    }
    std::size_t changed = 0, wall = 0;
    for (std::size_t i = 0; i < 48 * 32; ++i) {
        SCOPED_TRACE(std::to_string(i % 48) + ", " + std::to_string(i / 48));
        // A pixel left out of the source must stay transparent in the rendering and is not
        // counted.
        if (!source.opaque.empty() && !source.opaque[i]) {
            EXPECT_EQ(out.opaque.at(i), 0);
            continue;
        }
        EXPECT_TRUE(out.opaque.empty() || out.opaque[i]);
        const std::uint8_t* was = source.generic.pixels.data() + 3 * i;
        const std::uint8_t* now = out.generic.pixels.data() + 3 * i;
        // Wall pixels have blue above red by 140 − 2 × shade, at least 122. Ball pixels have red
        // 200 against blue of at most 49.
        const bool blue = was[2] > was[0] + 60;
        wall += blue;
        bool differs = false;
        // Differences of 1 per channel are taken as rounding from the round trip through LCh.
        for (int k = 0; k < 3; ++k)
            differs = differs || std::abs(int{now[k]} - int{was[k]}) > 1;
        if (differs) {
            ++changed;
            // Blue before, yellow (red and green above blue) after.
            EXPECT_TRUE(blue);
            EXPECT_GT(now[0], now[2] + 100);
            EXPECT_GT(now[1], now[2] + 100);
        }
    }
    // The count of changed pixels must equal the principal pixels the import reported.
    EXPECT_EQ(changed, principal_pixels);
    // The wall is the principal object, all of it or (in a JPEG) all but its blurred edge.
    EXPECT_LE(changed, wall);
    EXPECT_GE(changed, wall * 9 / 10);
    const std::size_t objects = imported.output.find("\"objects\":");
    // 10 is the length of `"objects":`.
    return objects == std::string::npos ? 0 : std::stoi(imported.output.substr(objects + 10));
}

TEST(PhotoImport, PngAndJpegImportedThenRenderedRecolourOnlyThePrincipalObject) {
    const bytes rgba = scene_rgba(true);
    // Two flat-enough regions: the wall (1024 pixels) and the ball.
    EXPECT_EQ(import_and_render("scene.png", make_png({48, 32, 8, PNG_COLOR_TYPE_RGBA}, rgba)), 2);
    bytes rgb;
    const bytes opaque_rgba = scene_rgba(false);
    for (std::size_t i = 0; i < opaque_rgba.size(); i += 4)
        rgb.insert(rgb.end(), opaque_rgba.begin() + i, opaque_rgba.begin() + i + 3);
    EXPECT_GE(import_and_render("scene.jpg", make_jpeg(48, 32, rgb, 95)), 2);
}

TEST(PhotoImport, DamagedProfileWarnsAndTheChoiceOfObjectsIsHonoured) {
    // Two blue patches that do not touch on a white ground.
    bytes rgb;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            // Two 16 × 16 patches sit 16 columns apart on a white ground.
            const bool patch = y >= 8 && y < 24 && ((x >= 8 && x < 24) || (x >= 40 && x < 56));
            const bytes colour = patch ? bytes{20, 40, 200} : bytes{250, 250, 250};
            rgb.insert(rgb.end(), colour.begin(), colour.end());
        }
    auto import = [&](const std::string& name, const bytes& file, const std::string& options) {
        const std::string photo = path_of(name);
        quaspect_test::write_file(photo, std::string(file.begin(), file.end()));
        return run_tool("--json import '" + photo + "' '" + path_of(name + ".lch") + "' " +
                        options);
    };
    auto objects = [](const run_result& result) {
        EXPECT_EQ(result.status, 0) << result.errors;
        const std::size_t at = result.output.find("\"objects\":");
        return at == std::string::npos ? 0 : std::stoi(result.output.substr(at + 10));
    };
    const bytes png = make_png({64, 32, 8, PNG_COLOR_TYPE_RGB}, rgb);
    // By default the import finds 3 objects: the ground and both patches. `--by colour` joins the
    // two blue patches into one, and `--by shape` is refused with status 2.
    EXPECT_EQ(objects(import("patches.png", png, "")), 3);
    EXPECT_EQ(objects(import("patches.png", png, "--by colour")), 2);
    EXPECT_EQ(import("patches.png", png, "--by shape").status, 2);

    const run_result damaged =
        import("patches.jpg", make_jpeg(64, 32, rgb, 100, false, {3, bytes(300, 0x5A)}), "");
    // A damaged profile in an RGB JPEG does not stop the import. It only warns on stderr, naming
    // the file.
    EXPECT_EQ(damaged.status, 0) << damaged.errors;
    EXPECT_NE(damaged.errors.find("warning: " + path_of("patches.jpg") +
                                  ": the embedded colour profile is set aside"),
              std::string::npos)
        << damaged.errors;
}

TEST(PhotoImport, BadInputEndsInAnErrorAndWritesNothing) {
    const bytes rgb = gradient_rgb(32, 16);
    const bytes png = make_png({32, 16, 8, PNG_COLOR_TYPE_RGB}, rgb);
    // Removing the last 40 bytes cuts the PNG inside its data.
    quaspect_test::write_file(path_of("cut.png"), std::string(png.begin(), png.end() - 40));
    quaspect_test::write_file(path_of("good.png"), std::string(png.begin(), png.end()));
    struct case_t {
        const char* name;
        std::string arguments;
        int status;
        const char* message;
    };
    // Unreadable input ends with status 1. A bad option value ends with 2.
    const case_t cases[] = {
        {"missing file", "import '" + path_of("none.png") + "' '" + path_of("out.lch") + "'", 1,
         "cannot be read"},
        {"truncated png", "import '" + path_of("cut.png") + "' '" + path_of("out.lch") + "'", 1,
         "damaged PNG"},
        {"negative tolerance",
         "import '" + path_of("good.png") + "' '" + path_of("out.lch") + "' --tolerance -1", 2,
         "tolerance"},
        {"tolerance not a number",
         "import '" + path_of("good.png") + "' '" + path_of("out.lch") + "' --tolerance nan", 2,
         "tolerance"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result result = run_tool(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        // No case may leave an output file, whatever the cause of the failure.
        EXPECT_FALSE(std::filesystem::exists(path_of("out.lch")));
    }
}

} // namespace
