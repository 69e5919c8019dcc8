/*
 * Checks the S3600-30 print-file writer and reader. A 100x50 24-bit image is written through the
 * conversion dispatch, and the test pins its escape-code header, size fields, pixel bytes and
 * closing form feed at fixed offsets. The file is then read back to the same pixels and format
 * names. A second test cuts or alters a written 2x2 file in memory and expects the stream reader
 * to refuse each case and leave no pixels, and the writer to refuse an unsupported depth kind.
 */
#include "tests/support/test_home.h"
#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_Mitsubishi.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using bytes_t = std::vector<std::uint8_t>;

TEST(image_Mitsubishi, print_stream_layout_and_round_trip) {
    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 100, 50, {1, 2, 3}));
    // Offset 3 * (49 * 100 + 99) = 14997 into the pixels; after the 67-byte header it lands at
    // file byte 15064, checked below.
    image.pixels[3 * (49 * 100 + 99)] = 77; // R of the bottom-right pixel
    const std::string path = (quaspect_test::home() / "print.prn").string();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(convert_to(image, path, image_type_S3600_30, image_convert_options{}));
    testing::internal::GetCapturedStdout();
    const std::string text = quaspect_test::read_file(path);
    // 67 header bytes, 100 * 50 * 3 = 15000 pixel bytes and one closing form feed give 15068.
    ASSERT_EQ(text.size(), 15068u);
    EXPECT_EQ(text.substr(0, 7), "\x11\x1BZ\x1B&O1");
    EXPECT_EQ(text.substr(7, 5), "\x1B&P\x11\x0A");
    EXPECT_EQ(text.substr(21, 4), std::string("\x1B#C\x01"));
    EXPECT_EQ(text.substr(37, 4), std::string("\x1B#L\x08"));
    EXPECT_EQ(text.substr(41, 4), "\x1B#R1");
    // Width 100 as two bytes, high byte first (0x00, 0x64); the height follows at 53 in the same
    // way.
    EXPECT_EQ(text.substr(45, 5), std::string("\x1B&H\x00\x64", 5));
    EXPECT_EQ(text.substr(50, 5), std::string("\x1B&V\x00\x32", 5));
    EXPECT_EQ(text.substr(55, 12), std::string("\x1B&J\0\0\x1B&K\0\0\x1BO", 12));
    EXPECT_EQ(text.substr(67, 3), "\x01\x02\x03");
    EXPECT_EQ(text[15064], 77);
    EXPECT_EQ(text.back(), '\x0C');
    EXPECT_EQ(image__detect_type(path), image_type_S3600_30);

    image_generic back;
    // Cleared so the check below shows that the reader sets it to 1.
    back.flag = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(convert_from(path, back, image_convert_options{}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(back.flag, 1u);
    EXPECT_EQ(back.source_format, image_type_S3600_30);
    EXPECT_EQ(back.full_format_name, "Mitsubishi (S3600-30)");
    EXPECT_EQ(back.short_format_name, "S3600-30");

    // Portrait: "#R0"; an 8-bit image goes through its maps.
    image_generic mapped;
    mapped.width = 1;
    mapped.height = 2;
    mapped.depth_kind = image_generic_8_bit;
    mapped.pixels = {4, 5};
    mapped.red_map[5] = 200;
    // Written directly, not through convert_to; width 1 below height 2 gives the portrait code.
    ASSERT_TRUE(image_Mitsu_S3600_30__build_from_image_generic(mapped, path));
    const std::string portrait = quaspect_test::read_file(path);
    EXPECT_EQ(portrait.substr(41, 4), "\x1B#R0");
    // Index 4 comes out as 0,0,0 and index 5 as 200 (0xC8),0,0, so each pixel's bytes come from
    // the maps, not the raw indices.
    EXPECT_EQ(portrait.substr(67, 6), std::string("\0\0\0\xC8\0\0", 6));
}

TEST(image_Mitsubishi, refusals) {
    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 2, 2, {1, 2, 3}));
    const std::string path = (quaspect_test::home() / "refused.prn").string();
    // A 2x2 file holds 67 header bytes, 12 pixel bytes and one form feed, 80 in all; each case
    // alters its own copy.
    ASSERT_TRUE(image_Mitsu_S3600_30__build_from_image_generic(image, path));
    const std::string text = quaspect_test::read_file(path);
    const bytes_t full(text.begin(), text.end());

    struct refusal {
        const char* name;
        bytes_t bytes;
        const char* message;
    };
    bytes_t zero = full;
    // Byte 49 is the low byte of the width, so width 2 becomes 0; this refusal must print nothing.
    zero[49] = 0;
    bytes_t huge = full;
    // Bytes 48 and 53 are the high bytes of width and height, so both sizes far exceed the 12
    // pixel bytes present.
    huge[48] = huge[53] = 0x10; // 4096 x 4096 pixels: acceptable, but not in the file
    // The header is cut one byte short of 67, and the pixels one byte short of 12.
    const refusal cases[] = {
        {"header cut", bytes_t(full.begin(), full.begin() + 66), "Print file is truncated"},
        {"pixels cut", bytes_t(full.begin(), full.begin() + 67 + 11), "Print file is truncated"},
        {"zero width", zero, ""},
        {"sizes beyond the file", huge, "Print file is truncated"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        image_generic read;
        testing::internal::CaptureStdout();
        file_stream stream = file__open_memory(c.bytes, "memory.prn");
        EXPECT_FALSE(image_Mitsu_S3600_30__read_from_stream(stream, read));
        const std::string messages = testing::internal::GetCapturedStdout();
        // An empty expected message means the refusal must be silent.
        if (*c.message == 0)
            EXPECT_EQ(messages, "");
        else
            EXPECT_THAT(messages, testing::HasSubstr(c.message));
        EXPECT_TRUE(read.pixels.empty());
    }
    // A depth kind that is neither the 8-bit nor the 24-bit kind.
    image.depth_kind = 3;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_Mitsu_S3600_30__build_from_image_generic(image, path));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("Conversion from formats other than 8 or 24 bit NOT SUPPORTED"));
}
