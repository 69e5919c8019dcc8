/*
 * Tests image_generic creation, size limits, byte clamping and drawing. record is the callback
 * handed to image_generic__draw: it receives the vector through the context pointer and appends
 * each drawn pixel's coordinates and colour, so the test can compare both the order and the values
 * drawn.
 */
#include "toolbox/image/formats/image_generic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace {

using drawn_pixel =
    std::tuple<std::uint32_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t>;

void record(void* context, std::uint32_t x, std::uint32_t y, std::uint8_t R, std::uint8_t G,
            std::uint8_t B) {
    // The context must point to a std::vector<drawn_pixel>; the cast is not checked.
    static_cast<std::vector<drawn_pixel>*>(context)->emplace_back(x, y, R, G, B);
}

} // namespace

TEST(image_generic, new_filled_image) {
    image_generic image;
    // Creation fills every 24-bit pixel with the given colour, copies the size into the source
    // size, and sets source format 60, flag 1 and the default names.
    ASSERT_TRUE(image_generic__create(image, 3, 2, {10, 20, 30}));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.depth_kind, image_generic_24_bit);
    EXPECT_EQ(image.colour_style, image_generic_full_colour);
    EXPECT_EQ(image.source_width, 3u);
    EXPECT_EQ(image.source_height, 2u);
    EXPECT_EQ(image.source_format, 60u);
    EXPECT_EQ(image.full_format_name, "Corvantix QUASPECT Generic");
    EXPECT_EQ(image.short_format_name, "GENERIC");
    EXPECT_EQ(image.file_name, "Unknown.GENERIC");
    EXPECT_EQ(image.flag, 1u);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), {10, 20, 30});
    EXPECT_EQ(image.pixels, expected);

    // Dispose empties the pixels and drops the file name.
    image_generic__dispose(image);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_FALSE(image.file_name.has_value());
}

TEST(image_generic, sizes_refused_before_allocation) {
    const std::pair<std::uint64_t, std::uint64_t> refused[] = {
        {0, 5}, {5, 0}, {65536, 1}, {1, 65536}, {60000, 60000}};
    for (const auto& [width, height] : refused) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        EXPECT_FALSE(image_generic__size_is_acceptable(width, height));
    }
    EXPECT_TRUE(image_generic__size_is_acceptable(65535, 1));
    EXPECT_TRUE(image_generic__size_is_acceptable(4096, 3072));
    // The result is a 64-bit value, so 65535 * 65535 * 3, about 12.9 billion, does not overflow.
    EXPECT_EQ(image_generic__pixel_bytes(65535, 65535, image_generic_24_bit),
              std::uint64_t{65535} * 65535 * 3);

    // Small images pass whatever the file holds; larger ones need data for 1/expansion of them.
    constexpr std::uint64_t small = image_generic_small_pixel_bytes;
    EXPECT_TRUE(image_generic__plausible_for_file(small, 0, 2));
    EXPECT_FALSE(image_generic__plausible_for_file(small + 2, 0, 2));
    EXPECT_TRUE(image_generic__plausible_for_file(4 * small, 2 * small, 2));
    EXPECT_FALSE(image_generic__plausible_for_file(4 * small, 2 * small - 1, 2));
    EXPECT_TRUE(image_generic__plausible_for_file(256 * small, small, 256));

    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 1, 1, {1, 1, 1}));
    // The refused create leaves the pixels empty, so the earlier 1 x 1 image is cleared rather
    // than kept.
    EXPECT_FALSE(image_generic__create(image, 60000, 60000, {0, 0, 0}));
    EXPECT_TRUE(image.pixels.empty());
}

TEST(image_generic, bytes_are_clamped) {
    // Values are clamped into 0 to 255.
    EXPECT_EQ(image_generic__byte(-1), 0);
    EXPECT_EQ(image_generic__byte(0), 0);
    EXPECT_EQ(image_generic__byte(255), 255);
    EXPECT_EQ(image_generic__byte(256), 255); // white stays white, never wraps to black
    EXPECT_EQ(image_generic__byte(65535), 255);
}

TEST(image_generic, draw_visits_every_pixel_in_row_order) {
    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 2, 2, {0, 0, 0}));
    // Twelve bytes for 2 x 2 pixels of three bytes each. Pixels are visited with x moving fastest,
    // then y.
    image.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<drawn_pixel> drawn;
    ASSERT_TRUE(image_generic__draw(image, record, &drawn));
    EXPECT_EQ(drawn, (std::vector<drawn_pixel>{
                         {0, 0, 1, 2, 3}, {1, 0, 4, 5, 6}, {0, 1, 7, 8, 9}, {1, 1, 10, 11, 12}}));

    // An 8-bit image draws its map colours.
    image.depth_kind = image_generic_8_bit;
    image.pixels = {0, 1, 1, 255};
    image.red_map[1] = 100;
    image.green_map[1] = 110;
    image.blue_map[255] = 200;
    drawn.clear();
    ASSERT_TRUE(image_generic__draw(image, record, &drawn));
    EXPECT_EQ(drawn,
              (std::vector<drawn_pixel>{
                  {0, 0, 0, 0, 0}, {1, 0, 100, 110, 0}, {0, 1, 100, 110, 0}, {1, 1, 0, 0, 200}}));

    // Pixels that do not match the size are not drawn.
    image.pixels.pop_back();
    drawn.clear();
    EXPECT_FALSE(image_generic__draw(image, record, &drawn));
    EXPECT_TRUE(drawn.empty());
}
