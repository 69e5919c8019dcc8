// LCh images through the generic image: pixels to one LCh object and back, the pipelines that
// use them, and the files they leave (or do not leave) behind.

#include "tests/toolbox/image/image_fixture.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/formats/image_LCh_generic.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_generic_file.h"
#include "toolbox/image/formats/image_type.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

using rgb = std::array<std::uint8_t, 3>;

// Seven flat colours, all well inside the sRGB gamut.
const rgb region_colours[7] = {{200, 40, 40},   {40, 160, 60}, {50, 70, 190},  {220, 200, 90},
                               {128, 128, 128}, {30, 30, 30},  {240, 230, 250}};

// 40 x 30 pixels: seven regions made of vertical bands and a block, so that rows hold several
// runs and one colour appears in separate places.
image_generic seven_regions() {
    image_generic image;
    EXPECT_TRUE(image_generic__create(image, 40, 30, {0, 0, 0}));
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            std::size_t region = x / 7; // bands 0 .. 5
            if (x >= 20 && x < 30 && y >= 10 && y < 20)
                region = 6;
            const rgb& c = region_colours[region];
            std::copy(c.begin(), c.end(), image.pixels.begin() + 3 * (y * 40 + x));
        }
    return image;
}

// sRGB (IEC 61966-2-1) to CIE XYZ with Y = 100, then CIELab and CIE LCh under the sRGB white:
// what the Framework's default monitor model stands for.
std::array<double, 3> sRGB_to_LCh(const rgb& c) {
    auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
    const double X = 100 * (0.4124564 * r + 0.3575761 * g + 0.1804375 * b);
    const double Y = 100 * (0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
    const double Z = 100 * (0.0193339 * r + 0.1191920 * g + 0.9503041 * b);
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(X / 95.047), fy = f(Y / 100.0), fz = f(Z / 108.883);
    const double L = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
    return {L, std::hypot(a, bb), std::atan2(bb, a)};
}

image_convert_options options_D65_2() {
    image_convert_options options;
    options.illuminant = 1;
    options.observer = 1;
    return options;
}

std::size_t files_in(const std::filesystem::path& directory) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++n;
    return n;
}

class image_LCh_generic : public image_started {
protected:
    void SetUp() override {
        image_started::SetUp();
        // Temporary LCh files go to the test's own directory, where the test can see them.
        temporary_ = quaspect_test::home() / "tmp";
        std::filesystem::create_directories(temporary_);
        if (const char* old = std::getenv("TMPDIR"))
            old_tmpdir_ = old;
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_)
            setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        image_started::TearDown();
    }
    std::filesystem::path temporary_;
    std::optional<std::string> old_tmpdir_;
};

} // namespace

TEST_F(image_LCh_generic, seven_regions_become_one_object_and_come_back) {
    const image_generic generic = seven_regions();
    testing::internal::CaptureStdout();
    std::optional<LCh_image> image = image__convert(generic, std::nullopt, false, options_D65_2());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(image);
    EXPECT_EQ(files_in(temporary_), 0u); // the temporary file is gone
    EXPECT_FALSE(image->file_name.has_value());
    EXPECT_EQ(image_LCh__width(*image), 40);
    EXPECT_EQ(image_LCh__height(*image), 30);
    ASSERT_EQ(image_LCh__object_count(*image), 1);
    const LCh_object& object = image->objects.front();
    EXPECT_EQ(object.statistics.pixel_count, 1200u);
    EXPECT_EQ(object.statistics.colour_count, 7u);

    // Every run carries the LCh of its sRGB colour; the runs cover each pixel once.
    std::vector<int> covered(1200, 0);
    for (const absolute_run& run : absolute_runs(object)) {
        const std::size_t first = 3 * (run.y * 40 + run.x);
        const rgb source{generic.pixels[first], generic.pixels[first + 1],
                         generic.pixels[first + 2]};
        const auto expected = sRGB_to_LCh(source);
        SCOPED_TRACE(testing::Message() << "run at " << run.x << "," << run.y);
        EXPECT_NEAR(run.L, expected[0], 0.1);
        EXPECT_NEAR(run.C, expected[1], 0.1);
        if (expected[1] > 1.0) { // the hue of a grey means nothing
            EXPECT_NEAR(hue_difference(run.h, static_cast<float>(expected[2])), 0.0f,
                        0.1 / expected[1]);
        }
        for (std::uint32_t i = 0; i < run.length; ++i) {
            ++covered[run.y * 40 + run.x + i];
            EXPECT_EQ(generic.pixels[first + 3 * i], source[0]);
        }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), 1200);

    // Drawn back, the pixels are the ones it was made from.
    image_generic back;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(image_LCh__to_image_generic(*image, back, options_D65_2()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(back.pixels, generic.pixels);
    EXPECT_EQ(back.source_format, 4u);
    EXPECT_EQ(back.depth_kind, image_generic_24_bit);
    EXPECT_EQ(back.full_format_name, "Corvantix QUASPECT LCh");
    EXPECT_EQ(back.short_format_name, "LCh");
}

// An 8-bit image builds the same object as its 24-bit expansion.
TEST_F(image_LCh_generic, eight_bit_images_build_the_same_object) {
    image_generic full = seven_regions();
    image_generic mapped = full;
    ASSERT_TRUE(image_generic__reduce_to_8_bit(mapped));
    testing::internal::CaptureStdout();
    std::optional<LCh_image> from_full = image__convert(full, std::nullopt, false, options_D65_2());
    std::optional<LCh_image> from_mapped =
        image__convert(mapped, std::nullopt, false, options_D65_2());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(from_full && from_mapped);
    EXPECT_EQ(from_full->objects.front().map, from_mapped->objects.front().map);
}

// The object built from runs in presorted order is the one a plain pixel-by-pixel build gives:
// every pixel added on its own with its device colour, the list sorted by the build.
TEST_F(image_LCh_generic, same_object_as_a_pixel_by_pixel_build) {
    image_generic generic;
    ASSERT_TRUE(image_generic__create(generic, 48, 32, {0, 0, 0}));
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 48; ++x) {
            std::uint8_t* p = generic.pixels.data() + 3 * (y * 48 + x);
            // Smooth gradients with a one-level grain and flat stretches: short and long runs,
            // neighbouring colours whose LCh values differ in the third decimal only.
            const std::uint32_t grain = ((x * 73856093u) ^ (y * 19349663u)) % 3;
            p[0] = static_cast<std::uint8_t>(40 + x * 3);
            p[1] = static_cast<std::uint8_t>(x < 16 ? 100 : 60 + y * 4 + grain);
            p[2] = static_cast<std::uint8_t>(200 - y * 2);
        }
    const image_convert_options options = options_D65_2();
    testing::internal::CaptureStdout();
    std::optional<LCh_image> built = image_LCh__build_from_image_generic(generic, options);

    LCh_image plain = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(48 * 32);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 48; ++x) {
            const image_generic_rgb c = image_generic__pixel(generic, x, y);
            image_LCh__add_device_colour_to_colour_map(
                list, colour__build(colour_RGB_device, 1, 1, c[0], c[1], c[2]), 1, 1,
                static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 1);
        }
    image_LCh__build_object(plain, list, std::nullopt, 1, 1, 5, false, true);
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE(built);
    ASSERT_EQ(built->objects.size(), 1u);
    const LCh_object& a = built->objects.front();
    const LCh_object& b = plain.objects.front();
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.statistics.colour_count, b.statistics.colour_count);
    EXPECT_EQ(a.statistics.pixel_count, 48u * 32);
    EXPECT_EQ(a.statistics.pixel_count, b.statistics.pixel_count);
    EXPECT_EQ(a.statistics.lightness_min, b.statistics.lightness_min);
    EXPECT_EQ(a.statistics.chroma_max, b.statistics.chroma_max);
    EXPECT_EQ(a.base_LCh.coordinates, b.base_LCh.coordinates);
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height), std::tie(b.x, b.y, b.width, b.height));
    EXPECT_GT(a.statistics.colour_count, 500u);
}

// Far more colours than the build's colour table starts with, scattered over the 24-bit values
// so that they crowd the same slots, and through a source that gives groups of device colours the
// same LCh values but each its own display values; some pixels are left out. The object is the
// one a pixel list of the same pixels gives, each group with the display values met first.
TEST_F(image_LCh_generic, many_colours_and_shared_values_as_a_pixel_list_builds) {
    constexpr std::uint32_t width = 512, height = 256;
    image_generic generic;
    ASSERT_TRUE(image_generic__create(generic, width, height, {0, 0, 0}));
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // A bijection of the 24-bit values: every pixel a colour of its own.
        const std::uint32_t packed = (i * 0x2C9277Bu) & 0xFFFFFF;
        generic.pixels[3 * i] = static_cast<std::uint8_t>(packed >> 16);
        generic.pixels[3 * i + 1] = static_cast<std::uint8_t>(packed >> 8);
        generic.pixels[3 * i + 2] = static_cast<std::uint8_t>(packed);
    }
    // Six bits of each value from mixed channels: many device colours share their values.
    const auto LCh_of = [](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        return colour_coordinates{static_cast<float>((R + G) % 64) * 1.5f,
                                  static_cast<float>((G ^ B) % 64),
                                  static_cast<float>((3 * R + B) % 64) * 0.09f};
    };
    const auto display_of = [](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        return std::array<std::uint8_t, 3>{B, G, R};
    };
    image_LCh_generic_source source;
    source.LCh_of = LCh_of;
    source.display_of = display_of;
    source.included.assign(std::size_t{width} * height, 1);
    for (std::size_t i = 0; i < source.included.size(); i += 7)
        source.included[i] = 0;
    testing::internal::CaptureStdout();
    std::optional<LCh_image> built =
        image_LCh__build_from_image_generic(generic, options_D65_2(), source);

    LCh_image plain = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(width * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!source.included[std::size_t{y} * width + x])
                continue;
            const image_generic_rgb c = image_generic__pixel(generic, x, y);
            const std::array<std::uint8_t, 3> shown = display_of(c[0], c[1], c[2]);
            image_LCh__add_LCh_colour_to_colour_map(
                list, LCh_of(c[0], c[1], c[2]), {shown[0], shown[1], shown[2]},
                static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 1);
        }
    image_LCh__build_object(plain, list, std::nullopt, 1, 1, 5, false, true);
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE(built);
    const LCh_object& a = built->objects.front();
    const LCh_object& b = plain.objects.front();
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.statistics.pixel_count, b.statistics.pixel_count);
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height), std::tie(b.x, b.y, b.width, b.height));
    // Shared values did join: far fewer colours than kept pixels, yet many thousands.
    EXPECT_LT(a.statistics.colour_count, a.statistics.pixel_count / 2);
    EXPECT_GT(a.statistics.colour_count, 20000u);
}

TEST_F(image_LCh_generic, refusals) {
    const std::string path = path_in_home("kept.lch");
    const image_generic generic = seven_regions();
    // A file is asked for but no name given.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image__convert(generic, std::nullopt, true, options_D65_2()));
    EXPECT_FALSE(image__convert(generic, "", true, options_D65_2()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image__convert]: 'LCh file requested but no name gaven'.\n"
              "\n***** WARNING: [image__convert]: 'LCh file requested but no name gaven'.\n");

    // Too wide for the 16-bit positions of an LCh image: refused before any work.
    image_generic wide;
    wide.width = 70000;
    wide.height = 1;
    wide.pixels.assign(3 * 70000, 100);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image__convert(wide, path, true, options_D65_2()));
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "\n***** WARNING: [image_LCh__build_from_image_generic]: 'Generic image too large for "
        "an LCh image'.\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    image_generic empty;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image__convert(empty, std::nullopt, false, options_D65_2()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image_LCh__build_from_image_generic]: 'Generic image holds no "
              "pixels'.\n");
    EXPECT_EQ(files_in(temporary_), 0u);

    // An LCh image without objects is not drawn into an empty generic image.
    LCh_image no_objects = image_LCh__new();
    image_generic drawn = seven_regions();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_LCh__to_image_generic(no_objects, drawn, options_D65_2()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image_LCh__to_image_generic]: 'LCh image has no objects'.\n");
    EXPECT_TRUE(drawn.pixels.empty());

    // An image of objects whose size no generic image holds, or of no size at all.
    struct size_case {
        std::uint16_t width, height;
        const char* warning;
    };
    const size_case sizes[] = {
        {65495, 65532,
         "LCh image of 65495 x 65532 pixels is larger than the 268435456 pixels an "
         "image can hold"},
        {0, 10, "LCh image has no pixels"},
    };
    for (const size_case& c : sizes) {
        SCOPED_TRACE(c.warning);
        LCh_image sized = image_LCh__new();
        sized.objects.emplace_back();
        sized.image_width = c.width;
        sized.image_height = c.height;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(image_LCh__to_image_generic(sized, drawn, options_D65_2()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("\n***** WARNING: [image_LCh__to_image_generic]: '") + c.warning +
                      "'.\n");
    }
}

TEST_F(image_LCh_generic, pipelines_between_files) {
    const image_convert_options options = options_D65_2();
    const std::string generic_path = path_in_home("regions.gen");
    const std::string LCh_path = path_in_home("regions.lch");
    const std::string back_path = path_in_home("back.gen");
    image_generic generic = seven_regions();
    generic.file_name = "regions";
    ASSERT_TRUE(image_generic__write(generic, generic_path));
    testing::internal::CaptureStdout();

    // File to file: generic to LCh, and the LCh file back to a generic file.
    ASSERT_TRUE(image__convert_file(generic_path, LCh_path, image_type_LCh, options));
    EXPECT_EQ(image__detect_type(LCh_path), image_type_LCh);
    ASSERT_TRUE(image__convert_file(LCh_path, back_path, image_type_generic, options));
    image_generic back;
    ASSERT_TRUE(image_generic__read(back_path, back));
    EXPECT_EQ(back.pixels, generic.pixels);
    EXPECT_EQ(back.source_format, 4u);

    // File to LCh image, with and without keeping a file.
    std::optional<LCh_image> opened =
        image__open_as_LCh(generic_path, std::nullopt, false, options);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->objects.front().statistics.pixel_count, 1200u);
    EXPECT_FALSE(opened->file_name.has_value());
    const std::string kept = path_in_home("kept.lch");
    opened = image__open_as_LCh(generic_path, kept, true, options);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->file_name, kept);
    EXPECT_TRUE(image_LCh__is_valid_file(kept));
    // An LCh source is opened as it is.
    opened = image__open_as_LCh(LCh_path, std::nullopt, false, options);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->file_name, LCh_path);

    // LCh image to file: a generic file, and a save for type 4.
    const std::string drawn_path = path_in_home("drawn.gen");
    ASSERT_TRUE(image__convert_LCh_image(*opened, drawn_path, image_type_generic, options));
    ASSERT_TRUE(image_generic__read(drawn_path, back));
    EXPECT_EQ(back.pixels, generic.pixels);
    const std::string saved = path_in_home("saved.lch");
    ASSERT_TRUE(image__convert_LCh_image(*opened, saved, image_type_LCh, options));
    EXPECT_TRUE(image_LCh__is_valid_file(saved));

    // An unsupported destination warns and leaves no file.
    EXPECT_FALSE(image__convert_LCh_image(*opened, path_in_home("x.gif"), 5, options));
    EXPECT_FALSE(std::filesystem::exists(path_in_home("x.gif")));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(files_in(temporary_), 0u);
}

TEST_F(image_LCh_generic, invalid_LCh_files_are_refused) {
    // 220667 with version 5.0: detected as LCh, but not a readable version.
    const std::string path = path_in_home("version5.lch");
    quaspect_test::write_file(path, file_bytes{}.u32(220667).f32(5.0f).zeros(40).bytes);
    ASSERT_EQ(image__detect_type(path), image_type_LCh);
    image_generic generic;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(convert_from(path, generic, options_D65_2()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [image_LCh__build_image_generic]: 'File is not a valid LCh "
              "image'.\n");
    EXPECT_TRUE(generic.pixels.empty());
}

// Drawn runs that reach beyond the image are cut at its edge, and display values above 255 stay
// white.
TEST_F(image_LCh_generic, drawing_clips_and_clamps) {
    const colour white = colour__build_LCh({100.0f, 0.0f, 0.0f}, 1, 1);
    std::optional<LCh_image> image = image_LCh__create_from_single_colour(white, 6, 3, 1, 1, 5);
    ASSERT_TRUE(image);
    // The object is wider than the image now, and the image has a row of background.
    image->image_width = 4;
    image->image_height = 4;
    image_generic generic;
    image_convert_options options = options_D65_2();
    options.background = {300, 7, 7};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(image_LCh__to_image_generic(*image, generic, options));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(generic.width, 4u);
    ASSERT_EQ(generic.pixels.size(), 4u * 4 * 3);
    for (std::size_t i = 0; i < 4 * 3 * 3; ++i)
        EXPECT_GE(generic.pixels[i], 250) << i;
    for (std::size_t i = 4 * 3 * 3; i < generic.pixels.size(); i += 3)
        EXPECT_EQ((rgb{generic.pixels[i], generic.pixels[i + 1], generic.pixels[i + 2]}),
                  (rgb{255, 7, 7}));
}
