#include "toolbox/image/image_LCh_regions.h"

#include "image_fixture.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_separate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// One object holding a whole picture, given as the LCh of each pixel (rows from the top).
struct picture {
    std::uint16_t width, height;
    std::vector<colour_coordinates> pixels;
};

LCh_image image_of(const picture& p) {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(std::uint32_t{p.width} * p.height);
    for (std::uint16_t y = 0; y < p.height; ++y)
        for (std::uint16_t x = 0; x < p.width; ++x)
            image_LCh__add_LCh_colour_to_colour_map(list, p.pixels[std::size_t{y} * p.width + x],
                                                    {1, 2, 3}, x, y, 1);
    image_LCh__build_object(image, list, std::nullopt, test_illuminant, test_observer, 5, false,
                            true);
    return image;
}

const colour_coordinates wall{80.0f, 10.0f, 1.5f};
const colour_coordinates blue{35.0f, 50.0f, -1.5f};

// A 40 x 30 wall with two 8 x 8 blue patches that do not touch, and a two-pixel red speck.
picture patches() {
    picture p{40, 30, std::vector<colour_coordinates>(40 * 30, wall)};
    for (std::uint16_t y = 4; y < 12; ++y)
        for (std::uint16_t x = 0; x < 8; ++x) {
            p.pixels[y * 40 + 4 + x] = blue;
            p.pixels[(y + 12) * 40 + 28 + x] = blue;
        }
    p.pixels[2 * 40 + 30] = p.pixels[2 * 40 + 31] = {50.0f, 70.0f, 0.6f};
    return p;
}

std::vector<std::uint32_t> pixel_counts(const LCh_image& image,
                                        const std::vector<std::uint16_t>& ids) {
    std::vector<std::uint32_t> counts;
    for (const std::uint16_t id : ids)
        counts.push_back(image_LCh__object_pixel_count(image, id));
    return counts;
}

class ImageLChRegions : public image_started {};

TEST_F(ImageLChRegions, PatchesOfOneColourThatDoNotTouchAreTwoObjects) {
    LCh_image image = image_of(patches());
    const std::uint16_t source = image.objects.front().object_id;
    const std::vector<std::uint16_t> made =
        image_LCh__separate_image_by_region(image, 10.0f, 5, test_illuminant, test_observer, 5);
    // Largest first; the speck is below the minimum and joins the wall.
    EXPECT_EQ(pixel_counts(image, made), (std::vector<std::uint32_t>{1072, 64, 64}));
    EXPECT_FALSE(image_LCh__object_displayed(image, source));
    EXPECT_EQ(image_LCh__count_shown(image), 3u);
    EXPECT_EQ(image.objects.front().object_id, made.front());
    // Each patch is its own object, in its own place.
    using corner = std::pair<std::uint16_t, std::uint16_t>;
    std::set<corner> corners;
    for (const std::uint16_t id : {made[1], made[2]})
        corners.insert({image_LCh__object_x(image, id), image_LCh__object_y(image, id)});
    EXPECT_EQ(corners, (std::set<corner>{{4, 4}, {28, 16}}));
    // The wall keeps the speck's own colour: two colours, as in the picture.
    EXPECT_EQ(image_LCh__object_colour_count(image, made[0]), 2u);

    // With a minimum of one pixel the speck stays itself.
    LCh_image kept = image_of(patches());
    EXPECT_EQ(pixel_counts(kept, image_LCh__separate_image_by_region(
                                     kept, 10.0f, 1, test_illuminant, test_observer, 5)),
              (std::vector<std::uint32_t>{1070, 64, 64, 2}));
    // Clustering by colour puts both patches into one object.
    LCh_image clustered = image_of(patches());
    EXPECT_EQ(image_LCh__separate_image_by_colour(clustered, 10.0f, test_illuminant, test_observer,
                                                  false, 5)
                  .size(),
              3u);
}

TEST_F(ImageLChRegions, NoisyGradientIsOneObject) {
    // 60 x 40: a wall on the left 20 columns, then a gradient of L 30 .. 70 with noise of up to
    // 4 in L and 3 in C on every pixel.
    picture p{60, 40, {}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            p.pixels.push_back(x < 20 ? wall
                                      : colour_coordinates{30.0f + (x - 20) + 4.0f * noise(random),
                                                           40.0f + 3.0f * noise(random), -0.4f});
    LCh_image image = image_of(p);
    ASSERT_GT(image_LCh__object_colour_count(image, image.objects.front().object_id), 1000u);
    const std::vector<std::uint16_t> made = image_LCh__separate_image_by_region(
        image, 10.0f, image_LCh__default_min_region_pixels(2400), test_illuminant, test_observer,
        5);
    EXPECT_EQ(pixel_counts(image, made), (std::vector<std::uint32_t>{1600, 800}));
}

TEST_F(ImageLChRegions, RegionsTakeIdsNoObjectHolds) {
    // The id counter points at live objects (as after it wrapped past 65535): the regions must
    // pass them by rather than take their ids.
    LCh_image image = image_of(patches());
    const std::uint16_t source = image.objects.front().object_id;
    image.next_object_id = source;
    image.objects.front().object_id = 2;
    LCh_image other = image_of(patches());
    other.objects.front().object_id = 3;
    image.objects.push_back(std::move(other.objects.front()));
    const std::vector<std::uint16_t> made =
        image_LCh__separate_image_by_region(image, 10.0f, 5, test_illuminant, test_observer, 5);
    ASSERT_EQ(made.size(), 6u);
    std::set<std::uint16_t> ids;
    for (const LCh_object& object : image.objects)
        ids.insert(object.object_id);
    EXPECT_EQ(ids.size(), image.objects.size());
    for (const std::uint16_t id : made)
        EXPECT_TRUE(id != 2 && id != 3) << id;
}

} // namespace

TEST_F(ImageLChRegions, ThousandsOfSpecksJoinTheRegionAroundThem) {
    // A wall on the left half and blue on the right, with 5000 one-pixel red specks, none
    // touching another or both halves: each speck is a region of its own that must join its half.
    picture p{300, 150, {}};
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x)
            p.pixels.push_back(x % 3 == 1 && y % 3 == 1 ? colour_coordinates{50.0f, 70.0f, 0.6f}
                               : x < 150                ? wall
                                                        : blue);
    LCh_image image = image_of(p);
    const std::vector<std::uint16_t> made =
        image_LCh__separate_image_by_region(image, 10.0f, 4, test_illuminant, test_observer, 5);
    EXPECT_EQ(pixel_counts(image, made), (std::vector<std::uint32_t>{22500, 22500}));
    for (const std::uint16_t id : made)
        EXPECT_EQ(image_LCh__object_colour_count(image, id), 2u) << id;
}
