// The XYZ image file: record encoding pinned byte by byte, both body forms read back through the
// Framework's monitor, and damaged files refused before anything is reserved or written.

#include "tests/toolbox/image/image_fixture.h"
#include "toolbox/image/formats/image_XYZ.h"
#include "toolbox/image/formats/image_type.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <set>

namespace {

// Runs each test with the image_started fixture's setup; the class adds nothing of its own.
class image_XYZ : public image_started {};

// The header of a hand-made file; versions 8 and 24 use the old 484-byte name field.
file_bytes header(std::uint32_t version, std::uint32_t width, std::uint32_t height,
                  std::uint32_t body_size, std::uint32_t illuminant = 1,
                  std::uint32_t observer = 1) {
    // Seven 32-bit fields: identifier 11196, version, 60, width, height, 6 and the body size.
    // Together with the 484-byte name area they make the 28 + 484 = 512-byte header the tests
    // below assume.
    file_bytes b;
    b.u32(11196).u32(version).u32(60).u32(width).u32(height).u32(6).u32(body_size);
    b.bytes += std::string("a.png");
    // Old versions give all 484 bytes to the name; newer ones pad to 476 and end with illuminant
    // and observer, so both come to 484.
    if (version == 8 || version == 24)
        return b.zeros(484 - 5);
    return b.zeros(476 - 5).u32(illuminant).u32(observer);
}

image_generic read_back(const std::string& path) {
    image_generic image;
    // Uses EXPECT because a helper that returns a value cannot use ASSERT; a failed read still
    // returns the image.
    EXPECT_TRUE(image_XYZ__build_image_generic(path, image, {}));
    return image;
}

std::set<image_generic_rgb> colours_of(const image_generic& image) {
    // A set, so each distinct colour counts once however many pixels share it.
    std::set<image_generic_rgb> colours;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            colours.insert(image_generic__pixel(image, x, y));
    return colours;
}

// A 24-bit image whose pixels take `count` distinct colours in a shuffled order.
image_generic image_of_colours(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    image_generic image;
    EXPECT_TRUE(image_generic__create(image, width, height, {0, 0, 0}));
    // A fixed seed, so every run builds the same image.
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // The first count pixels take colours 0 to count - 1 once each, so all of them appear when
        // the image has at least count pixels; the rest draw at random. For c below 210 the blue
        // value 20 + c % 210 differs, so 200 requested colours give 200 distinct ones.
        const std::uint32_t c = i < count ? i : random() % count;
        image.pixels[3 * i] = static_cast<std::uint8_t>(40 + (c * 37) % 180);
        image.pixels[3 * i + 1] = static_cast<std::uint8_t>(30 + (c * 11) % 200);
        image.pixels[3 * i + 2] = static_cast<std::uint8_t>(20 + c % 210);
    }
    return image;
}

} // namespace

TEST_F(image_XYZ, one_colour_full_colour_records_are_pinned) {
    image_generic image;
    // 30 * 10 = 300 pixels of one colour.
    ASSERT_TRUE(image_generic__create(image, 30, 10, {200, 120, 40}));
    const std::string path = path_in_home("one.xyz");
    ASSERT_TRUE(image_XYZ__build_from_image_generic(image, "dir/source.bmp", path, 55, 3, {}));

    const std::string bytes = quaspect_test::read_file(path);
    std::vector<std::uint8_t> body;
    const image_XYZ_header h = read_image_XYZ(path, body);
    EXPECT_EQ(h.version, 124u);
    EXPECT_EQ(h.original_format, 55u);
    EXPECT_EQ(h.original_name, "source.bmp");
    // The directory is dropped: "source.bmp" has 10 characters and the stored length is 11.
    EXPECT_EQ(h.original_name_length, 11u);
    EXPECT_EQ(h.body_size, 39u) << "three repeat records of 13 bytes";
    ASSERT_EQ(body.size(), 39u);
    // A first byte above 128 repeats one triple (byte - 128) times, so 0xFF, 0xFF and 0xAE cover
    // 127 + 127 + 46 = 300 pixels.
    EXPECT_EQ(body[0], 0xFF);
    EXPECT_EQ(body[13], 0xFF);
    EXPECT_EQ(body[26], 0xAE);
    // The first and third records carry the same 12-byte triple.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body.data()) + 1, 12),
              std::string(reinterpret_cast<char*>(body.data()) + 27, 12));
    // The trailing string: the generic image's own name.
    EXPECT_EQ(bytes.size(), 512u + 39 + 4 + std::string("Unknown.GENERIC").size() + 1);
    EXPECT_EQ(bytes.substr(512 + 39 + 4, 15), "Unknown.GENERIC");

    const image_generic read = read_back(path);
    EXPECT_EQ(read.depth_kind, image_generic_24_bit);
    EXPECT_EQ(read.source_format, 124u);
    EXPECT_EQ(read.short_format_name, "XYZ (24 Bit)");
    EXPECT_EQ(read.file_name, "Unknown.GENERIC");
    ASSERT_EQ(colours_of(read).size(), 1u);
    const image_generic_rgb back = *colours_of(read).begin();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(back[c], image.pixels[c], 1);
}

TEST_F(image_XYZ, literal_of_128_repeat_of_1_and_old_versions_read) {
    const float white[3] = {95.047f, 100.0f, 108.883f};
    // 129 pixels: a literal of 128 white triples, then a repeat of one black triple.
    file_bytes b = header(24, 131, 1, 1 + 128 * 12 + 13 + 13);
    // A count of 128 or less starts a literal of that many triples. The body size is 1 + 128 * 12
    // + 13 + 13 = 1563, and 128 + 1 + 2 = 131 pixels fill the width.
    b.u8(128);
    for (int i = 0; i < 128; ++i)
        b.f32(white[0]).f32(white[1]).f32(white[2]);
    b.u8(129).f32(0).f32(0).f32(0);
    // A repeat of a triple that is no number: the pixels still get device values.
    b.u8(130).f32(std::nanf("")).f32(INFINITY).f32(-INFINITY).u32(0);
    const std::string path = path_in_home("old.xyz");
    quaspect_test::write_file(path, b.bytes);

    std::vector<std::uint8_t> body;
    const image_XYZ_header h = read_image_XYZ(path, body);
    // Version 24 is reported as 124, and the illuminant and observer that the old header lacks
    // read as 1.
    EXPECT_EQ(h.version, 124u);
    EXPECT_EQ(h.illuminant, 1u);
    EXPECT_EQ(h.observer, 1u);
    EXPECT_EQ(h.original_name, "a.png");
    EXPECT_EQ(body.size(), h.body_size) << "the body is read as bytes";

    const image_generic read = read_back(path);
    EXPECT_EQ(read.width, 131u);
    // Both pixels of the non-numeric repeat get the same device value.
    EXPECT_EQ(image_generic__pixel(read, 129, 0), image_generic__pixel(read, 130, 0));
    // The white triple reads as full white, and the black one as 0.
    EXPECT_EQ(image_generic__pixel(read, 0, 0), (image_generic_rgb{255, 255, 255}));
    EXPECT_EQ(image_generic__pixel(read, 127, 0), (image_generic_rgb{255, 255, 255}));
    EXPECT_EQ(image_generic__pixel(read, 128, 0), (image_generic_rgb{0, 0, 0}));
    EXPECT_FALSE(read.file_name.has_value());
}

TEST_F(image_XYZ, round_trips_through_both_body_forms) {
    std::mt19937 random(11);
    image_generic noise;
    ASSERT_TRUE(image_generic__create(noise, 64, 48, {0, 0, 0}));
    for (auto& v : noise.pixels)
        v = static_cast<std::uint8_t>(random());
    // A copy that shows the writer leaves its input unchanged.
    const image_generic untouched = noise;
    const std::string full = path_in_home("noise.xyz");
    // Type 3 writes the full-colour form, version 124, as in the first test.
    ASSERT_TRUE(image_XYZ__build_from_image_generic(noise, "noise", full, 60, 3, {}));
    EXPECT_EQ(noise, untouched);
    const image_generic noise_back = read_back(full);
    ASSERT_EQ(noise_back.pixels.size(), noise.pixels.size());
    // Each byte may drift by one through the colour conversion.
    for (std::size_t i = 0; i < noise.pixels.size(); ++i)
        ASSERT_NEAR(noise_back.pixels[i], noise.pixels[i], 1) << "byte " << i;

    // 200 colours fit the map exactly; the reduced body excludes the 3072 map bytes.
    const image_generic few = image_of_colours(40, 30, 200);
    const image_generic few_untouched = few;
    const std::string reduced = path_in_home("few.xyz");
    // Type 2 writes the colour-reduced form, version 108, which reads back as an 8-bit image.
    ASSERT_TRUE(image_XYZ__build_from_image_generic(few, "few", reduced, 60, 2, {}));
    EXPECT_EQ(few, few_untouched) << "the caller's image is not reduced in place";
    std::vector<std::uint8_t> body;
    const image_XYZ_header h = read_image_XYZ(reduced, body);
    EXPECT_EQ(h.version, 108u);
    const std::uint64_t size = std::filesystem::file_size(reduced);
    EXPECT_EQ(size, 512u + h.body_size + 3072 + 4 + std::string("Unknown.GENERIC").size() + 1);
    const image_generic few_back = read_back(reduced);
    EXPECT_EQ(few_back.depth_kind, image_generic_8_bit);
    EXPECT_EQ(few_back.colour_style, image_generic_colour_reduced);
    EXPECT_EQ(colours_of(few_back).size(), 200u);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            const image_generic_rgb a = image_generic__pixel(few, x, y);
            const image_generic_rgb b = image_generic__pixel(few_back, x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(a[c], b[c], 1) << x << "," << y;
        }

    // 1000 requested colours exceed the map, so the writer must cut them to at most 255.
    const image_generic many = image_of_colours(50, 40, 1000);
    const std::string cut = path_in_home("many.xyz");
    ASSERT_TRUE(image_XYZ__build_from_image_generic(many, "many", cut, 60, 2, {}));
    EXPECT_LE(colours_of(read_back(cut)).size(), 255u);

    // Type 1 keeps the image's own depth; the dispatch reaches both directions.
    const std::string own = path_in_home("own.xyz");
    // Type 1 on the 8-bit image writes version 108, and that file is detected as the
    // colour-reduced type.
    ASSERT_TRUE(convert_to(few_back, own, image_type_XYZ, {}));
    EXPECT_EQ(read_image_XYZ(own).version, 108u);
    EXPECT_EQ(image__detect_type(own), image_type_XYZ_colour_reduced);
    image_generic dispatched;
    ASSERT_TRUE(convert_from(own, dispatched, {}));
    EXPECT_EQ(colours_of(dispatched), colours_of(few_back));
}

TEST_F(image_XYZ, damaged_files_are_refused_with_a_warning) {
    struct hostile {
        const char* fault;
        std::string bytes;
    };
    // One 12-byte triple; a repeat record carrying it takes 13 bytes.
    const auto triple = [](file_bytes& b) { b.f32(50).f32(50).f32(50); };
    // A 2x2 image needs 4 pixels, but 129 + 4 repeats the triple 5 times.
    file_bytes overrun = header(124, 2, 2, 13);
    overrun.u8(129 + 4);
    triple(overrun);
    overrun.u32(0);
    // 5x1: two repeats of 2 give only 4 of the 5 pixels.
    file_bytes early_end = header(124, 5, 1, 26);
    early_end.u8(130);
    triple(early_end);
    early_end.u8(130);
    triple(early_end);
    early_end.zeros(8); // the body size claims more than the file holds
    // Thirteen zero bytes are literal counts of zero triples, so they add no pixels.
    file_bytes zeros_only = header(124, 2, 1, 13);
    zeros_only.zeros(13).u32(0);
    // A literal of 3 needs 36 bytes of triples, but the body holds only one triple.
    file_bytes short_literal = header(124, 3, 1, 13);
    short_literal.u8(3);
    triple(short_literal);
    short_literal.u32(0);
    // About 4.29 billion pixels against a 13-byte body; the file must be refused and leave no
    // pixels.
    file_bytes huge = header(124, 65495, 65532, 13);
    huge.u8(129);
    triple(huge);
    // Illuminant 99 with observer 1.
    file_bytes bad_pair = header(124, 1, 1, 13, 99, 1);
    bad_pair.u8(129);
    triple(bad_pair);
    bad_pair.u32(0);
    // Version 108: the two index bytes repeat index 0 twice, then only 100 bytes follow where the
    // colour map belongs.
    file_bytes map_missing = header(108, 2, 1, 2);
    map_missing.u8(130).u8(0).zeros(100);
    // 131 repeats index 0 three times in a 2x1 image.
    file_bytes reduced_overrun = header(108, 2, 1, 2);
    reduced_overrun.u8(131).u8(0).zeros(3072).u32(0);
    // The last two cases are a file holding only the identifier word, and a valid header whose
    // first four bytes no longer hold 11196.
    const hostile cases[] = {
        {"a repeat past the pixels", overrun.bytes},
        {"a body that ends early", early_end.bytes},
        {"records that produce nothing", zeros_only.bytes},
        {"a literal whose triples are missing", short_literal.bytes},
        {"a 65495 x 65532 header in a tiny file", huge.bytes},
        {"an unknown illuminant", bad_pair.bytes},
        {"a colour map cut short", map_missing.bytes},
        {"an index repeat past the pixels", reduced_overrun.bytes},
        {"only the identifier", file_bytes{}.u32(11196).bytes},
        {"another identifier", header(124, 1, 1, 0).bytes.replace(0, 4, "\0\0\0\1", 4)},
    };
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string path = path_in_home("bad.xyz");
        quaspect_test::write_file(path, c.bytes);
        image_generic image;
        testing::internal::CaptureStdout();
        // Starts true, so only a false return or a caught E_tanagrin_exception counts as a
        // refusal.
        bool read = true;
        try {
            read = image_XYZ__build_image_generic(path, image, {});
        } catch (const E_tanagrin_exception&) {
            read = false;
        }
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(read);
        EXPECT_TRUE(image.pixels.empty());
        // Each refusal must also print a warning that names the reader.
        EXPECT_NE(said.find("image_XYZ__build_image_generic"), std::string::npos) << said;
    }

    // An unknown version is an error of the header reader.
    const std::string path = path_in_home("version.xyz");
    quaspect_test::write_file(path, header(99, 1, 1, 0).bytes);
    image_generic image;
    testing::internal::CaptureStdout();
    // Unlike the cases above, this error must escape as E_tanagrin_error.
    EXPECT_THROW(image_XYZ__build_image_generic(path, image, {}), E_tanagrin_error);
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find("[read_XYZ_header]: 'Unknown image version'"),
        std::string::npos);
}

TEST_F(image_XYZ, writer_refusals_leave_no_file) {
    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 4, 4, {1, 2, 3}));
    const std::filesystem::path folder = quaspect_test::home() / "written";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "refused.xyz").string();
    testing::internal::CaptureStdout();
    // Type 4 is refused with a message.
    EXPECT_FALSE(image_XYZ__build_from_image_generic(image, "s", path, 60, 4, {}));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Conversion to formats other than 8 or 24 bit NOT SUPPORTED"),
              std::string::npos);
    image_generic empty;
    testing::internal::CaptureStdout();
    // An image with no pixels is refused as well.
    EXPECT_FALSE(image_XYZ__build_from_image_generic(empty, "s", path, 60, 3, {}));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder was empty before, so any entry here would be a leftover file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0)
        << "no temporary file stays behind";

    // Codes 1 and 3 have names, and code 7 falls back to Unknown.
    EXPECT_EQ(image_XYZ__conversion_name(1), "XYZ to LCh");
    EXPECT_EQ(image_XYZ__conversion_name(3), "XYZ to RGB");
    EXPECT_EQ(image_XYZ__conversion_name(7), "XYZ to Unknown");
}

TEST_F(image_XYZ, becomes_an_LCh_image_through_the_generic_image) {
    image_generic image;
    ASSERT_TRUE(image_generic__create(image, 6, 5, {30, 90, 160}));
    // Pixels 0 to 11, the first two rows of 6, get red 220, which gives two colours.
    for (std::uint32_t i = 0; i < 12; ++i)
        image.pixels[3 * i] = 220;
    const std::string path = path_in_home("two.xyz");
    ASSERT_TRUE(image_XYZ__build_from_image_generic(image, "two", path, 60, 3, {}));
    const std::string destination = path_in_home("two.lch");
    std::optional<LCh_image> LCh = image_XYZ__to_LCh(path, destination, {});
    ASSERT_TRUE(LCh.has_value());
    EXPECT_EQ(LCh->image_width, 6u);
    ASSERT_EQ(LCh->objects.size(), 1u);
    // A single object covers all 6 * 5 = 30 pixels despite the two colours.
    EXPECT_EQ(image_LCh__object_pixel_count(*LCh, LCh->objects[0].object_id), 30u);
    image_LCh__close(*LCh);
    // The LCh file stays at the destination after closing.
    EXPECT_TRUE(std::filesystem::exists(destination));
}
