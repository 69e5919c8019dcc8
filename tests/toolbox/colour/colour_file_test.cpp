/*
 * Checks the binary colour record format. Every kind is round-tripped in the plain and named
 * forms, with and without attribute text, and the big-endian layout of a Lab record and a curve
 * record is checked byte by byte. Old records are recognised by a first word below 5001, short
 * curves are repaired, and counts, kinds and grids that do not fit are refused. Fixtures the
 * writer would not produce are built with record_bytes and read from memory streams named
 * fixture.bin, so error messages can be checked for that name; the write-then-read helper also
 * checks that the reader stops where the record ends.
 */
#include "tests/support/library_error.h"
#include "toolbox/colour/colour_file.h"

#include "tests/support/test_home.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds a record byte by byte, big-endian, for fixtures the writer would never produce.
struct record_bytes {
    // Grows only by appending; every method returns *this so a record can be built in one chained
    // expression.
    std::vector<std::uint8_t> bytes;
    // Most significant byte first: 5001 is written as 00 00 13 89.
    record_bytes& u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        return *this;
    }
    // The cast keeps the two's-complement bits, so −5 is written as FF FF FF FB.
    record_bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // A float goes out by its bit pattern, so NaN, −0 and denormals are written exactly.
    record_bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    record_bytes& u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // The length word counts the terminating zero: "me" becomes 00 00 00 03 'm' 'e' 00, seven
    // bytes in all.
    record_bytes& str(const std::string& text) {
        u32(static_cast<std::uint32_t>(text.size() + 1));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
};

std::string path_in_home(const char* name) {
    return (quaspect_test::home() / name).string();
}

// Writes with `write`, then reads back with `read` from the start of the same file.
colour round_trip(const colour& c, bool (*write)(file_stream&, const colour&),
                  colour (*read)(file_stream&)) {
    // Every round trip reuses the same file in the test home, writing it from the start.
    file_stream stream = file__create(path_in_home("colour.bin"));
    EXPECT_TRUE(write(stream, c));
    const std::uint64_t end = file__position(stream);
    file__set(stream, 0);
    colour result = read(stream);
    // A reader that stops short of, or runs past, the record would break reading the next record
    // in the same stream.
    EXPECT_EQ(file__position(stream), end) << "the reader must stop where the record ends";
    return result;
}

std::vector<std::uint8_t> written_bytes(const colour& c,
                                        bool (*write)(file_stream&, const colour&)) {
    const std::string path = path_in_home("layout.bin");
    {
        file_stream stream = file__create(path);
        EXPECT_TRUE(write(stream, c));
    }
    const std::string text = quaspect_test::read_file(path);
    return {text.begin(), text.end()};
}

// Compares the object bytes, which for floats are their bits, so NaN equals NaN and −0 differs
// from +0.
template <class T> bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Field by field, floats compared by their bits (so NaN and -0 count).
void expect_identical(const colour& read, const colour& written) {
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.curve.first_wavelength, written.curve.first_wavelength);
    EXPECT_EQ(read.curve.wavelength_step_size, written.curve.wavelength_step_size);
    ASSERT_EQ(read.curve.data.size(), written.curve.data.size());
    for (std::size_t i = 0; i < written.curve.data.size(); ++i)
        EXPECT_TRUE(same_bits(read.curve.data[i], written.curve.data[i])) << "value " << i;
    EXPECT_EQ(read.curve.source_kind, written.curve.source_kind);
    EXPECT_EQ(read.curve.source_number, written.curve.source_number);
    EXPECT_EQ(read.curve.source_text, written.curve.source_text);
    EXPECT_EQ(read.curve.bandpass_corrected, written.curve.bandpass_corrected);
    EXPECT_TRUE(same_bits(read.coordinates, written.coordinates));
    EXPECT_EQ(read.illuminant, written.illuminant);
    EXPECT_EQ(read.observer, written.observer);
    EXPECT_TRUE(same_bits(read.normalised, written.normalised));
    EXPECT_EQ(read.device, written.device);
    EXPECT_EQ(read.gloss, written.gloss);
    EXPECT_EQ(read.details, written.details);
    EXPECT_EQ(read.QTX_extra, written.QTX_extra);
    EXPECT_EQ(read.name, written.name);
}

// One colour of every kind, with awkward values where the kind has floats.
std::vector<colour> one_of_every_kind() {
    std::vector<colour> colours;
    // A default colour comes first, so the empty kind round-trips too.
    colours.push_back(colour{});
    // Sources 0 to 3: only measured and synthetic curves get a number, and only measured and
    // designed curves get a text, matching what the writer keeps.
    for (std::int32_t source = 0; source <= 3; ++source) {
        colour c;
        c.kind = colour_reflectance;
        c.curve.first_wavelength = 380;
        c.curve.wavelength_step_size = 10;
        for (int i = 0; i < 41; ++i)
            c.curve.data.push_back(0.1f * static_cast<float>(i * i) + 1e-3f);
        // −0 and the smallest denormal sit among ordinary values to check that the bits survive.
        c.curve.data[5] = -0.0f;
        c.curve.data[6] = std::numeric_limits<float>::denorm_min();
        c.curve.source_kind = source;
        c.curve.bandpass_corrected = source % 2 == 0;
        if (source == curve_source_measured || source == curve_source_synthetic)
            c.curve.source_number = 3600 + static_cast<std::uint32_t>(source);
        if (source == curve_source_measured)
            c.curve.source_text = "SCI, UV included";
        if (source == curve_source_designed)
            c.curve.source_text = "J. Designer";
        colours.push_back(c);
    }
    // Every coordinate kind from XYZ to Hunter Lab, with a −0 and a large value; LCh gets a NaN as
    // its third coordinate.
    for (std::int32_t kind = colour_CIE_XYZ; kind <= colour_Hunter_Lab; ++kind) {
        colour c = colour__build(kind, 43, 2, 1.0f / 3.0f, -0.0f, 123456.789f);
        if (kind == colour_CIE_LCh)
            c.coordinates[2] = std::numeric_limits<float>::quiet_NaN();
        colours.push_back(c);
    }
    for (std::int32_t kind : {colour_RGB_norm, colour_CMY_norm, colour_CMYK_norm}) {
        colour c;
        c.kind = kind;
        c.normalised = {0.1f, 0.7f, 1.0f / 7.0f, kind == colour_CMYK_norm ? 0.3f : 0.0f};
        colours.push_back(c);
    }
    for (std::int32_t kind : {colour_RGB_device, colour_CMY_device, colour_CMYK_device}) {
        colour c;
        c.kind = kind;
        c.device = {0, 255, 65535, static_cast<std::uint16_t>(kind == colour_CMYK_device ? 7 : 0)};
        colours.push_back(c);
    }
    // An unknown kind 99 must still be written and read back unchanged.
    colour unknown;
    unknown.kind = 99;
    colours.push_back(unknown);
    return colours;
}

// The details, gloss and QTX fields the new form carries.
colour with_attributes(colour c, int variant) {
    if (variant % 2 == 0) {
        c.details.kind = details_measurement;
        c.details.aperture_name = "LAV";
        // UV at the largest 32-bit value, and a geometry with a byte outside ASCII.
        c.details.UV = 2147483647;
        c.details.geometry = "d/8\xB0";
        c.details.specular = "SCI";
        c.details.big_long_string = "CModel=CM-3600d;CSerial number=1234;Correlation=On";
        // further is taken from the same parameter string, so the parsed parameters are consistent
        // with big_long_string.
        c.details.further = colour__parse_measurement_parameters(c.details.big_long_string);
    } else {
        c.details.kind = details_keyboard;
        c.details.keyboard_type = "Lab [keyboard]";
        c.details.keyboard_points = 3;
    }
    c.gloss = colour_gloss{3, 87.25f};
    c.QTX_extra = colour_QTX_extra{"=", "STD_NAME=STD_R", "red=1,2,3", 2};
    return c;
}

using quaspect_test::expect_error;

// The stream's name fixture.bin is what the error messages below are checked for.
colour read_bytes(const record_bytes& record, bool named = false) {
    file_stream stream = file__open_memory(record.bytes, "fixture.bin");
    return named ? colour__read_named(stream) : colour__read(stream);
}

// ---- Round trips ------------------------------------------------------------------------------

TEST(ColourFile, EveryKindReadsBackBitIdenticalInBothFormsPlainAndNamed) {
    // Alternates measurement and keyboard details across the kinds.
    int variant = 0;
    for (const colour& bare : one_of_every_kind()) {
        SCOPED_TRACE(std::string(colour__kind_name(bare.kind)) + ", source " +
                     std::to_string(bare.curve.source_kind));
        const colour full = with_attributes(bare, variant++);
        expect_identical(round_trip(full, colour__write, colour__read), full);
        const colour named = colour__build_named(full, "Sample \"7\" [x]");
        colour named_read = round_trip(named, colour__write_named, colour__read_named);
        // The attribute text keeps no double quotes; the name is a plain string and keeps them.
        EXPECT_EQ(named_read.name, "Sample \"7\" [x]");
        expect_identical(named_read, named);

        // The older form holds the payload only.
        expect_identical(round_trip(full, colour__write_without_attributes, colour__read), bare);
        // The older named form keeps the payload and the name but drops the attributes, so it is
        // compared with the named bare colour.
        expect_identical(round_trip(colour__build_named(bare, "old"),
                                    colour__write_named_without_attributes, colour__read_named),
                         colour__build_named(bare, "old"));
    }
}

TEST(ColourFile, LayoutOfALabAndACurveRecord) {
    const colour lab = colour__build_named(colour__build(colour_CIE_Lab, 3, 1, 50, 10, -10), "x");
    // 5001 marks the new form; then kind 5 (Lab), three floats, illuminant 3, observer 1,
    // attribute text "[]" and the name "x".
    EXPECT_EQ(written_bytes(lab, colour__write_named), (record_bytes{}
                                                            .u32(5001)
                                                            .u32(5)
                                                            .f32(50)
                                                            .f32(10)
                                                            .f32(-10)
                                                            .u32(3)
                                                            .u32(1)
                                                            .str("[]")
                                                            .str("x")
                                                            .bytes));
    // The older form has no marker word and no attribute text: the kind comes first.
    EXPECT_EQ(written_bytes(lab, colour__write_without_attributes),
              (record_bytes{}.u32(5).f32(50).f32(10).f32(-10).u32(3).u32(1).bytes));

    colour curve = colour__build_curve(curve_source_measured, 16, 400, 20);
    curve.curve.data[15] = 2.5f;
    curve.curve.source_number = 77;
    curve.curve.bandpass_corrected = true;
    curve.curve.source_text = "SCE";
    record_bytes expected;
    // Kind 1, a zero word, first wavelength 400, step 20, 16 points, source 1 and number 77, a
    // zero word and the bandpass word; then the 16 values and the measured text.
    expected.u32(1).u32(0).i32(400).i32(20).i32(16).i32(1).u32(77).u32(0).u32(0x01000000);
    for (int i = 0; i < 15; ++i)
        expected.f32(0.0f);
    expected.f32(2.5f).str("SCE");
    EXPECT_EQ(written_bytes(curve, colour__write_without_attributes), expected.bytes);

    // A designed curve keeps no number and ends with its designer; other kinds end with nothing.
    curve.curve.source_kind = curve_source_designed;
    curve.curve.source_text = "me";
    const auto designed = written_bytes(curve, colour__write_without_attributes);
    // Bytes 20 to 28 hold the source kind and number, after five words of kind, zero, first
    // wavelength, step and count; a designed curve writes 3 and 0 there.
    EXPECT_EQ(std::vector<std::uint8_t>(designed.begin() + 20, designed.begin() + 28),
              (record_bytes{}.u32(3).u32(0).bytes));
    EXPECT_EQ(std::vector<std::uint8_t>(designed.end() - 7, designed.end()),
              (record_bytes{}.str("me").bytes));
    curve.curve.source_kind = curve_source_synthetic;
    // A synthetic curve has no trailing string: a 4-byte kind, 32 bytes of curve words and 16
    // values of 4 bytes, 100 bytes in all.
    EXPECT_EQ(written_bytes(curve, colour__write_without_attributes).size(), 4 + 32 + 16 * 4u);
}

TEST(ColourFile, DetailsTravelAsAttributeText) {
    colour c = colour__build(colour_CIE_XYZ, 1, 1, 1, 2, 3);
    c.gloss = colour_gloss{2, 0.12345f};
    const std::string text = colour__details_text(c);
    // rfind at position 0 checks that the text starts with the gloss item, its value printed
    // padded to three decimals.
    EXPECT_EQ(text.rfind("[[\"Gloss\"][LIST][[\"Value\"][FLOAT][  0.123]", 0), 0u) << text;
    // The text form keeps three decimals of a gloss reading.
    const colour back = round_trip(c, colour__write, colour__read);
    ASSERT_TRUE(back.gloss);
    // 0.12345 comes back as exactly 0.123f, because the text kept only three decimals.
    EXPECT_EQ(back.gloss->value, 0.123f);
    EXPECT_EQ(back.gloss->geometry, 2);

    // An empty QTX object is not written.
    c.gloss.reset();
    c.QTX_extra = colour_QTX_extra{};
    // With no gloss and an empty QTX object, the attribute text is an empty list.
    EXPECT_EQ(colour__details_text(c), "[]");
}

// ---- Older and damaged records ----------------------------------------------------------------

TEST(ColourFile, AFirstWordBelow5001IsTheKindOfAnOldRecord) {
    record_bytes record;
    // An old record starts directly with kind 5 and has no attribute text; a second old record, of
    // kind 12 with four 16-bit device values and a name, follows it.
    record.u32(5).f32(40).f32(-3).f32(7).u32(3).u32(2);
    record.u32(12).u16(1).u16(2).u16(3).u16(0).str("next"); // a second, named record
    file_stream stream = file__open_memory(record.bytes, "old.bin");
    const colour lab = colour__read(stream);
    EXPECT_EQ(lab.kind, colour_CIE_Lab);
    EXPECT_EQ(lab.coordinates, (colour_coordinates{40, -3, 7}));
    EXPECT_EQ(lab.illuminant, 3u);
    EXPECT_EQ(lab.observer, 2u);
    EXPECT_EQ(lab.details, colour_details{});
    const colour rgb = colour__read_named(stream);
    EXPECT_EQ(rgb.device, (device_tupple{1, 2, 3, 0}));
    EXPECT_EQ(rgb.name, "next");
    // Both records were read one after the other, and the stream ends exactly there.
    EXPECT_TRUE(file__at_end(stream));

    // An empty name string leaves the colour unnamed.
    EXPECT_FALSE(read_bytes(record_bytes{}.u32(0).u32(0), true).name);
}

TEST(ColourFile, ShortCurvesAreRepairedToSixteenZerosAndReadingGoesOn) {
    // Ten, zero and negative point counts are all repaired the same way.
    for (std::int32_t points : {10, 0, -5}) {
        SCOPED_TRACE(points);
        record_bytes record;
        record.u32(5001).u32(1).u32(0).i32(380).i32(10).i32(points).i32(1).u32(12).u32(0).u32(0);
        for (int i = 0; i < points; ++i)
            record.f32(50.0f);
        // The measured text and the attribute text are still consumed, so the next record starts
        // in the right place.
        record.str("measured text").str("[]");
        record.u32(5001).u32(2).f32(1).f32(2).f32(3).u32(1).u32(1).str("[]");
        file_stream stream = file__open_memory(record.bytes, "corrupt.bin");
        const colour repaired = colour__read(stream);
        EXPECT_EQ(repaired.kind, colour_reflectance);
        EXPECT_EQ(repaired.curve.data, std::vector<float>(16, 0.0f));
        EXPECT_EQ(repaired.curve.first_wavelength, 400);
        EXPECT_EQ(repaired.curve.wavelength_step_size, 20);
        EXPECT_EQ(repaired.curve.source_kind, curve_source_designed);
        EXPECT_EQ(repaired.curve.source_number, 0u);
        EXPECT_EQ(repaired.curve.source_text,
                  "*** This curve was corrupt when loaded. It has been set to zeros to prevent "
                  "further problems. ***");
        EXPECT_TRUE(repaired.curve.bandpass_corrected);
        // The damaged record was read to its end: the next one is intact.
        EXPECT_EQ(colour__read(stream).coordinates, (colour_coordinates{1, 2, 3}));
    }
}

TEST(ColourFile, CountsThatDoNotFitTheFileAreErrorsNamingIt) {
    // 2^31 - 1 curve points in a file of a few bytes: refused before anything is allocated.
    record_bytes huge_curve;
    // The error is raised by colour__read itself, and the message names the file.
    huge_curve.u32(5001).u32(1).u32(0).i32(400).i32(10).i32(0x7FFFFFFF).i32(2).u32(0).u32(0).u32(0);
    huge_curve.f32(1.0f);
    std::string output = expect_error([&] { read_bytes(huge_curve); }, "colour__read",
                                      "count exceeds the file size");
    EXPECT_NE(output.find("[fixture.bin]"), std::string::npos) << output;

    // A details string that claims more than the file holds.
    record_bytes huge_details;
    // Kind 0 has no payload, so the third word is read as the length of the details text.
    huge_details.u32(5001).u32(0).u32(0xFFFFFFF0).bytes.push_back('[');
    expect_error([&] { read_bytes(huge_details); }, "file__read_string",
                 "count exceeds the file size");

    // A name that runs past the end.
    record_bytes huge_name;
    // An old record of kind 0 whose name string claims 1000 bytes but has one.
    huge_name.u32(0).u32(1000).bytes.push_back('a');
    expect_error([&] { read_bytes(huge_name, true); }, "file__read_string",
                 "count exceeds the file size");

    // Cut short inside the payload and inside the curve values.
    expect_error([] { read_bytes(record_bytes{}.u32(5001).u32(5).f32(1).f32(2)); },
                 "file__read_float", "unexpected end of file");
    record_bytes cut_curve;
    // An old curve record with source 3, so a designer string is expected after the 16 values.
    cut_curve.u32(1).u32(0).i32(400).i32(10).i32(16).i32(3).u32(0).u32(0).u32(0);
    for (int i = 0; i < 16; ++i)
        cut_curve.f32(1.0f);
    cut_curve.u32(50); // the designer string promises 50 bytes and has none
    expect_error([&] { read_bytes(cut_curve); }, "file__read_string",
                 "count exceeds the file size");
    // Only the marker is present: reading the kind word fails.
    expect_error([] { read_bytes(record_bytes{}.u32(5001)); }, "file__read_u32",
                 "unexpected end of file");
}

TEST(ColourFile, DamagedDetailsTextsNeverCrash) {
    // Kind 0 has no payload, so the given text is read straight away as the details.
    const auto details = [](const std::string& text) {
        return read_bytes(record_bytes{}.u32(5001).u32(0).str(text));
    };
    // Unreadable or unbalanced texts give no details.
    for (const char* text : {"", "[", "[[[[[[", "]]", "garbage", "[[\"Gloss\"][LIST][[\"Va"}) {
        SCOPED_TRACE(text);
        const colour c = details(text);
        EXPECT_EQ(c.details, colour_details{});
        EXPECT_FALSE(c.gloss);
    }
    // Items of the wrong kind are passed over; the rest is kept.
    const colour wrong = details("[[\"Gloss\"][INTEGER_32][5][\"Measurement details\"][LIST]["
                                 "[\"UV\"][STRING][\"400\"][\"Specular\"][STRING][\"SCE\"]]]");
    EXPECT_FALSE(wrong.gloss);
    EXPECT_EQ(wrong.details.kind, details_measurement);
    EXPECT_EQ(wrong.details.UV, 0);
    EXPECT_EQ(wrong.details.specular, "SCE");
    // The same item twice is an error naming the file.
    const std::string output =
        expect_error([&] { details("[[\"Gloss\"][LIST][][\"GLOSS\"][LIST][]]"); }, "colour__read",
                     "details name the same item twice (GLOSS)");
    EXPECT_NE(output.find("[fixture.bin]"), std::string::npos) << output;
}

TEST(ColourFile, AWriteThatFailsAnswersFalse) {
    const std::vector<std::uint8_t> nothing;
    // A memory stream over an empty buffer: the write fails, prints a warning and answers false.
    file_stream stream = file__open_memory(nothing, "read-only.bin");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(colour__write_named(stream, colour__build(colour_CIE_Lab, 1, 1, 1, 2, 3)));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("WARNING"), std::string::npos) << output;
}

} // namespace

namespace {

// A curve record's source kind and grid come from the file: kinds outside 0..3 and grids no
// integration can walk are refused naming the file, never kept to fail later (a disposal of a
// foreign kind used to raise from a destructor).
TEST(ColourFile, CurveKindsAndGridsOutOfRangeAreRefused) {
    struct row {
        const char* what;
        std::int32_t first, step, kind;
        const char* message;
    } rows[] = {
        {"source kind 4", 400, 10, 4, "curve source kind out of range"},
        {"source kind -1", 400, 10, -1, "curve source kind out of range"},
        {"first wavelength below 1 nm", -2147483600, 10, 3, "curve wavelengths out of range"},
        {"first wavelength beyond 100000 nm", 2147483000, 10, 3, "curve wavelengths out of range"},
        {"step 0", 400, 0, 3, "curve wavelengths out of range"},
        {"negative step", 400, -10, 3, "curve wavelengths out of range"},
        {"step beyond 1000 nm", 400, 5000, 3, "curve wavelengths out of range"},
    };
    // Every row has a well-formed count of 16 and a designer string, so the only fault is the
    // field under test.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        record_bytes record;
        record.u32(5001)
            .u32(1)
            .u32(0)
            .i32(r.first)
            .i32(r.step)
            .i32(16)
            .i32(r.kind)
            .u32(0)
            .u32(0)
            .u32(0);
        for (int i = 0; i < 16; ++i)
            record.f32(50.0f);
        // A string follows even for kinds that keep none, so any refusal must come from the checks
        // on kind and grid.
        record.str("designer").str("[]");
        const std::string output =
            expect_error([&] { read_bytes(record); }, "colour__read", r.message);
        EXPECT_NE(output.find("[fixture.bin]"), std::string::npos) << output;
    }
    // The ordinary grid and kinds still read.
    for (std::int32_t kind : {0, 1, 2, 3}) {
        record_bytes record;
        record.u32(5001).u32(1).u32(0).i32(400).i32(20).i32(16).i32(kind).u32(0).u32(0).u32(0);
        for (int i = 0; i < 16; ++i)
            record.f32(50.0f);
        // Only measured and designed curves (1 and 3) carry a text before the attribute text, as
        // in the writer's layout.
        if (kind == 1 || kind == 3)
            record.str("text");
        record.str("[]");
        EXPECT_EQ(read_bytes(record).curve.source_kind, kind);
    }
}

} // namespace
