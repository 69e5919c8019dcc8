/*
 * Tests the generic-image file format: a 360-byte header of big-endian 32-bit fields, two 128-byte
 * name fields and a reserved area, then the pixels, then three 256-byte maps for 8-bit images,
 * then a length-prefixed file name. sample builds an image with every field set to a recognisable
 * value, header hand-builds a bare header, and captured_read runs image_generic__read while
 * capturing its warnings. The tests fix the byte offsets and the round trip, check that damaged
 * files are refused without touching the caller's image, and check that failed writes leave an
 * existing file unchanged.
 */
#include "tests/support/test_home.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/formats/image_generic_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

std::string path_in_home(const char* name) {
    return (quaspect_test::home() / name).string();
}

// Reads four bytes as one big-endian value, so the bytes 0,0,1,0 give 256. at() throws when the
// data is shorter than offset + 4, so a short file fails the test instead of being read past its
// end.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<std::uint8_t>(bytes.at(offset + i));
    return v;
}

// A small image with every field set to something recognisable.
image_generic sample(std::uint32_t depth_kind) {
    // The pixel count comes from image_generic__pixel_bytes, so it matches what the writer checks:
    // a 3 x 2 image needs 6 bytes at 8 bits and 18 bytes at 24 bits.
    image_generic image;
    image.width = 3;
    image.height = 2;
    image.depth_kind = depth_kind;
    image.pixels.resize(image_generic__pixel_bytes(3, 2, depth_kind));
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(10 + i);
    // Each map is given its own pattern: red k, green 255 - k, and blue k * 3 truncated to a byte.
    // That lets the file offsets below be checked by value; for example, entry 5 holds 5, 250 and
    // 15.
    for (int k = 0; k < 256; ++k) {
        image.red_map[k] = static_cast<std::uint8_t>(k);
        image.green_map[k] = static_cast<std::uint8_t>(255 - k);
        image.blue_map[k] = static_cast<std::uint8_t>(k * 3);
    }
    image.source_width = 640;
    image.source_height = 480;
    image.source_format = 52;
    image.colour_style = image_generic_colour_reduced;
    image.full_format_name = "BMP        (8)";
    image.short_format_name = "BMP";
    image.file_name = "C:\\pictures\\cloth.bmp";
    image.flag = 7;
    for (std::size_t i = 0; i < image.reserved.size(); ++i)
        image.reserved[i] = static_cast<std::uint8_t>(200 + i % 50);
    // A 24-bit image gets zeroed maps because the file holds no maps for it. This lets the round
    // trip compare the whole struct.
    if (depth_kind == image_generic_24_bit)
        image.red_map = image.green_map = image.blue_map = image_generic_map{};
    return image;
}

// Big-endian bytes of a hand-made header.
std::string header(std::uint32_t bits, std::uint32_t width, std::uint32_t height,
                   std::uint32_t depth_kind) {
    // Writes ten fields in order: identifier, bits, width, height, depth kind, source width 0,
    // source height 0, source format 60, colour style 0 and flag 1. These sit at the same offsets
    // that header_offsets checks.
    std::string b;
    for (std::uint32_t v :
         {image_generic_identifier, bits, width, height, depth_kind, 0u, 0u, 60u, 0u, 1u})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<char>(v >> shift));
    // The zero padding fills the name fields and the reserved area. Byte 360 is where the pixels
    // start.
    b.append(360 - b.size(), '\0');
    return b;
}

// Returns the captured text so that each case can compare it exactly. The read result is passed
// out through the bool reference instead.
std::string captured_read(const std::string& path, bool& result, image_generic& image) {
    testing::internal::CaptureStdout();
    result = image_generic__read(path, image);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(image_generic_file, header_offsets) {
    const std::string path = path_in_home("mapped.gen");
    const image_generic image = sample(image_generic_8_bit);
    ASSERT_TRUE(image_generic__write(image, path));
    const std::string bytes = quaspect_test::read_file(path);
    const std::size_t name_length = image.file_name->size();
    // For the 8-bit 3 x 2 image: 360 header bytes, 6 pixel bytes, 768 map bytes, a 4-byte name
    // length, then the name and its terminating zero.
    ASSERT_EQ(bytes.size(), 360 + 6 + 3 * 256 + 4 + name_length + 1);
    EXPECT_EQ(u32_at(bytes, 0), 120968u);
    EXPECT_EQ(u32_at(bytes, 4), 8u);
    EXPECT_EQ(u32_at(bytes, 8), 3u);
    EXPECT_EQ(u32_at(bytes, 12), 2u);
    // Depth kind 0 marks an 8-bit image; the 24-bit file below holds 1 at the same offset.
    EXPECT_EQ(u32_at(bytes, 16), 0u);
    EXPECT_EQ(u32_at(bytes, 20), 640u);
    EXPECT_EQ(u32_at(bytes, 24), 480u);
    EXPECT_EQ(u32_at(bytes, 28), 52u);
    // The colour style image_generic_colour_reduced is stored as 3.
    EXPECT_EQ(u32_at(bytes, 32), 3u);
    EXPECT_EQ(u32_at(bytes, 36), 7u);
    // The full name field covers bytes 40 to 167 and the short name field bytes 168 to 295; the 14
    // characters and their zero are followed by zeros to the end of the field. The reserved area
    // then covers bytes 296 to 359.
    EXPECT_EQ(bytes.substr(40, 15), std::string("BMP        (8)\0", 15));
    EXPECT_EQ(bytes.substr(55, 128 - 15), std::string(128 - 15, '\0'));
    EXPECT_EQ(bytes.substr(168, 4), std::string("BMP\0", 4));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[296]), 200);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[359]), 200 + 63 % 50);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[360]), 10);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[365]), 15);
    // The maps follow the pixels: red, green, blue.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[366 + 5]), 5);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[366 + 256 + 5]), 250);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[366 + 512 + 5]), 15);
    // The stored name length counts the terminating zero.
    EXPECT_EQ(u32_at(bytes, 366 + 768), name_length + 1);
    EXPECT_EQ(bytes.substr(366 + 772), *image.file_name + '\0');

    // A 24-bit image has no maps, and bits 24.
    const std::string full_path = path_in_home("full.gen");
    ASSERT_TRUE(image_generic__write(sample(image_generic_24_bit), full_path));
    const std::string full = quaspect_test::read_file(full_path);
    EXPECT_EQ(u32_at(full, 4), 24u);
    EXPECT_EQ(u32_at(full, 16), 1u);
    // The 24-bit file holds 18 pixel bytes and no maps, so the name length sits at byte 378.
    EXPECT_EQ(full.size(), 360 + 18 + 4 + name_length + 1);
    EXPECT_EQ(u32_at(full, 360 + 18), name_length + 1);
}

TEST(image_generic_file, round_trips_field_by_field) {
    // Both depths reuse the same path, so each write overwrites the previous file.
    for (std::uint32_t depth : {image_generic_8_bit, image_generic_24_bit}) {
        SCOPED_TRACE(depth);
        const std::string path = path_in_home("round.gen");
        image_generic image = sample(depth);
        ASSERT_TRUE(image_generic__write(image, path));
        EXPECT_TRUE(image_generic__is_valid_file(path));
        image_generic read;
        ASSERT_TRUE(image_generic__read(path, read));
        // The whole struct must match: sizes, pixels, maps, names, reserved bytes and flag.
        EXPECT_EQ(read, image);

        // No file name, and names longer than the field keeps.
        image.file_name.reset();
        // A 200-character name is longer than its 128-byte field. It reads back as 127 characters,
        // because the field keeps room for its zero. A file name that is absent reads back as
        // absent, not as an empty string.
        image.full_format_name = std::string(200, 'x');
        ASSERT_TRUE(image_generic__write(image, path));
        ASSERT_TRUE(image_generic__read(path, read));
        EXPECT_FALSE(read.file_name.has_value());
        EXPECT_EQ(read.full_format_name, std::string(127, 'x'));
    }
}

// Damaged and hostile files: each refused with its message, nothing large reserved, and the
// image the caller holds left as it was.
TEST(image_generic_file, hostile_files_are_refused) {
    // A file that fails the identifier check, or cannot be opened, gets this message without a
    // path. The named messages add the path in brackets.
    const std::string not_valid = "\n***** WARNING: [image_generic__read]: 'File is not a valid "
                                  "Corvantix QUASPECT Generic RGB image'.\n";
    auto named = [](const std::string& message, const std::string& path) {
        return "\n***** WARNING: [image_generic__read]: '" + message + "' [" + path + "].\n";
    };
    const std::string path = path_in_home("hostile.gen");
    std::string valid_8;
    {
        ASSERT_TRUE(image_generic__write(sample(image_generic_8_bit), path));
        valid_8 = quaspect_test::read_file(path);
    }
    std::string no_zero_names = valid_8;
    // Overwrites both 128-byte name fields (bytes 40 to 295) with 'N', so neither name has a
    // terminating zero.
    no_zero_names.replace(40, 256, std::string(256, 'N'));
    std::string long_name_count = valid_8;
    // Sets the name length close to the largest signed 32-bit value, far beyond the end of the
    // file. The read must report truncation instead of reserving that much memory.
    long_name_count.replace(366 + 768, 4, std::string("\x7F\xFF\xFF\xFF", 4));

    struct hostile {
        const char* what;
        std::string bytes;
        std::string message; // empty: refused silently
    };
    // Three bytes is shorter than the identifier and gets the same message as a wrong identifier.
    // The 65536-wide case fails even with 200000 bytes of data, because the width limit is 65535.
    // Bits 16 is refused with no output at all. "Pixels cut short" needs 100 * 100 * 3 = 30000
    // pixel bytes and gets 29999. "Maps missing" holds the 4 pixel bytes but only 767 of the 768
    // map bytes.
    const hostile cases[] = {
        {"wrong identifier", std::string("\0\0\0\x01", 4) + header(8, 1, 1, 0).substr(4),
         not_valid},
        {"three bytes", std::string("\0\x01\xD8", 3), not_valid},
        {"header cut short", header(24, 1, 1, 1).substr(0, 200),
         named("Generic RGB image is truncated", path)},
        // 60000 x 60000 in 400 bytes: refused by the size cap before anything is reserved.
        {"60000 x 60000", header(24, 60000, 60000, 1) + std::string(40, '\0'),
         named("Generic RGB image size out of range", path)},
        {"65536 wide", header(24, 65536, 1, 1) + std::string(200000, '\0'),
         named("Generic RGB image size out of range", path)},
        {"zero height", header(24, 5, 0, 1) + std::string(4, '\0'),
         named("Generic RGB image size out of range", path)},
        {"bits 24 with depth kind 0", header(24, 2, 2, 0) + std::string(20, '\0'),
         named("Generic RGB image bits and depth kind disagree", path)},
        {"bits 8 with depth kind 1", header(8, 2, 2, 1) + std::string(800, '\0'),
         named("Generic RGB image bits and depth kind disagree", path)},
        {"bits 16", header(16, 2, 2, 1) + std::string(40, '\0'), ""},
        {"pixels cut short", header(24, 100, 100, 1) + std::string(29999, '\0'),
         named("Generic RGB image is truncated", path)},
        {"maps missing", header(8, 2, 2, 0) + std::string(4 + 767, '\0'),
         named("Generic RGB image is truncated", path)},
        {"file name count beyond the end", long_name_count,
         named("Generic RGB image is truncated", path)},
    };
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.what);
        quaspect_test::write_file(path, c.bytes);
        // The target starts as a full 24-bit sample, so any field written before a refusal would
        // show up in the equality check.
        image_generic image = sample(image_generic_24_bit);
        const image_generic before = image;
        bool result = true;
        EXPECT_EQ(captured_read(path, result, image), c.message);
        EXPECT_FALSE(result);
        EXPECT_EQ(image, before);
    }
    bool result = true;
    image_generic image;
    // A missing file gets the same message as a wrong identifier, with no path.
    EXPECT_EQ(captured_read(path_in_home("missing.gen"), result, image), not_valid);
    EXPECT_FALSE(result);

    // Names without a terminating zero end with their field.
    quaspect_test::write_file(path, no_zero_names);
    // The read replaces the image left by the previous case. Each name takes its whole 128-byte
    // field when no zero ends it.
    ASSERT_TRUE(image_generic__read(path, image));
    EXPECT_EQ(image.full_format_name, std::string(128, 'N'));
    EXPECT_EQ(image.short_format_name, std::string(128, 'N'));
}

TEST(image_generic_file, failed_writes_leave_the_target_alone) {
    const std::string path = path_in_home("kept.gen");
    quaspect_test::write_file(path, "previous content");

    image_generic odd_depth = sample(image_generic_24_bit);
    // Depth kind 2 is neither the 8-bit nor the 24-bit kind, so the write is refused; its message
    // is not checked.
    odd_depth.depth_kind = 2;
    EXPECT_FALSE(image_generic__write(odd_depth, path));

    image_generic short_pixels = sample(image_generic_24_bit);
    // One byte short of the 18 that a 3 x 2 24-bit image needs, so the write is refused with a
    // warning that names the path.
    short_pixels.pixels.pop_back();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_generic__write(short_pixels, path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image_generic__write]: 'Generic image pixels do not match its "
              "size' [" +
                  path + "].\n");

    EXPECT_EQ(quaspect_test::read_file(path), "previous content");
    // A count of one means only kept.gen is present: neither refused write left a partial or
    // temporary file next to it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(quaspect_test::home()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file stays behind
}
