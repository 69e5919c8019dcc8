/*
 * Builds LCh image files byte by byte and checks what the reader makes of them: whether the
 * identifier and version are accepted, the header-only read, the fields of the current object
 * layout, how older layouts are converted, and the errors raised for damaged input. image_header
 * writes the image header, current_object writes one object with its header counts and body, and
 * image_file joins them. read_bytes passes the result to image_LCh__read through an in-memory
 * stream. The object_spec defaults describe one object whose counts match its body, so each test
 * changes only the fields it is about.
 */
#include "toolbox/image/image_LCh_read.h"

#include "image_fixture.h"
#include "toolbox/image/image_LCh.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// A run as the file stores it: start column, row and pixel count, relative to the object's box.
// current_object writes the length as one byte for object versions up to 3 and as two bytes
// otherwise.
struct run_spec {
    std::uint16_t x, y, length;
};

// One object of one hue, one chroma and one lightness entry per entry of `lightness`.
struct object_spec {
    std::uint16_t id = 1;
    // The default 10 x 2 box holds the default runs: row 0, columns 0..3, and row 1, columns 2..9,
    // 12 pixels in all.
    std::uint16_t x = 0, y = 0, width = 10, height = 2;
    // Selects the body layout the reader must handle; 6 is the current layout, and 3 or below
    // switches run lengths to one byte.
    std::uint16_t object_version = 6;
    // Written after the object's header and ended by a zero id, so an id of 0 cannot be written as
    // a link.
    std::vector<std::uint16_t> links;
    std::vector<float> lightness = {0.0f};
    // runs[l] holds the runs of lightness entry l, so runs needs at least as many entries as
    // lightness.
    std::vector<std::vector<run_spec>> runs = {{{0, 0, 4}, {2, 1, 8}}};
    // Header counts; the defaults announce exactly the body.
    std::optional<LCh_entry_counts> counts;
    // The hue count at the start of the body, 1 by default to match the single hue it carries; set
    // together with counts to make the header and body both announce an oversized count.
    std::optional<std::uint32_t> body_hues;
};

// The base colour of both colour records of every object. Lightness entries are offsets from it:
// in the version-3 test, entries 0 and 5 read back as absolute L 50 and 55.
colour test_base() {
    return colour__build_LCh({50.0f, 20.0f, 1.0f}, test_illuminant, test_observer);
}

// The header layouts of image versions 7, 6, 4 and 3.
file_bytes image_header(float version, std::uint16_t object_count, std::uint16_t width,
                        std::uint16_t height) {
    file_bytes b;
    b.u32(220667).f32(version);
    // Only headers of version 6 and later carry the image name; version-4 and version-3 headers go
    // straight on to the fields below.
    if (version >= 6.0f)
        b.str("picture");
    // A 1, the object count, the next object id (9, read back in the first read test), width,
    // height and two zero words.
    return b.u16(1).u16(object_count).u16(9).u16(width).u16(height).u32(0).u32(0);
}

file_bytes current_object(float image_version, const object_spec& o) {
    // Unless the spec overrides them, the counts follow the body: one hue, one chroma, one entry
    // per lightness, and the runs summed over all entries. The default spec gives {1, 1, 1, 2}.
    LCh_entry_counts counts{1, 1, static_cast<std::uint32_t>(o.lightness.size()), 0};
    for (const auto& runs : o.runs)
        counts.runs += static_cast<std::uint32_t>(runs.size());
    if (o.counts)
        counts = *o.counts;
    file_bytes b;
    b.u16(o.id).u32(0).u16(o.x).u16(o.y).u16(o.width).u16(o.height);
    b.colour_record(test_base(), true).colour_record(test_base(), false);
    // Generator method 3, read back as object.generator_method in the first read test.
    b.u32(3).u8(0).u32(1000).u8(1);
    // Render mode 5 and gamut share 77 exist only in images of version 6 and later. For a
    // version-4 image the reader supplies mode 0 and 100 percent instead.
    if (image_version >= 6.0f)
        b.u32(5).f32(77.0f);
    for (std::uint16_t id : o.links)
        b.u16(id);
    // The zero that ends the link list.
    b.u16(0);
    b.u32(1).u32(12).f32(0).f32(0).f32(0).f32(0).u8(1).f32(0).f32(0);
    b.u16(o.object_version).u32(counts.hues).u32(counts.chromas).u32(counts.lightnesses);
    b.u32(counts.runs).u32(0).u32(0);
    // Body.
    b.u32(o.body_hues.value_or(1)).f32(0.0f).u32(1).f32(0.0f);
    b.u32(static_cast<std::uint32_t>(o.lightness.size()));
    for (std::size_t l = 0; l < o.lightness.size(); ++l) {
        // Each entry holds its value and the display values 1, 2 and 3 (read back as R and B),
        // then its pixel total and its run count.
        b.f32(o.lightness[l]).u16(1).u16(2).u16(3);
        std::uint32_t pixels = 0;
        for (const run_spec& r : o.runs[l])
            pixels += r.length;
        b.u32(pixels).u32(static_cast<std::uint32_t>(o.runs[l].size()));
        for (const run_spec& r : o.runs[l]) {
            b.u16(r.x).u16(r.y);
            // Object versions up to 3 hold a run length in one byte, so a run longer than 255 has
            // to be split into pieces, as the version-3 test does.
            if (o.object_version <= 3)
                b.u8(static_cast<std::uint8_t>(r.length));
            else
                b.u16(r.length);
        }
    }
    return b;
}

// The object count is taken from the vector, and every object is written for the image's version.
// The version-4 test relies on this to place version-6 objects in a version-4 header.
std::string image_file(float version, std::uint16_t width, std::uint16_t height,
                       const std::vector<object_spec>& objects) {
    file_bytes b = image_header(version, static_cast<std::uint16_t>(objects.size()), width, height);
    for (const object_spec& o : objects)
        b.append(current_object(version, o).bytes);
    return b.bytes;
}

image_LCh_read_options test_options() {
    image_LCh_read_options options;
    options.illuminant = test_illuminant;
    options.observer = test_observer;
    return options;
}

// Reads from memory under the name test.lch; no file is written.
std::optional<LCh_image> read_bytes(const std::string& bytes,
                                    const image_LCh_read_options& options = test_options()) {
    file_stream stream = file__open_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "test.lch");
    return image_LCh__read(stream, options);
}

// A lightness entry's runs are the slice of the object's shared run list that starts at first_run
// and holds run_count runs. at throws if the entry index is past the map.
std::vector<LCh_run> runs_of(const LCh_object& object, std::size_t lightness) {
    const LCh_lightness_entry& entry = object.map.lightnesses.at(lightness);
    return {object.map.runs.begin() + entry.first_run,
            object.map.runs.begin() + entry.first_run + entry.run_count};
}

TEST(ImageLChValidity, AcceptsExactlyTheKnownVersions) {
    struct row {
        const char* what;
        std::uint32_t identifier;
        float version;
        bool valid;
    } rows[] = {
        {"version 7", 220667, 7.0f, true},
        {"version 6 within the tolerance", 220667, 6.0002f, true},
        {"version 1.9", 220667, 1.9f, true},
        {"there is no version 5", 220667, 5.0f, false},
        {"version 6 beyond the tolerance", 220667, 6.001f, false},
        {"foreign identifier", 220668, 7.0f, false},
    };
    // Each file holds only the identifier and the version, which is enough for the check to
    // decide.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = path_in_home("valid.lch");
        quaspect_test::write_file(path, file_bytes{}.u32(r.identifier).f32(r.version).bytes);
        EXPECT_EQ(image_LCh__is_valid_file(path), r.valid);
    }
    EXPECT_FALSE(image_LCh__is_valid_file(path_in_home("missing.lch")));
    // Four bytes give the identifier but no version, so the check has to fail.
    quaspect_test::write_file(path_in_home("short.lch"), file_bytes{}.u32(220667).bytes);
    EXPECT_FALSE(image_LCh__is_valid_file(path_in_home("short.lch")));

    // image_LCh__open reports the failure on standard output and returns an empty result rather
    // than throwing.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(image_LCh__open(path_in_home("missing.lch"), 1, 1, false, 5, true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to open LCh image: '"),
              std::string::npos);
}

TEST(ImageLChRead, HeaderOnlyAndTheFieldsOfTheCurrentLayout) {
    object_spec o;
    o.id = 4;
    o.links = {2, 3};
    // The same bytes are read twice: from a file for the header only, then fully from memory.
    const std::string bytes = image_file(7.0f, 10, 2, {o});
    const std::string path = path_in_home("header.lch");
    quaspect_test::write_file(path, bytes);
    const auto info = image_LCh__read_header_only(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 10);
    EXPECT_EQ(info->height, 2);
    EXPECT_EQ(info->object_count, 1);
    EXPECT_FLOAT_EQ(info->version, 7.0f);

    const auto image = read_bytes(bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->objects.size(), 1u);
    const LCh_object& object = image->objects.front();
    EXPECT_EQ(image->image_name, "picture");
    EXPECT_EQ(image->next_object_id, 9);
    EXPECT_EQ(object.object_id, 4);
    EXPECT_EQ(object.linked_objects, (std::vector<std::uint16_t>{2, 3}));
    EXPECT_EQ(object.generator_method, 3u);
    EXPECT_EQ(object.render_mode, 5u);
    EXPECT_FLOAT_EQ(object.percent_in_gamut, 77.0f);
    EXPECT_EQ(runs_of(object, 0), (std::vector<LCh_run>{{0, 0, 4}, {2, 1, 8}}));
    // R and B are the display values 1 and 3 that current_object writes into every lightness
    // entry.
    EXPECT_EQ(object.map.lightnesses[0].R, 1);
    EXPECT_EQ(object.map.lightnesses[0].B, 3);
}

// Version-4 headers lack the render mode and the gamut share; objects of version 6 inside them
// still have the current body layout and need no conversion.
TEST(ImageLChRead, Version4HeaderWithVersion6ObjectsTakesRenderMode0And100Percent) {
    object_spec o;
    o.links = {7};
    const auto image = read_bytes(image_file(4.0f, 10, 2, {o}));
    ASSERT_TRUE(image);
    const LCh_object& object = image->objects.front();
    EXPECT_EQ(object.render_mode, 0u);
    EXPECT_FLOAT_EQ(object.percent_in_gamut, 100.0f);
    EXPECT_EQ(object.linked_objects, (std::vector<std::uint16_t>{7}));
    EXPECT_EQ(runs_of(object, 0), (std::vector<LCh_run>{{0, 0, 4}, {2, 1, 8}}));
    // The reader converts the image to the current version, so it reports 7 even though the file
    // said 4.
    EXPECT_FLOAT_EQ(image->version, 7.0f);
}

TEST(ImageLChRead, AnImageWhoseObjectsAllLackHueEntriesIsNoImage) {
    object_spec empty;
    // Zero counts in the header announce no colour map.
    empty.counts = LCh_entry_counts{0, 0, 0, 0};
    file_bytes b = image_header(7.0f, 2, 10, 2);
    for (std::uint16_t id : {1, 2}) {
        empty.id = id;
        // The header's zero counts announce no colour map: only the body's hue count follows.
        file_bytes object = current_object(7.0f, empty);
        // The default body is 50 bytes: five 4-byte words (20), one 18-byte lightness entry and
        // two 6-byte runs. Cutting all of it leaves the object header, and the zero appended next
        // serves as the body's hue count.
        const std::size_t body = object.bytes.size() - (4 + 8 + 8 + 18 + 2 * 6);
        object.bytes.resize(body);
        b.append(object.bytes).u32(0);
    }
    // Both objects are dropped, which leaves nothing, so no image results.
    EXPECT_FALSE(read_bytes(b.bytes));

    // One empty object among full ones is dropped, and the count follows.
    object_spec full;
    full.id = 3;
    file_bytes mixed = image_header(7.0f, 2, 10, 2);
    empty.id = 1;
    file_bytes object = current_object(7.0f, empty);
    object.bytes.resize(object.bytes.size() - (4 + 8 + 8 + 18 + 2 * 6));
    mixed.append(object.bytes).u32(0).append(current_object(7.0f, full).bytes);
    const auto image = read_bytes(mixed.bytes);
    ASSERT_TRUE(image);
    // The header announced two objects, but only the full one, with id 3, remains.
    EXPECT_EQ(image_LCh__object_count(*image), 1);
    EXPECT_EQ(image_LCh__first_object_id(*image), 3);
}

class ImageLChOldLayouts : public image_started {};

// Runs of more than 255 pixels were stored in one-byte pieces; only a piece that continues a
// 255-long piece of the same row, 255 columns further on, belongs to the same run.
TEST_F(ImageLChOldLayouts, Version3PiecesOfA600PixelRunAreJoined) {
    object_spec o;
    o.object_version = 3;
    o.width = 700;
    o.height = 5;
    o.lightness = {0.0f, 5.0f};
    // Entry 0's 600-pixel run on row 2 is stored as pieces of 255 + 255 + 90, each starting 255
    // columns after the last (10, 265, 520). Entry 1's first piece is 90 long, not 255, so the
    // piece at 255 stays a run of its own.
    o.runs = {{{10, 2, 255}, {265, 2, 255}, {520, 2, 90}}, {{0, 4, 90}, {255, 4, 200}}};
    o.counts = LCh_entry_counts{1, 1, 2, 5};
    file_bytes b = image_header(4.0f, 1, 700, 5);
    b.append(current_object(4.0f, o).bytes);
    const auto image = read_bytes(b.bytes);
    ASSERT_TRUE(image);
    const LCh_object& object = image->objects.front();
    EXPECT_EQ(runs_of(object, 0), (std::vector<LCh_run>{{10, 2, 600}}));
    EXPECT_EQ(runs_of(object, 1), (std::vector<LCh_run>{{0, 4, 90}, {255, 4, 200}}));
    // 890 = 600 + 90 + 200.
    EXPECT_EQ(object.statistics.pixel_count, 890u);
    // Reading converts the version-3 object to version 6.
    EXPECT_EQ(object.object_version, 6);

    // The conversion gave the object a new base colour but every pixel kept its colour.
    const auto runs = absolute_runs(object);
    ASSERT_EQ(runs.size(), 3u);
    for (const absolute_run& r : runs) {
        // Only entry 0's run starts at column 10; it has offset 0 and keeps the base L of 50,
        // while entry 1 adds 5.
        EXPECT_NEAR(r.L, r.x == 10 ? 50.0f : 55.0f, 1e-3);
        EXPECT_NEAR(r.C, 20.0f, 1e-3);
        EXPECT_NEAR(hue_difference(r.h, 1.0f), 0.0f, 1e-3);
    }
}

// The version-2 layout pads the runs of a lightness entry to a multiple of four bytes: two
// bytes follow an odd number of runs, none an even number.
TEST_F(ImageLChOldLayouts, Version2BodyPadsOddRunCounts) {
    file_bytes b;
    // Version 2.1 has no image name; the header describes a 40 x 3 image holding one object.
    b.u32(220667).f32(2.1f).u16(1).u16(1).u16(2).u16(40).u16(3).u16(0).u32(0).u32(0).zeros(20);
    // Object header: no name, no links, no statistics.
    b.u16(1).u16(0).u32(0).u16(0).u16(0).u16(40).u16(3).zeros(80);
    b.u32(3).u8(0).zeros(3).u32(1000).u8(1).zeros(3).u32(0).u32(0).u16(0).u16(2).zeros(12);
    b.colour_record(test_base(), true);
    // Body: one hue, one chroma, two lightness entries with 3 and 2 runs.
    b.u32(1).zeros(4);
    b.f32(0.0f).u32(1).zeros(4);
    b.f32(0.0f).u32(2).zeros(4);
    // Entry 0 has 3 runs of 2 pixels (6) and entry 1 has runs of 4 and 5 (9); entry 1's display
    // value G of 50 is checked below.
    b.f32(0.0f).u16(10).u16(20).u16(30).zeros(2).u32(6).u32(3).zeros(4);
    b.f32(5.0f).u16(40).u16(50).u16(60).zeros(2).u32(9).u32(2).zeros(4);
    // Each run takes 6 bytes: x, y, a one-byte length and a pad byte. Three runs make 18 bytes, so
    // 2 bytes bring them to 20, a multiple of four; entry 1's two runs make 12 and need no
    // padding.
    for (std::uint16_t x : {0, 10, 20})
        b.u16(x).u16(0).u8(2).zeros(1);
    b.zeros(2);
    b.u16(30).u16(2).u8(4).zeros(1).u16(35).u16(1).u8(5).zeros(1);

    const std::string& bytes = b.bytes;
    file_stream stream = file__open_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "v2.lch");
    const auto image = image_LCh__read(stream, test_options());
    ASSERT_TRUE(image);
    EXPECT_EQ(file__position(stream), bytes.size()) << "the reader must stop where the file ends";
    const LCh_object& object = image->objects.front();
    EXPECT_EQ(runs_of(object, 0), (std::vector<LCh_run>{{0, 0, 2}, {10, 0, 2}, {20, 0, 2}}));
    EXPECT_EQ(runs_of(object, 1), (std::vector<LCh_run>{{30, 2, 4}, {35, 1, 5}}));
    EXPECT_EQ(object.map.lightnesses[1].G, 50);
    // The statistics the file lacked are the colour map's own.
    EXPECT_EQ(object.statistics.colour_count, 2u);
    EXPECT_EQ(object.statistics.pixel_count, 15u);
    EXPECT_TRUE(object.statistics.hue_range_known);
}

// Damaged files: each raises a clear error before anything is reserved for the counts it
// announces, and none reads past the file or paints outside it later.
TEST(ImageLChDamagedFiles, FailCleanly) {
    const object_spec good;
    const std::string valid = image_file(7.0f, 10, 2, {good});
    ASSERT_TRUE(read_bytes(valid));

    // Builds a version-7 image from a default spec altered by change. A width of 9 makes the
    // 10-wide object too wide for the image.
    auto with = [](std::function<void(object_spec&)> change, std::uint16_t width = 10) {
        object_spec o;
        change(o);
        return image_file(7.0f, width, 2, {o});
    };
    struct row {
        const char* what;
        std::string bytes;
        const char* function;
        const char* message;
    } rows[] = {
        {"object count far beyond the file",
         image_header(7.0f, 65535, 10, 2).append(current_object(7.0f, good).bytes).bytes,
         "read_image_LCh_header", "count exceeds the file size"},
        {"hue count far beyond the file", with([](object_spec& o) {
             // Header and body both announce 2^32 - 1 hues, and the refusal must come before any
             // space is reserved for them.
             o.counts = LCh_entry_counts{0xFFFFFFFF, 1, 1, 2};
             o.body_hues = 0xFFFFFFFF;
         }),
         "read_image_LCh_object_version_5", "count exceeds the file size"},
        {"body holds more than the header announced", with([](object_spec& o) {
             // The header announces one run, but the default body holds two.
             o.counts = LCh_entry_counts{1, 1, 1, 1};
         }),
         "read_image_LCh_object_version_5", "image is bigger than expected"},
        {"version 4 body beyond its counts", with([](object_spec& o) {
             o.object_version = 4;
             // Only a hue is announced, while the body also holds a chroma, a lightness entry and
             // two runs.
             o.counts = LCh_entry_counts{1, 0, 0, 0};
         }),
         "read_image_LCh_object_version_4", "image is bigger than expected"},
        {"version 3 body beyond its counts", with([](object_spec& o) {
             o.object_version = 3;
             o.counts = LCh_entry_counts{1, 1, 1, 1};
         }),
         "read_image_LCh_object_version_3", "image is bigger than expected"},
        {"run beyond the object's box", with([](object_spec& o) {
             // The run covers columns 8..10, and the box has columns 0..9.
             o.runs = {{{8, 0, 3}}};
         }),
         "read_image_LCh_object", "run outside its object"},
        {"row beyond the object's box", with([](object_spec& o) {
             // Row 2 lies outside a box that is 2 rows high.
             o.runs = {{{0, 2, 1}}};
         }),
         "read_image_LCh_object", "run outside its object"},
        {"object beyond the image", with([](object_spec&) {}, 9), "read_image_LCh_object",
         "object outside the image"},
        {"unknown object version", with([](object_spec& o) { o.object_version = 9; }),
         "read_image_LCh_object", "Unknown object version"},
        {"image version 5", file_bytes{}.u32(220667).f32(5.0f).zeros(64).bytes,
         "read_image_LCh_header", "Unknown image version"},
        {"foreign identifier", file_bytes{}.u32(1).f32(7.0f).zeros(64).bytes,
         "read_image_LCh_header", "not an LCh image"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row must fail in the named reading function with the named message.
        expect_error([&] { read_bytes(r.bytes); }, r.function, r.message);
    }

    // Every cut of a valid file ends in an error, never in a crash or a partial image.
    for (std::size_t size = 0; size < valid.size(); ++size) {
        // Every prefix of the valid file, from empty to one byte short, must throw; whatever the
        // reader prints is captured and dropped.
        SCOPED_TRACE("cut at " + std::to_string(size));
        testing::internal::CaptureStdout();
        EXPECT_THROW(read_bytes(valid.substr(0, size)), E_tanagrin_error);
        testing::internal::GetCapturedStdout();
    }
}

// Links read from a file may form a cycle that the link operation would have refused; walking
// them must still end.
TEST(ImageLChRead, CyclicLinksFromAFileEnd) {
    object_spec a, b;
    a.id = 1;
    a.links = {2};
    b.id = 2;
    // Object 2 links back to 1, which closes a cycle, and to 5, which no object holds.
    b.links = {1, 5};
    const auto image = read_bytes(image_file(7.0f, 10, 2, {a, b}));
    ASSERT_TRUE(image);
    // Only 1 and 2 are reached: the walk ends despite the cycle and leaves out id 5, which no
    // object holds.
    EXPECT_EQ(image_LCh__reachable_objects(*image, 1, true), (std::vector<std::uint16_t>{1, 2}));
    EXPECT_TRUE(image_LCh__is_linked(*image, 2, 1, true));
}

} // namespace
