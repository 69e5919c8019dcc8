/*
 * Tests colour reduction of a 24-bit image to an 8-bit image with maps, and expansion back.
 * image_of lays a colour list out row by row as a 24-bit image, mapped looks up a pixel's index in
 * the three maps, and packed joins a colour into one number for ordering. The cases cover an exact
 * palette, a median cut with one colour too many, the precision drop beyond the histogram's range,
 * and refusals that leave the image unchanged.
 */
#include "toolbox/image/formats/image_generic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

using rgb = std::array<std::uint8_t, 3>;

// The height is colours.size() / width, so the list must fill whole rows: 300 colours at width 30
// give 10 rows. EXPECT_TRUE is used because gtest's ASSERT macros cannot be used in a function
// that returns a value.
image_generic image_of(const std::vector<rgb>& colours, std::uint32_t width) {
    image_generic image;
    EXPECT_TRUE(image_generic__create(
        image, width, static_cast<std::uint32_t>(colours.size() / width), {0, 0, 0}));
    for (std::size_t i = 0; i < colours.size(); ++i)
        std::copy(colours[i].begin(), colours[i].end(), image.pixels.begin() + 3 * i);
    return image;
}

rgb mapped(const image_generic& image, std::size_t i) {
    const std::uint8_t p = image.pixels[i];
    return {image.red_map[p], image.green_map[p], image.blue_map[p]};
}

// Red goes into bits 16 to 23, green into bits 8 to 15 and blue into bits 0 to 7, so 1,2,3 packs
// to 66051.
std::uint32_t packed(const rgb& c) {
    return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
}

} // namespace

// 255 colours fit the map exactly: every pixel keeps its colour and the map is in packed order.
TEST(image_generic_reduce, exact_palette_of_255_colours) {
    std::vector<rgb> colours;
    // The red value 255 - i differs for every i, so all 255 colours are distinct.
    for (int i = 0; i < 255; ++i)
        colours.push_back({static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7),
                           static_cast<std::uint8_t>(i % 3)});
    std::mt19937 shuffle_order(5);
    std::shuffle(colours.begin(), colours.end(), shuffle_order);
    // Repeating the first 45 colours brings the count to 300, ten rows of 30, and checks that
    // repeats map to the same entry.
    colours.insert(colours.end(), colours.begin(), colours.begin() + 45); // repeats: 300 pixels
    image_generic image = image_of(colours, 30);
    // Entry 255 must read 0 after the reduction, so this fill shows that the maps are rebuilt
    // rather than partly kept.
    image.red_map.fill(9); // stale map content must not survive
    ASSERT_TRUE(image_generic__reduce_to_8_bit(image));

    EXPECT_EQ(image.depth_kind, image_generic_8_bit);
    EXPECT_EQ(image.colour_style, image_generic_colour_reduced);
    ASSERT_EQ(image.pixels.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mapped(image, i), colours[i]);
    }
    // Strictly rising packed values over entries 0 to 254 show that the map is sorted and holds no
    // duplicate colour.
    for (std::size_t k = 1; k < 255; ++k)
        EXPECT_LT(packed({image.red_map[k - 1], image.green_map[k - 1], image.blue_map[k - 1]}),
                  packed({image.red_map[k], image.green_map[k], image.blue_map[k]}));
    EXPECT_EQ(image.red_map[255], 0);
    EXPECT_EQ(image.green_map[255], 0);
    EXPECT_EQ(image.blue_map[255], 0);

    // Expanding gives the original pixels back.
    ASSERT_TRUE(image_generic__expand_to_24_bit(image));
    EXPECT_EQ(image.depth_kind, image_generic_24_bit);
    EXPECT_EQ(image.colour_style, image_generic_full_colour);
    // The comparison uses a freshly built image because image itself was changed in place.
    EXPECT_EQ(image.pixels, image_of(colours, 30).pixels);
}

// One colour more than the map holds goes through the median cut: 255 boxes from 256 colours
// leave exactly one pair of colours sharing an entry.
TEST(image_generic_reduce, median_cut_of_256_colours) {
    std::vector<rgb> colours;
    // Red equals i, so all 256 colours are distinct; at width 16 they fill 16 rows.
    for (int i = 0; i < 256; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>((i * 37) % 256)});
    image_generic image = image_of(colours, 16);
    // The style set before reducing is carried through unchanged. In the exact-palette case the
    // style came out as colour_reduced instead.
    image.colour_style = image_generic_greyscale;
    ASSERT_TRUE(image_generic__reduce_to_8_bit(image));
    EXPECT_EQ(image.colour_style, image_generic_greyscale); // still true of the pixels

    std::set<std::uint8_t> used(image.pixels.begin(), image.pixels.end());
    EXPECT_LE(used.size(), 255u);
    // Entry 255 is never used: at most 255 entries, 0 to 254, take part.
    EXPECT_TRUE(used.count(255) == 0);
    int changed = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const rgb m = mapped(image, i);
        if (m != colours[i])
            ++changed;
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int{m[c]} - int{colours[i][c]}), 40) << "pixel " << i;
    }
    // Only one entry is shared, and its colour may equal one of its two pixels or neither, so one
    // or two pixels change.
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 2);
}

// 40,000 colours exceed the histogram: the precision drops once to 127 levels, so every map
// value is a multiple of 255/127 rounded down.
TEST(image_generic_reduce, median_cut_halves_precision_beyond_32767_colours) {
    std::vector<rgb> colours;
    // Red runs 0 to 199, green runs 0 to 199 (one value per row), and blue takes one of 7 values.
    // That gives 40000 distinct colours, more than 32767.
    for (int i = 0; i < 40000; ++i)
        colours.push_back({static_cast<std::uint8_t>(i % 200), static_cast<std::uint8_t>(i / 200),
                           static_cast<std::uint8_t>((i * 13) % 7)});
    image_generic image = image_of(colours, 200);
    ASSERT_TRUE(image_generic__reduce_to_8_bit(image));

    std::set<int> levels;
    // Integer division gives the levels: k = 1 gives 2, k = 2 gives 4, and k = 127 gives 255.
    for (int k = 0; k <= 127; ++k)
        levels.insert(k * 255 / 127);
    for (int k = 0; k < 256; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(levels.count(image.red_map[k]));
        EXPECT_TRUE(levels.count(image.green_map[k]));
        EXPECT_TRUE(levels.count(image.blue_map[k]));
    }
    // Still a fair picture: 10,000 colours of a plane share 255 entries.
    double error = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const rgb m = mapped(image, i);
        for (int c = 0; c < 3; ++c)
            error += std::abs(int{m[c]} - int{colours[i][c]});
    }
    // The mean absolute error per channel must stay below 6.
    EXPECT_LT(error / (3.0 * colours.size()), 6.0);
    std::set<std::uint8_t> used(image.pixels.begin(), image.pixels.end());
    // More than 200 of the 255 usable entries must be in use, so the colours are spread across the
    // map.
    EXPECT_GT(used.size(), 200u);
}

TEST(image_generic_reduce, refusals) {
    // A default image has no pixels, and both calls refuse it; their output is not checked here.
    image_generic empty;
    EXPECT_FALSE(image_generic__reduce_to_8_bit(empty));
    EXPECT_FALSE(image_generic__expand_to_24_bit(empty));

    image_generic full = image_of({{1, 2, 3}, {4, 5, 6}}, 2);
    const image_generic before = full;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_generic__expand_to_24_bit(full));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image_generic__expand_to_24_bit]: 'Image is not an 8 bit "
              "image'.\n");
    EXPECT_EQ(full, before);

    // The two colours reduce exactly. A second reduction is then refused with a warning and leaves
    // the reduced image as it was.
    ASSERT_TRUE(image_generic__reduce_to_8_bit(full));
    const image_generic reduced = full;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_generic__reduce_to_8_bit(full));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image_generic__reduce_to_8_bit]: 'Image is not a 24 bit "
              "image'.\n");
    EXPECT_EQ(full, reduced);
}
