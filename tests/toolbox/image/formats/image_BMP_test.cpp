/*
 * Tests the BMP reader and writer against byte images built here. make_bmp lays out the file
 * header, an info header of a chosen size, a colour table, an optional gap and the pixel bytes.
 * pack_rows packs rows bottom-up at a chosen depth with 4-byte row padding, independently of the
 * reader. read_bytes runs the reader on an in-memory stream and captures its warnings, and
 * expect_indices and expect_rgb check each pixel against the formulas pack_rows used. Writer tests
 * write a real file, read its bytes back, check header fields at the standard BMP offsets, and
 * often run the output through the reader again.
 */
#include "tests/support/test_home.h"
#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_BMP.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes_t = std::vector<std::uint8_t>;

// Appends the low 16 bits of v, least significant byte first, the order in which BMP fields are
// stored.
void le16(bytes_t& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(bytes_t& b, std::uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
// The top byte is widened to uint32 before the shift by 24, so a byte of 128 or more is not
// shifted into the sign bit of an int.
std::uint32_t u32_at(const bytes_t& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t{b.at(at + 3)} << 24;
}
std::uint32_t u16_at(const bytes_t& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8;
}

// The defaults describe a 1 x 1, 8-bit, uncompressed image with a 40-byte header. A header of 12
// selects the short layout with 16-bit sizes; any other value writes the 40-byte fields and is
// then resized to that header size.
struct bmp_spec {
    std::uint32_t header = 40;
    std::int32_t width = 1, height = 1;
    std::uint32_t planes = 1, bits = 8, compression = 0, colours_used = 0;
    bytes_t table;            // as stored
    std::uint32_t gap = 0;    // bytes between the table and the pixels
    std::int64_t offset = -1; // pixel offset; -1 for right after table and gap
    bytes_t pixels;
};

bytes_t make_bmp(const bmp_spec& s) {
    bytes_t b{'B', 'M'};
    // start is where the pixels begin when no offset is forced. For the default header and a
    // 256-entry, 4-byte table it is 14 + 40 + 1024 + 0 = 1078.
    const std::uint32_t start = 14 + s.header + static_cast<std::uint32_t>(s.table.size()) + s.gap;
    // The file size field is everything up to the pixels plus the pixel bytes.
    le32(b, start + static_cast<std::uint32_t>(s.pixels.size()));
    le32(b, 0);
    le32(b, s.offset < 0 ? start : static_cast<std::uint32_t>(s.offset));
    le32(b, s.header);
    if (s.header == 12) {
        le16(b, static_cast<std::uint32_t>(s.width));
        le16(b, static_cast<std::uint32_t>(s.height));
        le16(b, s.planes);
        le16(b, s.bits);
    } else {
        le32(b, static_cast<std::uint32_t>(s.width));
        le32(b, static_cast<std::uint32_t>(s.height));
        le16(b, s.planes);
        le16(b, s.bits);
        le32(b, s.compression);
        le32(b, 0);
        le32(b, 2835);
        le32(b, 2835);
        le32(b, s.colours_used);
        le32(b, 0);
        b.resize(14 + s.header, 0xEE); // the longer headers' extra fields
    }
    b.insert(b.end(), s.table.begin(), s.table.end());
    // Gap bytes are 0xDD, a value none of the expected pixels here has.
    b.resize(b.size() + s.gap, 0xDD);
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// A table of n entries whose entry i is (R, G, B) = (i, 100 + i, 200 - i).
bytes_t table_of(std::uint32_t n, bool with_pad = true) {
    // Entries are stored blue, green, red, plus a zero fourth byte unless with_pad is false, which
    // gives the 3-byte entries of the 12-byte header. For i above 155 or 200 the casts wrap the
    // values modulo 256.
    bytes_t t;
    for (std::uint32_t i = 0; i < n; ++i) {
        t.insert(t.end(), {static_cast<std::uint8_t>(200 - i), static_cast<std::uint8_t>(100 + i),
                           static_cast<std::uint8_t>(i)});
        if (with_pad)
            t.push_back(0);
    }
    return t;
}

struct read_result {
    bool ok = false;
    image_generic image;
    std::string messages;
};

read_result read_bytes(const bytes_t& b) {
    read_result r;
    // The flag is set to 7 beforehand so the tests can see whether the reader touches it.
    r.image.flag = 7;
    testing::internal::CaptureStdout();
    // The reader prints this name in its warnings, as "[memory.bmp]" in the refusal messages.
    file_stream stream = file__open_memory(b, "memory.bmp");
    r.ok = image_bmp__read_from_stream(stream, "memory.bmp", r.image);
    r.messages = testing::internal::GetCapturedStdout();
    return r;
}

std::uint8_t index_for(std::uint32_t x, std::uint32_t y, std::uint32_t bits) {
    // The modulus keeps the index within the depth: 2 at 1 bit, 16 at 4 bits, and 256 for any
    // depth of 8 or more. At 4 bits, x = 2 and y = 1 give (6 + 5 + 1) % 16 = 12.
    return static_cast<std::uint8_t>((x * 3 + y * 5 + 1) % (1u << std::min(bits, 8u)));
}

// Rows from the bottom, each packed at `bits` and padded to 4 bytes, written independently of
// the reader's unpacking.
[[gnu::noinline]] bytes_t pack_rows(std::uint32_t w, std::uint32_t h, std::uint32_t bits,
                                    bool top_down = false) {
    bytes_t out;
    for (std::uint32_t r = 0; r < h; ++r) {
        // BMP stores the bottom row first, so file row r is image row h - 1 - r unless top_down.
        const std::uint32_t y = top_down ? r : h - 1 - r;
        bytes_t row;
        row.reserve(3 * w + 4);
        // 24-bit pixels are stored blue, green, red: blue x + 3, green y + 2, red x * 10 + y.
        // expect_rgb checks them in red, green, blue order.
        if (bits == 24) {
            for (std::uint32_t x = 0; x < w; ++x)
                row.insert(row.end(),
                           {static_cast<std::uint8_t>(x + 3), static_cast<std::uint8_t>(y + 2),
                            static_cast<std::uint8_t>(x * 10 + y)});
        } else {
            // Indices are shifted in from the right, so the first pixel lands in the highest bits,
            // and a byte goes out each time 8 bits have collected. Width 5 at 4 bits gives two
            // full bytes and a last nibble shifted left by 4.
            std::uint32_t acc = 0, n = 0;
            for (std::uint32_t x = 0; x < w; ++x) {
                acc = acc << bits | index_for(x, y, bits);
                n += bits;
                if (n == 8) {
                    row.push_back(static_cast<std::uint8_t>(acc));
                    acc = n = 0;
                }
            }
            if (n > 0)
                row.push_back(static_cast<std::uint8_t>(acc << (8 - n)));
        }
        // Width 5 at 24 bits is 15 bytes, padded with one byte to 16.
        while (row.size() % 4 != 0)
            row.push_back(0xAB); // padding must be skipped, not read
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void expect_indices(const image_generic& image, std::uint32_t bits) {
    // image.pixels holds one index byte per pixel, top row first.
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            ASSERT_EQ(image.pixels.at(std::size_t{y} * image.width + x), index_for(x, y, bits))
                << x << "," << y;
}

void expect_rgb(const image_generic& image) {
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // 24-bit images hold three bytes per pixel in red, green, blue order.
            const std::size_t i = 3 * (std::size_t{y} * image.width + x);
            ASSERT_EQ(image.pixels.at(i), x * 10 + y);
            ASSERT_EQ(image.pixels.at(i + 1), y + 2);
            ASSERT_EQ(image.pixels.at(i + 2), x + 3);
        }
}

} // namespace

TEST(image_BMP_read, every_depth_and_row_padding) {
    // At 24 bits, widths 1 to 4 give rows of 3, 6, 9 and 12 bytes, so every padding amount from 3
    // down to 0 is met. At 1 and 4 bits the last byte of a row is often only partly used.
    for (std::uint32_t bits : {1u, 4u, 8u, 24u})
        for (std::uint32_t w = 1; w <= 5; ++w) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            bmp_spec s;
            s.width = static_cast<std::int32_t>(w);
            s.height = 3;
            s.bits = bits;
            if (bits != 24)
                s.table = table_of(1u << bits);
            s.pixels = pack_rows(w, 3, bits);
            const read_result r = read_bytes(make_bmp(s));
            ASSERT_TRUE(r.ok) << r.messages;
            EXPECT_EQ(r.messages, "");
            ASSERT_EQ(r.image.width, w);
            ASSERT_EQ(r.image.height, 3u);
            EXPECT_EQ(r.image.source_width, w);
            EXPECT_EQ(r.image.source_format, image_type_BMP);
            EXPECT_EQ(r.image.flag, 7u); // left as the caller set it
            if (bits == 24) {
                EXPECT_EQ(r.image.depth_kind, image_generic_24_bit);
                expect_rgb(r.image);
            } else {
                EXPECT_EQ(r.image.depth_kind, image_generic_8_bit);
                expect_indices(r.image, bits);
                EXPECT_EQ(r.image.red_map[1], 1);
                EXPECT_EQ(r.image.green_map[1], 101);
                EXPECT_EQ(r.image.blue_map[1], 199);
            }
        }
}

TEST(image_BMP_read, names_of_each_header) {
    struct header_case {
        std::uint32_t header;
        std::uint32_t bits;
        const char* full;
    };
    const header_case cases[] = {
        {40, 1, "Windows BMP, 1 bit per pixel.  (%d bytes)"},
        {12, 8, "Old OS/2 BMP, 8 bits per pixel.  (%d bytes)"},
        {64, 4, "BMP, 4 bits per pixel.  (%d bytes)"},
        {124, 24, "Windows BMP, 24 bits per pixel.  (%d bytes)"},
        {108, 8, "Windows BMP, 8 bits per pixel.  (%d bytes)"},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.header);
        bmp_spec s;
        s.header = c.header;
        s.width = 4;
        s.height = 2;
        s.bits = c.bits;
        if (c.bits != 24)
            s.table = table_of(1u << c.bits, c.header != 12);
        s.pixels = pack_rows(4, 2, c.bits);
        const bytes_t b = make_bmp(s);
        const read_result r = read_bytes(b);
        ASSERT_TRUE(r.ok) << r.messages;
        char expected[100];
        // The %d in each expected name becomes the file's byte count.
        std::snprintf(expected, sizeof expected, c.full, static_cast<int>(b.size()));
        EXPECT_EQ(r.image.full_format_name, expected);
        EXPECT_EQ(r.image.short_format_name, "4x2 BMP.");
        if (c.bits == 24)
            expect_rgb(r.image);
        else
            expect_indices(r.image, c.bits);
        // blue_map[5] equal to 200 - 5 shows that entry 5 was found 15 bytes into the table.
        if (c.header == 12 && c.bits == 8) {
            EXPECT_EQ(r.image.blue_map[5], 195); // 3-byte entries
        }
    }
}

TEST(image_BMP_read, pixel_offset_colours_used_and_top_down) {
    // A short table (colours used 3) and a gap before the pixels that the offset skips.
    bmp_spec s;
    // Three entries take 12 table bytes, so with the 124-byte header the default pixel offset is
    // 14 + 124 + 12 + 6 = 156.
    s.header = 124;
    s.width = 3;
    s.height = 2;
    s.colours_used = 3;
    s.table = table_of(3);
    s.gap = 6;
    s.pixels = {2, 1, 0, 0, 0, 1, 2, 0}; // bottom row first
    read_result r = read_bytes(make_bmp(s));
    ASSERT_TRUE(r.ok) << r.messages;
    // Width 3 at 8 bits gives 3-byte rows plus one padding byte. The stored bottom row 2, 1, 0
    // becomes the last image row.
    EXPECT_EQ(r.image.pixels, (bytes_t{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(r.image.red_map[2], 2);
    EXPECT_EQ(r.image.red_map[3], 0); // past the table: zero

    // An offset pointing into the table continues after the table.
    s.gap = 0;
    // With the gap gone the pixels follow the table directly, and an offset of 20, below that
    // point, gives the same pixels.
    s.offset = 20;
    r = read_bytes(make_bmp(s));
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.image.pixels, (bytes_t{0, 1, 2, 2, 1, 0}));

    // A negative height stores the top row first.
    bmp_spec t;
    t.width = 2;
    // The height is stored negative and read back as its absolute value. pack_rows with top_down
    // writes the rows in image order.
    t.height = -3;
    t.bits = 24;
    t.pixels = pack_rows(2, 3, 24, true);
    r = read_bytes(make_bmp(t));
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.image.height, 3u);
    expect_rgb(r.image);
}

TEST(image_BMP_read, rle8_runs_absolute_end_of_line_and_end) {
    bmp_spec s;
    s.width = 5;
    s.height = 3;
    s.compression = 1;
    // In RLE8 a non-zero first byte repeats the next index that many times. After a 0 escape, 0
    // ends the line, 1 ends the bitmap, 2 gives a delta, and 3 or more gives that many literal
    // bytes padded to an even count. Rows never reached stay index 0.
    s.table = table_of(256);
    // Bottom row: run of 2 x 7, absolute 3 bytes (padded), end of line; middle row: run of 9
    // (clipped to 5); the top row is left by end of bitmap.
    s.pixels = {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 9, 4, 0, 0, 0, 1};
    const read_result r = read_bytes(make_bmp(s));
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.messages, "");
    // Output is top row first, so the untouched top row leads, the 4s follow, and the bottom row
    // decoded first comes last.
    EXPECT_EQ(r.image.pixels, (bytes_t{0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 7, 7, 1, 2, 3}));
    // Comparing find with 0 checks only the prefix, not the byte count after it.
    EXPECT_EQ(r.image.full_format_name.find("Windows BMP, 8 bits per pixel, RLE8 compressed."), 0u);
}

TEST(image_BMP_read, rle4_runs_delta_and_end_of_line) {
    bmp_spec s;
    s.width = 6;
    s.height = 3;
    s.bits = 4;
    s.compression = 2;
    s.table = table_of(16);
    // Bottom row: run of 3 alternating 1,2; absolute 3 nibbles 4,5,6 (2 bytes, already even);
    // end of line. Middle row: delta right 2 and up 1 lands on the top row at x = 2: run of 4
    // nibbles of 9,8 clipped at the edge; end of bitmap.
    s.pixels = {3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 0, 2, 2, 1, 6, 0x98, 0, 1};
    const read_result r = read_bytes(make_bmp(s));
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(r.image.pixels, (bytes_t{0, 0, 9, 8, 9, 8, //
                                       0, 0, 0, 0, 0, 0, //
                                       1, 2, 1, 4, 5, 6}));
}

TEST(image_BMP_read, truncated_pixels_read_what_is_there) {
    bmp_spec s;
    s.width = 2;
    s.height = 2;
    s.bits = 24;
    s.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 9}; // bottom row, then one byte of the top row
    const read_result r = read_bytes(make_bmp(s));
    ASSERT_TRUE(r.ok);
    EXPECT_THAT(r.messages, testing::HasSubstr("File appears truncated.  Winging it."));
    // Rows are 6 bytes plus 2 of padding. The bottom row is complete and its blue, green, red
    // bytes come out as red, green, blue. The single byte of the top row does not form a pixel, so
    // that row stays 0.
    EXPECT_EQ(r.image.pixels, (bytes_t{0, 0, 0, 0, 0, 0, 3, 2, 1, 6, 5, 4}));

    bmp_spec rle;
    rle.width = 4;
    rle.height = 2;
    rle.compression = 1;
    rle.table = table_of(256);
    // A run of two 5s, then a 0 escape cut off by the end of the data. The decoded pixels are
    // kept, the rest stays 0, and a truncation warning is printed.
    rle.pixels = {2, 5, 0};
    const read_result cut = read_bytes(make_bmp(rle));
    ASSERT_TRUE(cut.ok);
    EXPECT_THAT(cut.messages, testing::HasSubstr("File appears truncated."));
    EXPECT_EQ(cut.image.pixels, (bytes_t{0, 0, 0, 0, 5, 5, 0, 0}));
}

TEST(image_BMP_read, refusals) {
    struct refusal {
        const char* name;
        bytes_t bytes;
        const char* message;
    };
    auto with = [](auto change) {
        // The base is a valid 2 x 2, 8-bit image of 14 + 40 + 1024 + 8 = 1086 bytes, and each case
        // changes one field.
        bmp_spec s;
        s.width = 2;
        s.height = 2;
        s.table = table_of(256);
        s.pixels = bytes_t(8, 0);
        change(s);
        return make_bmp(s);
    };
    bytes_t header_cut = with([](bmp_spec&) {});
    // 30 bytes end inside the info header, which runs from byte 14 to 54.
    header_cut.resize(30);
    bytes_t table_cut = with([](bmp_spec&) {});
    // The table starts at byte 54, so 100 of its 1024 bytes remain.
    table_cut.resize(54 + 100);
    // Each case expects exactly one warning naming the stream. The last two show a 1086-byte file
    // refused for 16384 x 16384 pixels whether or not it is run-length compressed.
    const refusal cases[] = {
        {"not BM", {'B', 'A', 0, 0}, "file type != 'BM'"},
        {"empty", {}, "file type != 'BM'"},
        {"header cut", header_cut, "EOF reached in file header"},
        {"table cut", table_cut, "EOF reached in BMP colormap"},
        {"RLE4 with 8 bits", with([](bmp_spec& s) { s.compression = 2; }),
         "Bogus BMP File!  (bitCount=8, Compression=2)"},
        {"RLE8 with 4 bits", with([](bmp_spec& s) { s.bits = 4, s.compression = 1; }),
         "Bogus BMP File!  (bitCount=4, Compression=1)"},
        {"RLE with 24 bits", with([](bmp_spec& s) { s.bits = 24, s.compression = 1; }),
         "Bogus BMP File!  (bitCount=24, Compression=1)"},
        {"16 bits", with([](bmp_spec& s) { s.bits = 16; }),
         "Bogus BMP File!  (bitCount=16, Planes=1, Compression=0)"},
        {"bit fields", with([](bmp_spec& s) { s.bits = 32, s.compression = 3; }),
         "Bogus BMP File!  (bitCount=32, Planes=1, Compression=3)"},
        {"embedded JPEG", with([](bmp_spec& s) { s.bits = 24, s.compression = 4; }),
         "Bogus BMP File!  (bitCount=24, Planes=1, Compression=4)"},
        {"two planes", with([](bmp_spec& s) { s.planes = 2; }),
         "Bogus BMP File!  (bitCount=8, Planes=2, Compression=0)"},
        {"header 20", with([](bmp_spec& s) { s.header = 20; }),
         "Unsupported BMP header size (20 bytes)"},
        {"table 257", with([](bmp_spec& s) { s.colours_used = 257; }),
         "BMP colour table of 257 entries (at most 256)"},
        {"top-down RLE", with([](bmp_spec& s) { s.height = -2, s.compression = 1; }),
         "Top-down BMP files cannot be compressed"},
        {"negative width", with([](bmp_spec& s) { s.width = -2; }),
         "BMP files with a negative width are not supported"},
        {"0 x 0", with([](bmp_spec& s) { s.width = 0, s.height = 0; }), "BMP image has no pixels"},
        {"huge", with([](bmp_spec& s) { s.width = 70000; }),
         "BMP image of 70000 x 2 pixels is too large"},
        {"tiny file, huge image", with([](bmp_spec& s) { s.width = s.height = 16384; }),
         "BMP file of 1086 bytes cannot hold 16384 x 16384 pixels"},
        {"tiny run-length file, huge image",
         with([](bmp_spec& s) { s.width = s.height = 16384, s.compression = 1; }),
         "BMP file of 1086 bytes cannot hold 16384 x 16384 pixels"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const read_result r = read_bytes(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, std::string("\n***** WARNING: [memory.bmp]: '") + c.message + "'.\n");
        // A refusal leaves the image with width 0 and no pixels.
        EXPECT_EQ(r.image.width, 0u);
        EXPECT_TRUE(r.image.pixels.empty());
    }
}

namespace {

image_generic eight_bit(std::uint32_t w, std::uint32_t h, std::uint32_t distinct) {
    image_generic image;
    image.width = w;
    image.height = h;
    image.depth_kind = image_generic_8_bit;
    // Entry k gets the colour of k % distinct, so the map holds exactly distinct different
    // colours, told apart by blue = 255 - c. Pixel i is i * 7 mod 256, spreading the indices over
    // the whole map.
    for (int k = 0; k < 256; ++k) {
        const int c = k % static_cast<int>(distinct);
        image.red_map[k] = static_cast<std::uint8_t>(c * 20);
        image.green_map[k] = static_cast<std::uint8_t>(c * 5);
        image.blue_map[k] = static_cast<std::uint8_t>(255 - c);
    }
    for (std::uint32_t i = 0; i < w * h; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>((i * 7) % 256));
    return image;
}

struct write_result {
    bool ok = false;
    bytes_t bytes;
    std::string messages;
};

write_result write(const image_generic& image, std::uint32_t type, const char* name = "out.bmp") {
    const std::string path = (quaspect_test::home() / name).string();
    // The old file is removed first, so a refused write shows as no bytes instead of an earlier
    // output.
    std::filesystem::remove(path);
    write_result r;
    testing::internal::CaptureStdout();
    // The writer writes straight to the path, so the bytes are read back from disk, and they stay
    // empty if no file appears.
    r.ok = image_bmp__build_from_image_generic(image, path, type);
    r.messages = testing::internal::GetCapturedStdout();
    if (std::filesystem::exists(path)) {
        const std::string text = quaspect_test::read_file(path);
        r.bytes.assign(text.begin(), text.end());
    }
    return r;
}

} // namespace

TEST(image_BMP_write, headers_by_colours_used) {
    // 10 distinct colours among 256 entries: 4 bits, a 10-entry table, pixels at 94.
    const image_generic ten = eight_bit(5, 3, 10);
    // With 10 colours the writer chooses 4 bits. The header has 4 bits per pixel at offset 28, 10
    // colours used and important at 46 and 50, and pixels at 14 + 40 + 10 * 4 = 94.
    write_result r = write(ten, image_type_BMP_8);
    ASSERT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(u16_at(r.bytes, 28), 4u);
    EXPECT_EQ(u32_at(r.bytes, 46), 10u);
    EXPECT_EQ(u32_at(r.bytes, 50), 10u);
    EXPECT_EQ(u32_at(r.bytes, 10), 94u);
    EXPECT_EQ(u32_at(r.bytes, 14), 40u);
    EXPECT_EQ(u32_at(r.bytes, 34), 3u * 4); // 5 nibbles pad to 4 bytes per row
    // Offsets 38 and 42 are the horizontal and vertical resolution fields.
    EXPECT_EQ(u32_at(r.bytes, 38), 2925u);
    EXPECT_EQ(u32_at(r.bytes, 42), 2925u);
    // The size field at offset 2 matches the real file length: 94 header and table bytes plus 12
    // pixel bytes.
    EXPECT_EQ(u32_at(r.bytes, 2), r.bytes.size());
    EXPECT_EQ(r.bytes.size(), 94u + 12);
    // Read back: every pixel keeps its colour.
    read_result back = read_bytes(r.bytes);
    ASSERT_TRUE(back.ok);
    // Pixels are compared by colour, not by index, because the written table holds only the 10
    // colours used.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            ASSERT_EQ(image_generic__pixel(back.image, x, y), image_generic__pixel(ten, x, y));

    // Two distinct colours: 1 bit.
    r = write(eight_bit(9, 2, 2), image_type_BMP);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(u16_at(r.bytes, 28), 1u);
    EXPECT_EQ(u32_at(r.bytes, 46), 2u);
    // Two colours take 1 bit: a 2-entry table of 8 bytes, and per row 9 pixels in 2 bytes padded
    // to 4, for 2 rows.
    EXPECT_EQ(r.bytes.size(), 54u + 8 + 2 * 4);

    // Black and white: 1 bit whatever the colour count; the table keeps its 10 colours and the
    // pixels their new index's low bit.
    image_generic black_and_white = eight_bit(9, 1, 10);
    black_and_white.colour_style = image_generic_black_and_white;
    black_and_white.pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    r = write(black_and_white, image_type_BMP_8);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(u16_at(r.bytes, 28), 1u);
    EXPECT_EQ(u32_at(r.bytes, 46), 10u);
    // 54 bytes of headers, a 10-entry table of 40 bytes, and one 9-bit row padded to 4 bytes.
    EXPECT_EQ(r.bytes.size(), 54u + 40 + 4);
    // Pixels 0 to 7 alternate low bits 0 and 1, the first pixel in the highest bit. Pixel 8 has
    // low bit 0, followed by padding zeros.
    EXPECT_EQ(r.bytes.at(94), 0b01010101);
    EXPECT_EQ(r.bytes.at(95), 0b00000000);

    // 3 x 2 at 24 bits: rows of 9 bytes padded to 12, 78 bytes, whatever BMP type was asked.
    image_generic rgb;
    // The three values fill a 24-bit image with one colour. pixels[0] is then changed so the first
    // pixel can be found in the output.
    ASSERT_TRUE(image_generic__create(rgb, 3, 2, {10, 20, 30}));
    rgb.pixels[0] = 99;
    r = write(rgb, image_type_BMP_1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes.size(), 78u);
    EXPECT_EQ(u16_at(r.bytes, 28), 24u);
    EXPECT_EQ(u32_at(r.bytes, 10), 54u);
    EXPECT_EQ(u32_at(r.bytes, 34), 24u);
    EXPECT_EQ(r.bytes.at(54 + 12 + 2), 99); // top row last; R of the first pixel
    back = read_bytes(r.bytes);
    ASSERT_TRUE(back.ok);
    // Reading back gives the same red, green, blue bytes, so the blue, green, red swap and the
    // bottom-up row order undo each other.
    EXPECT_EQ(back.image.pixels, rgb.pixels);
}

TEST(image_BMP_write, grey_and_dropped_indices) {
    // A greyscale 24-bit image is written as 8 bits through the identity ramp.
    image_generic grey;
    ASSERT_TRUE(image_generic__create(grey, 20, 1, {0, 0, 0}));
    grey.colour_style = image_generic_greyscale;
    for (std::uint32_t x = 0; x < 20; ++x)
        grey.pixels[3 * x] = grey.pixels[3 * x + 1] = grey.pixels[3 * x + 2] =
            static_cast<std::uint8_t>(x * 10);
    grey.pixels[3] = 64; // (11*64 + 16*10 + 5*10) >> 5 = 28
    write_result r = write(grey, image_type_BMP);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(u16_at(r.bytes, 28), 8u);
    read_result back = read_bytes(r.bytes);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(image_generic__pixel(back.image, 1, 0), (image_generic_rgb{28, 28, 28}));
    // Pixel 19 had 190 on every channel and stays 190 through the identity ramp.
    EXPECT_EQ(image_generic__pixel(back.image, 19, 0), (image_generic_rgb{190, 190, 190}));

    // Type 53 keeps entries 0 and 1: higher indices become 0, with a warning.
    image_generic mapped = eight_bit(4, 1, 256);
    mapped.pixels = {0, 1, 2, 200};
    r = write(mapped, image_type_BMP_1);
    ASSERT_TRUE(r.ok);
    EXPECT_THAT(r.messages, testing::HasSubstr("Colour indices of 2 and above written as 0"));
    EXPECT_EQ(u16_at(r.bytes, 28), 1u);
    // Pixels start at 54 + 2 * 4 = 62. The bits 0, 1, 0, 0 followed by padding give 0b01000000.
    EXPECT_EQ(r.bytes.at(62), 0b01000000);
}

TEST(image_BMP_write, refusals_leave_no_file) {
    struct refusal {
        const char* name;
        image_generic image;
        std::uint32_t type;
        const char* message;
    };
    // An unknown depth kind and a pixel buffer one byte short must both be refused.
    image_generic bad_depth = eight_bit(2, 2, 4);
    bad_depth.depth_kind = 5;
    image_generic short_pixels = eight_bit(2, 2, 4);
    short_pixels.pixels.pop_back();
    const refusal cases[] = {
        {"8 bit as 24", eight_bit(2, 2, 4), image_type_BMP_24,
         "Conversion from 8 bit to 24 bit images NOT SUPPORTED"},
        {"depth kind", bad_depth, image_type_BMP, "Unknown format NOT SUPPORTED"},
        {"other type", eight_bit(2, 2, 4), image_type_S3600_30, "Unknown format NOT SUPPORTED"},
        {"pixels short", short_pixels, image_type_BMP, "Image pixels do not match its size"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one file name that write() removes first, so empty bytes show the
        // refused call left no file.
        const write_result r = write(c.image, c.type, "refused.bmp");
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.messages, testing::HasSubstr(c.message));
        EXPECT_TRUE(r.bytes.empty());
    }
}

TEST(image_BMP_dispatch, convert_to_and_from) {
    image_generic image = eight_bit(7, 3, 40);
    const std::string path = (quaspect_test::home() / "dispatched.bmp").string();
    // Standard output from both conversions is captured and discarded.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(convert_to(image, path, image_type_BMP_8, image_convert_options{}));
    EXPECT_EQ(image__detect_type(path), image_type_BMP);
    image_generic back;
    ASSERT_TRUE(convert_from(path, back, image_convert_options{}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(back.source_format, image_type_BMP);
    EXPECT_EQ(back.short_format_name, "7x3 BMP.");
    // Pixels are compared by colour through each image's own map.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 7; ++x)
            ASSERT_EQ(image_generic__pixel(back, x, y), image_generic__pixel(image, x, y));
}
