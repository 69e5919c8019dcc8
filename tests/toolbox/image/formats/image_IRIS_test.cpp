/*
 * Tests the IRIS image reader and writer by building IRIS files byte by byte in memory and
 * checking what the reader makes of them. make_iris lays out the 512-byte big-endian header, then
 * either verbatim channel planes or run-length rows with their offset and length tables.
 * read_bytes passes those bytes through a memory stream while capturing stdout, where the reader
 * prints its warnings. The tests cover row compression, one to four channels in both storages,
 * truncated and refused files, header oddities the reader still accepts, and files written through
 * the converter and read back.
 */
#include "tests/support/test_home.h"
#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_IRIS.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes_t = std::vector<std::uint8_t>;

// Writes the low 16 bits of v big-endian; at() throws std::out_of_range instead of growing b, so
// the buffer must already be long enough.
void be16(bytes_t& b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(v);
}
// High half first, so 0x00010000 becomes the bytes 00 01 00 00.
void be32(bytes_t& b, std::size_t at, std::uint32_t v) {
    be16(b, at, v >> 16);
    be16(b, at + 2, v & 0xFFFF);
}
// Big-endian readers matching be16 and be32, used on the files the writer leaves.
std::uint32_t get16(const bytes_t& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 8 | b.at(at + 1);
}
std::uint32_t get32(const bytes_t& b, std::size_t at) {
    return get16(b, at) << 16 | get16(b, at + 2);
}

// A 3 x 2 image keeps files small: a verbatim three-channel file is 512 + 3 * 2 * 3 = 530 bytes,
// the size quoted by a refusal below.
constexpr std::uint32_t W = 3, H = 2;
// Channel value of the pixel at (x, y), y counted from the top: every pixel and channel differs,
// so a flipped or mirrored image, or swapped channels, cannot pass.
std::uint8_t value(std::uint32_t z, std::uint32_t x, std::uint32_t y) {
    // For z = 2, x = 1, y = 0 this gives 202; a fourth channel wraps past 255 in the cast, but the
    // tests compare only the first three channels.
    return static_cast<std::uint8_t>(100 * z + 10 * y + x + 1);
}

// An IRIS file of W x H with `channels` channels, stored verbatim or as literal runs.
bytes_t make_iris(std::uint32_t channels, bool rle) {
    // The header is always 512 bytes, and every field not set here stays zero.
    bytes_t b(512, 0);
    be16(b, 0, 474);
    // Byte 2 is the storage code, 1 for run-length; byte 3 is bytes per channel.
    b[2] = rle ? 1 : 0;
    b[3] = 1;
    // The dimension field is 2 for one channel and 3 otherwise, the same values the writer is
    // checked to produce.
    be16(b, 4, channels == 1 ? 2 : 3);
    be16(b, 6, W);
    be16(b, 8, H);
    be16(b, 10, channels);
    // Run-length entries are numbered z * H + r, so channel z owns entries z * H up to z * H + H -
    // 1.
    const std::size_t rows = std::size_t{H} * channels;
    // Room for the offset table and then the length table, 4 bytes per row each, so row data
    // starts at 512 + 8 * rows, 560 for three channels.
    if (rle)
        b.resize(512 + 8 * rows, 0);
    // Run-length rows are stored in reverse entry order, so the offsets are not monotonic.
    for (std::size_t n = 0; rle && n < rows; ++n) {
        // With three channels the first row written is entry 5 (z = 2, r = 1) at offset 560, and
        // the last is entry 0.
        const std::size_t entry = rows - 1 - n;
        const std::uint32_t z = static_cast<std::uint32_t>(entry / H);
        const std::uint32_t r = static_cast<std::uint32_t>(entry % H); // stored from the bottom
        const std::size_t offset = b.size();
        // A count byte with the high bit set announces that many literal bytes: 0x83 for three
        // pixels.
        b.push_back(static_cast<std::uint8_t>(128 + W));
        for (std::uint32_t x = 0; x < W; ++x)
            b.push_back(value(z, x, H - 1 - r));
        // A zero count ends the row.
        b.push_back(0);
        be32(b, 512 + 4 * entry, static_cast<std::uint32_t>(offset));
        // The recorded length covers the count byte, the W values and the terminator: 5 bytes for
        // W = 3.
        be32(b, 512 + 4 * (rows + entry), static_cast<std::uint32_t>(b.size() - offset));
    }
    // Verbatim data is plane by plane, bottom row first, with no tables.
    if (!rle)
        for (std::uint32_t z = 0; z < channels; ++z)
            for (std::uint32_t r = 0; r < H; ++r)
                for (std::uint32_t x = 0; x < W; ++x)
                    b.push_back(value(z, x, H - 1 - r));
    return b;
}

// Whether the read succeeded, the image it filled, and everything the reader printed.
struct read_result {
    bool ok = false;
    image_generic image;
    std::string messages;
};

// The name given to the stream is the one quoted in every warning.
read_result read_bytes(const bytes_t& b) {
    read_result r;
    // Each capture must be closed by GetCapturedStdout before the next one starts.
    testing::internal::CaptureStdout();
    file_stream stream = file__open_memory(b, "memory.rgb");
    r.ok = image_Iris_RGB__read_from_stream(stream, "memory.rgb", r.image);
    r.messages = testing::internal::GetCapturedStdout();
    return r;
}

} // namespace

TEST(image_IRIS, compresses_literals_then_runs) {
    const bytes_t row{1, 2, 3, 3, 3, 3, 4};
    // Two literals (0x82 1 2), a run of four threes (4 3), one literal (0x81 4), then the zero
    // terminator.
    EXPECT_EQ(image_Iris_RGB__compress_row(row), (bytes_t{0x82, 1, 2, 4, 3, 0x81, 4, 0}));
    // Runs and literals longer than 126 are split.
    bytes_t same(130, 9);
    // 130 equal bytes become a run of 126 and a run of 4.
    EXPECT_EQ(image_Iris_RGB__compress_row(same), (bytes_t{126, 9, 4, 9, 0}));
    bytes_t ramp(127);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i);
    const bytes_t packed = image_Iris_RGB__compress_row(ramp);
    // One count byte for 126 literals, one for the last literal, then the terminator: 127 + 3
    // bytes, the second count byte at index 1 + 126 = 127.
    ASSERT_EQ(packed.size(), 127u + 3);
    EXPECT_EQ(packed[0], 128 + 126);
    EXPECT_EQ(packed[127], 128 + 1);
    // This is the data byte ramp[126], which happens to equal 126, not a count.
    EXPECT_EQ(packed[128], 126);
    EXPECT_EQ(packed.back(), 0);
    // Two equal values stay literal.
    EXPECT_EQ(image_Iris_RGB__compress_row(bytes_t{5, 5}), (bytes_t{0x82, 5, 5, 0}));
}

TEST(image_IRIS, reads_each_channel_count_in_both_storages) {
    for (std::uint32_t channels : {1u, 2u, 3u, 4u})
        for (bool rle : {false, true}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, rle " << rle);
            const bytes_t b = make_iris(channels, rle);
            const read_result r = read_bytes(b);
            ASSERT_TRUE(r.ok) << r.messages;
            EXPECT_EQ(r.messages, "");
            ASSERT_EQ(r.image.width, W);
            ASSERT_EQ(r.image.height, H);
            // The source format is the run-length type whichever storage the file used.
            EXPECT_EQ(r.image.source_format, image_type_IRIS_RLE);
            // Two channels read as greyscale and four as colour; only the first three channels are
            // compared.
            const bool colour = channels >= 3;
            const std::string storage = rle ? ", RLE compressed." : ".";
            // The byte count quoted in the format name is the whole file size.
            const std::string size = "  (" + std::to_string(b.size()) + " bytes)";
            if (colour) {
                EXPECT_EQ(r.image.depth_kind, image_generic_24_bit);
                EXPECT_EQ(r.image.colour_style, image_generic_full_colour);
                EXPECT_EQ(r.image.full_format_name, "IRIS RGB format" + storage + size);
                EXPECT_EQ(r.image.short_format_name, "3x2 IRIS RGB.");
            } else {
                EXPECT_EQ(r.image.depth_kind, image_generic_8_bit);
                EXPECT_EQ(r.image.colour_style, image_generic_greyscale);
                EXPECT_EQ(r.image.full_format_name, "IRIS Greyscale format" + storage + size);
                // Greyscale images carry identity colour maps.
                EXPECT_EQ(r.image.red_map[77], 77);
                EXPECT_EQ(r.image.blue_map[255], 255);
            }
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) {
                    const image_generic_rgb rgb = image_generic__pixel(r.image, x, y);
                    for (std::uint32_t z = 0; z < 3; ++z)
                        ASSERT_EQ(rgb[z], value(colour ? z : 0, x, y)) << x << "," << y;
                }
        }
}

TEST(image_IRIS, truncated_and_refused_files) {
    bytes_t cut = make_iris(3, false);
    // Dropping one byte of a verbatim file still reads, with a warning.
    cut.resize(cut.size() - 1);
    read_result r = read_bytes(cut);
    ASSERT_TRUE(r.ok);
    EXPECT_THAT(r.messages, testing::HasSubstr("File appears to be truncated."));
    // The last stored byte is channel 2 of the last row stored, which bottom-first is the top row
    // y = 0, at x = 2; it reads as 0.
    EXPECT_EQ(image_generic__pixel(r.image, 2, 0)[2], 0); // the last stored byte is missing
    EXPECT_EQ(image_generic__pixel(r.image, 1, 0)[2], value(2, 1, 0));

    struct refusal {
        const char* name;
        bytes_t bytes;
        const char* message;
    };
    // Builds a valid file, then applies one change to its bytes.
    auto with = [](std::uint32_t channels, bool rle, auto change) {
        bytes_t b = make_iris(channels, rle);
        change(b);
        return b;
    };
    // Resizing to 11 cuts the header before the end of its 12 leading bytes of fields; b[1] = 0
    // clears the low byte of the magic 474; the row-too-long case sets length entry 0, which sits
    // at 512 + 4 * 6, to 2 * 3 + 11 = 17 bytes for a 3-pixel row.
    const refusal cases[] = {
        {"header fields cut short", with(1, false, [](bytes_t& b) { b.resize(11); }),
         "error in header info"},
        {"magic", with(1, false, [](bytes_t& b) { b[1] = 0; }), "bad magic number"},
        {"two bytes per channel", with(1, false, [](bytes_t& b) { b[3] = 2; }),
         "image must have 1 byte per pix chan"},
        {"zero width", with(3, false, [](bytes_t& b) { be16(b, 6, 0); }),
         "IRIS image has no pixels"},
        {"zero channels", with(3, false, [](bytes_t& b) { be16(b, 10, 0); }),
         "IRIS image has no pixels"},
        {"tables past the end", with(3, true, [](bytes_t& b) { be16(b, 8, 60000); }),
         "error reading scanline tables"},
        {"row too long", with(3, true, [](bytes_t& b) { be32(b, 512 + 6 * 4, 2 * W + 11); }),
         "rlebuf too small (corrupt image file?)"},
        {"verbatim, tiny file, huge image",
         with(3, false, [](bytes_t& b) { be16(b, 6, 16384), be16(b, 8, 16384); }),
         "IRIS file of 530 bytes cannot hold 16384 x 16384 pixels"},
        {"verbatim, 572 bytes, 253 x 65533",
         with(1, false,
              [](bytes_t& b) {
                  // 572 bytes leaves 60 bytes of data for 253 * 65533 = 16579849 one-byte pixels.
                  b.resize(572);
                  be16(b, 6, 253), be16(b, 8, 65533);
              }),
         "IRIS file of 572 bytes cannot hold 253 x 65533 pixels"},
        {"run-length, rows beyond the file",
         with(1, true,
              [](bytes_t& b) {
                  // 512 + 8 * 1000 = 8512 bytes: the tables and nothing else.
                  b.assign(512 + 8 * 1000, 0);
                  be16(b, 0, 474), b[2] = b[3] = 1;
                  be16(b, 4, 2), be16(b, 6, 4000), be16(b, 8, 1000), be16(b, 10, 1);
                  for (std::size_t entry = 0; entry < 1000; ++entry) {
                      // Every offset is 0x10000 = 65536, past the end of the 8512-byte file.
                      be32(b, 512 + 4 * entry, 0x10000);
                      be32(b, 512 + 4 * (1000 + entry), 100);
                  }
              }),
         "IRIS file of 8512 bytes cannot hold 4000 x 1000 pixels"},
        {"run-length, tables only, huge image",
         with(1, true,
              [](bytes_t& b) {
                  // 512 + 8 * 4096 = 33280 bytes; every offset and length stays zero.
                  b.assign(512 + 8 * 4096, 0); // the row tables and no row data
                  be16(b, 0, 474), b[2] = b[3] = 1;
                  be16(b, 4, 2), be16(b, 6, 65535);
                  be16(b, 8, 4096), be16(b, 10, 1);
              }),
         "IRIS file of 33280 bytes cannot hold 65535 x 4096 pixels"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        r = read_bytes(c.bytes);
        EXPECT_FALSE(r.ok);
        // Each refusal prints exactly one warning in this form and nothing else.
        EXPECT_EQ(r.messages, std::string("\n***** WARNING: [memory.rgb]: '") + c.message + "'.\n");
        // A refused file leaves no pixels behind.
        EXPECT_TRUE(r.image.pixels.empty());
    }
}

TEST(image_IRIS, reads_what_the_header_allows) {
    struct accepted {
        const char* name;
        bytes_t bytes;
        bool colour;
        std::uint32_t height;
        bool truncated;
    };
    auto with = [](std::uint32_t channels, bool rle, auto change) {
        bytes_t b = make_iris(channels, rle);
        change(b);
        return b;
    };
    // Storage code 2 reads as verbatim; a set colour-map field at byte 104 is ignored; dimension 2
    // with z size 3 still gives colour; dimension 1 reads as one greyscale row even with y and z
    // sizes 0; a 200-byte file keeps the size fields, so the image gets its size but all pixels
    // are 0, with a truncation warning.
    const accepted cases[] = {
        {"storage code 2 reads as verbatim", with(3, false, [](bytes_t& b) { b[2] = 2; }), true, H,
         false},
        {"colour-map field", with(3, true, [](bytes_t& b) { be32(b, 104, 1); }), true, H, false},
        {"dimension 2, z size 3", with(3, false, [](bytes_t& b) { be16(b, 4, 2); }), true, H,
         false},
        {"dimension 1, sizes left 0",
         with(1, false, [](bytes_t& b) { be16(b, 4, 1), be16(b, 8, 0), be16(b, 10, 0); }), false, 1,
         false},
        {"header fields only", with(3, false, [](bytes_t& b) { b.resize(200); }), true, H, true},
    };
    for (const accepted& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read_bytes(c.bytes);
        ASSERT_TRUE(r.ok) << r.messages;
        EXPECT_EQ(r.messages, c.truncated ? "\n***** WARNING: [memory.rgb]: 'File appears to be "
                                            "truncated.'.\n"
                                          : "");
        ASSERT_EQ(r.image.width, W);
        ASSERT_EQ(r.image.height, c.height);
        EXPECT_EQ(r.image.depth_kind, c.colour ? image_generic_24_bit : image_generic_8_bit);
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const image_generic_rgb rgb = image_generic__pixel(r.image, x, y);
                for (std::uint32_t z = 0; z < 3; ++z) {
                    // A one-row image holds the first stored row, the bottom one of W x H.
                    const std::uint8_t expected =
                        c.truncated ? 0 : value(c.colour ? z : 0, x, y + H - c.height);
                    ASSERT_EQ(rgb[z], expected) << x << "," << y;
                }
            }
    }

    // Rows may share their run-length data: a large one-colour image from a small file.
    constexpr std::uint32_t wide = 1000, tall = 300;
    // One channel: room for 300 offsets and 300 lengths after the header.
    bytes_t b(512 + 8 * tall, 0);
    be16(b, 0, 474), b[2] = b[3] = 1;
    be16(b, 4, 2), be16(b, 6, wide), be16(b, 8, tall), be16(b, 10, 1);
    const std::size_t row = b.size();
    // A count byte below 128 repeats the next byte: 1000 = 7 * 127 + 111 gives eight pairs, 16
    // bytes.
    for (std::uint32_t left = wide; left > 0; left -= std::min(left, 127u))
        b.insert(b.end(), {static_cast<std::uint8_t>(std::min(left, 127u)), 42});
    b.push_back(0);
    for (std::uint32_t y = 0; y < tall; ++y) {
        // Every row points at the same 17 bytes, so a 2929-byte file yields 300000 pixels.
        be32(b, 512 + 4 * y, static_cast<std::uint32_t>(row));
        be32(b, 512 + 4 * (tall + y), static_cast<std::uint32_t>(b.size() - row));
    }
    const read_result r = read_bytes(b);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.image.pixels, bytes_t(std::size_t{wide} * tall, 42));
}

TEST(image_IRIS, writes_colour_and_grey) {
    image_generic rgb;
    ASSERT_TRUE(image_generic__create(rgb, W, H, {0, 0, 0}));
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            for (std::uint32_t z = 0; z < 3; ++z)
                rgb.pixels[3 * (y * W + x) + z] = value(z, x, y);
    const std::string path = (quaspect_test::home() / "written.rgb").string();
    // Every IRIS type is written in the run-length form.
    std::string text;
    for (std::uint32_t type : {image_type_IRIS, image_type_IRIS_bitmap, image_type_IRIS_RLE}) {
        SCOPED_TRACE(type);
        // One file per type, so each write can be compared with the first.
        const std::string typed = path + std::to_string(type);
        testing::internal::CaptureStdout();
        const bool written = convert_to(rgb, typed, type, image_convert_options{});
        const std::string messages = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written) << messages;
        // The first file written is the reference the others must match byte for byte.
        if (text.empty())
            text = quaspect_test::read_file(typed);
        EXPECT_EQ(quaspect_test::read_file(typed), text);
    }
    bytes_t b(text.begin(), text.end());
    EXPECT_EQ(get16(b, 0), 474u);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(get16(b, 4), 3u);
    EXPECT_EQ(get16(b, 10), 3u);
    EXPECT_EQ(get32(b, 16), 255u);
    // Reads the name as a C string from byte 24, relying on a zero byte after it within the
    // header.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "no name");
    // Six rows of three channels: 512 + 48 = 560.
    EXPECT_EQ(get32(b, 512), 512u + 8 * 6); // first row right after the tables
    // Length entry 0 sits after the six offsets, at 512 + 24.
    EXPECT_EQ(get32(b, 512 + 24), 5u);      // 3 literals: count, 3 bytes, end
    image_generic back;
    testing::internal::CaptureStdout();
    // Reads back the file written for the plain IRIS type.
    const bool read = convert_from(path + std::to_string(image_type_IRIS), back, {});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read);
    EXPECT_EQ(back.pixels, rgb.pixels);

    // Every style but full colour: one channel of (79 R + 156 G + 21 B) >> 8.
    for (std::uint32_t style :
         {image_generic_greyscale, image_generic_black_and_white, image_generic_colour_reduced}) {
        SCOPED_TRACE(style);
        image_generic grey = rgb;
        grey.colour_style = style;
        testing::internal::CaptureStdout();
        const bool written = image_Iris_RGB__build_from_image_generic(grey, path);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written);
        text = quaspect_test::read_file(path);
        b.assign(text.begin(), text.end());
        EXPECT_EQ(get16(b, 4), 2u);
        EXPECT_EQ(get16(b, 10), 1u);
        const read_result r = read_bytes(b);
        ASSERT_TRUE(r.ok);
        // At x = 2, y = 0 the channels are 3, 103 and 203: 237 + 16068 + 4263 = 20568, and 20568
        // >> 8 = 80.
        const std::uint32_t expected =
            (79 * value(0, 2, 0) + 156 * value(1, 2, 0) + 21 * value(2, 2, 0)) >> 8;
        // One byte per pixel, so index 2 is x = 2 on the top row.
        EXPECT_EQ(r.image.pixels[2], expected);
    }

    image_generic mapped;
    mapped.width = 1;
    mapped.height = 1;
    mapped.depth_kind = image_generic_8_bit;
    mapped.pixels = {0};
    testing::internal::CaptureStdout();
    // An 8-bit image set up with no colour map or style is refused.
    EXPECT_FALSE(image_Iris_RGB__build_from_image_generic(mapped, path));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("Conversion from Colour to Greyscale images NOT SUPPORTED"));
    // A depth kind the writer does not handle.
    mapped.depth_kind = 4;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_Iris_RGB__build_from_image_generic(mapped, path));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("Unknown format NOT SUPPORTED"));
}
