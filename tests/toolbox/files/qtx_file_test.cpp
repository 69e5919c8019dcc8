/*
 * Tests reading and writing qtx colour files, text made of one standard section with STD_ keys and
 * any number of batch sections with BAT_ keys, each giving a name, a time, a reflectance curve and
 * measurement text. The helpers build that text; read_text writes it to one fixed file in the test
 * home and reads it with qtx_file__read_qtx_colours while capturing the library's messages, and
 * name_of flattens the result into a list of names. Reading tests check which sections count,
 * which are refused and how each field is parsed; writing tests read their own output back and
 * compare it with what was written.
 */
#include "toolbox/files/qtx_file.h"

#include "tests/support/library_error.h"
#include "tests/support/test_home.h"
#include "toolbox/files/measurement_text.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

using quaspect_test::read_file;
using quaspect_test::write_file;

// "v0,v1,...," with values 10.0, 10.5, 11.0 ...
std::string reflectances(int count) {
    // std::to_string of a double writes six decimals, so the values go out as 10.000000, 10.500000
    // and so on; index i holds 10 + 0.5 × i, so index 30 holds 25.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(10.0 + 0.5 * i) + ",";
    return text;
}

// Writes the header and then six keys in a fixed order: name, time 1700000000, point count, step
// 10, first wavelength 400, any extra lines, and the R line last, 7 lines without extra. The point
// count and the number of R values are separate so that tests can make them disagree.
std::string section(const std::string& header, const std::string& prefix, const std::string& name,
                    int points, int values, const std::string& extra = "") {
    return header + "\n" + prefix + "NAME=" + name + "\n" + prefix + "DATETIME=1700000000,\n" +
           prefix + "REFLPOINTS=" + std::to_string(points) + ",\n" + prefix + "REFLINTERVAL=10,\n" +
           prefix + "REFLLOW=400,\n" + extra + prefix + "R=" + reflectances(values) + "\n";
}

std::string standard(const std::string& name, const std::string& extra = "", int points = 31,
                     int values = 31) {
    // The header and its line feed take 18 characters, which the indented-header case cuts off
    // with substr(18).
    return section("[STANDARD_DATA 1]", "STD_", name, points, values, extra);
}

std::string batch(int n, const std::string& name, const std::string& extra = "", int values = 31) {
    // Batches always announce 31 points; only the number of R values can differ.
    return section("[BATCH_DATA " + std::to_string(n) + "]", "BAT_", name, 31, values, extra);
}

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The text must contain from: otherwise find gives npos and std::string::replace throws
    // std::out_of_range.
    return text.replace(text.find(from), from.size(), to);
}

struct read_result {
    bool ok = false;
    qtx_colours colours;
    std::string output; // the library's messages
};

// Every call overwrites the same colours.qtx, so a case never reads an earlier case's file.
read_result read_text(const std::string& text) {
    const fs::path path = quaspect_test::home() / "colours.qtx";
    write_file(path, text);
    read_result result;
    testing::internal::CaptureStdout();
    result.ok = qtx_file__read_qtx_colours(path.string(), result.colours);
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

std::string name_of(const timed_colour& c) {
    return c.value.name.value_or("<unnamed>");
}

// A batch that gave no colour shows as "<no colour>", so expected name lists keep its place.
std::string name_of(const qtx_batch& b) {
    return b.colour ? name_of(*b.colour) : "<no colour>";
}

// The text opens with a line outside any section, which is skipped, and puts the parameters line
// after the standard's R line, where it still belongs to the standard because no new header comes
// before it.
TEST(QtxRead, MeasuredStandardWithBatchesInFileOrder) {
    const std::string text =
        "header text that is no section\n" +
        standard("Navy", "STD_VIEWING=d/8\xB0\nSTD_INST_TYPE=SF600 LAV UV Exc SCI\n"
                         "STD_INSTRUMENT_SERIAL_NO=1234\n") +
        "STD_MEASDLL_PARAMS=CModel=SF600;CSerial number=1234\n" + batch(1, "First") +
        batch(2, "Second");
    const read_result r = read_text(text);
    ASSERT_TRUE(r.ok) << r.output;
    const colour& c = r.colours.standard.value;
    EXPECT_EQ(c.kind, colour_reflectance);
    EXPECT_EQ(c.curve.points(), 31);
    EXPECT_EQ(c.curve.first_wavelength, 400);
    EXPECT_EQ(c.curve.wavelength_step_size, 10);
    EXPECT_EQ(c.curve.source_kind, curve_source_measured);
    EXPECT_FLOAT_EQ(c.curve.data[0], 10.0f);
    EXPECT_FLOAT_EQ(c.curve.data[30], 25.0f);
    EXPECT_EQ(c.name, "Navy");
    EXPECT_EQ(r.colours.standard.time, 1700000000u);
    EXPECT_EQ(c.details.kind, details_measurement);
    // Aperture, UV and specular come from words in the instrument text: LAV, "UV Exc" as 400, and
    // SCI.
    EXPECT_EQ(c.details.aperture_name, "LAV");
    EXPECT_EQ(c.details.UV, 400);
    EXPECT_EQ(c.details.specular, "SCI");
    EXPECT_EQ(c.details.geometry, "d/8\xB0");
    // The parameters line is kept whole as big_long_string and also split into further.
    EXPECT_EQ(c.details.big_long_string, "CModel=SF600;CSerial number=1234");
    EXPECT_EQ(c.details.further[5], "SF600");
    ASSERT_TRUE(c.QTX_extra);
    // The six keys of the section helper, the three extra lines and the parameters line make 10;
    // fields lists the key names in file order, separated by line feeds.
    EXPECT_EQ(c.QTX_extra->count, 10);
    EXPECT_EQ(c.QTX_extra->fields.substr(0, 18), "STD_NAME\nSTD_DATET");
    ASSERT_EQ(r.colours.batches.size(), 2u);
    EXPECT_EQ(name_of(r.colours.batches[0]), "First");
    EXPECT_EQ(name_of(r.colours.batches[1]), "Second");
}

TEST(QtxRead, FileVariants) {
    const std::string long_name(5000, 'n');
    const struct {
        const char* what;
        std::string text;
        bool ok;
        std::vector<std::string> names; // standard first
        std::string message;            // expected in the library's output
    } cases[] = {
        {"only batches", batch(1, "a") + batch(2, "b"), false, {}, "standard missing"},
        {"batches before the standard are none of its batches",
         batch(1, "early") + batch(2, "earlier") + standard("std") + batch(3, "late"),
         true,
         {"std", "late"},
         "sections before the standard ignored: [BATCH_DATA 1] line 1, [BATCH_DATA 2] line 8"},
        {"CR LF line ends",
         [] {
             std::string crlf;
             // Turns every line feed into a carriage return and a line feed.
             for (char ch : standard("std") + batch(1, "b"))
                 crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return crlf;
         }(),
         true,
         {"std", "b"},
         ""},
        {"a line far beyond 1024 characters", standard(long_name), true, {long_name}, ""},
        {"a name holding a section word",
         standard("BATCH_DATA 2 [STANDARD_DATA 3]") + batch(1, "[BATCH_DATA 9]"),
         true,
         {"BATCH_DATA 2 [STANDARD_DATA 3]", "[BATCH_DATA 9]"},
         ""},
        {"indented header", "   [STANDARD_DATA 1]\n" + standard("x").substr(18), true, {"x"}, ""},
        {"more points than values refuses the whole file",
         standard("s", "", 31, 30),
         false,
         {},
         "standard refused: fewer reflectance values than points (30 for 31)"},
        {"a first wavelength of 10^20 refuses the whole file",
         replaced(standard("s"), "STD_REFLLOW=400,", "STD_REFLLOW=100000000000000000000,"),
         false,
         {},
         "first wavelength 9223372036854775807 nm outside 0 .. 100000 nm"},
        {"an invalid batch keeps its place",
         standard("s") + "[BATCH_DATA 1]\nBAT_REFLPOINTS=0,\nBAT_REFLINTERVAL=10,\n" +
             batch(2, "kept"),
         true,
         {"s", "<no colour>", "kept"},
         "batch 1 gives no colour: section without a valid point count and step"},
        {"a batch with too few values keeps its place",
         standard("s") + batch(1, "short", "", 30) + batch(2, "kept"),
         true,
         {"s", "<no colour>", "kept"},
         "batch 1 gives no colour: fewer reflectance values than points (30 for 31)"},
        {"an R line of 3,000,000 values for 31 points",
         standard("s") +
             batch(
                 1, "huge",
                 "BAT_R=" +
                     [] {
                         // Three million values for a 31-point batch; the reader must stop at its
                         // 10000-value limit and refuse only this batch.
                         std::string values;
                         for (int i = 0; i < 3000000; ++i)
                             values += "1,";
                         return values;
                     }() +
                     "\n") +
             batch(2, "kept"),
         true,
         {"s", "<no colour>", "kept"},
         "batch 1 gives no colour: an R line of more than 10000 values for 31 points"},
        {"a step beyond any instrument",
         standard("s") +
             replaced(batch(1, "wide"), "BAT_REFLINTERVAL=10,", "BAT_REFLINTERVAL=5000,"),
         true,
         {"s", "<no colour>"},
         "31 points every 5000 nm"},
        {"more values than points: the rest is ignored",
         standard("s", "", 16, 31),
         true,
         {"s"},
         ""},
        {"two names: the first counts",
         standard("first", "STD_NAME=second\n"),
         true,
         {"first"},
         "caught E_object_already_exists(STD_NAME)... rethrown..."},
        {"a second standard is ignored",
         standard("one") + standard("two"),
         true,
         {"one"},
         "second standard section ignored"},
        {"an empty file", "", false, {}, "standard missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const read_result r = read_text(c.text);
        EXPECT_EQ(r.ok, c.ok) << r.output;
        // An empty message means the output is not checked.
        if (!c.message.empty()) {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        }
        // A refused file leaves the result empty: an undefined standard and no batches.
        if (!c.ok) {
            EXPECT_EQ(r.colours.standard.value.kind, colour_undefined);
            EXPECT_TRUE(r.colours.batches.empty());
            continue;
        }
        std::vector<std::string> names = {name_of(r.colours.standard)};
        for (const qtx_batch& b : r.colours.batches)
            names.push_back(name_of(b));
        EXPECT_EQ(names, c.names);
    }
}

TEST(QtxRead, SourcesTimesGlossAndBadNumbers) {
    // The standard below has no DATETIME key, so its time must fall between this clock reading and
    // the one taken after the read.
    const std::time_t before = std::time(nullptr);
    const std::string text =
        "[STANDARD_DATA 1]\nSTD_NAME=\nSTD_REFLPOINTS=16,\nSTD_REFLINTERVAL=20,\n"
        "STD_REFLLOW=400,\nSTD_INST_TYPE=Synthetic[3]\nSTD_GLOSS_GEOMETRY=2,\n"
        "STD_GLOSS_VALUE=12.5\nSTD_R=" +
        reflectances(15) + "abc,\n" +
        batch(1, "k",
              "BAT_INST_TYPE=Keyboard[Lab,3]\nBAT_GLOSS_ADJ_GEOMETRY=20,\nBAT_GLOSS=7 GU\n") +
        batch(2, "serial", "BAT_INSTRUMENT_SERIAL_NO=Synthetic[9\n") +
        batch(3, "nan", "BAT_R=nan,inf," + reflectances(29) + "\n");
    // The standard is written by hand: an empty name, no time, 16 points every 20 nm, a source in
    // brackets, gloss code 2 and a 16th R value that is no number. The third batch gets a second R
    // line through its extra text, placed before its own R line.
    const read_result r = read_text(text);
    ASSERT_TRUE(r.ok) << r.output;
    const colour& s = r.colours.standard.value;
    EXPECT_FALSE(s.name) << "an empty name leaves the colour unnamed";
    EXPECT_GE(r.colours.standard.time, static_cast<std::uint32_t>(before));
    EXPECT_LE(r.colours.standard.time, static_cast<std::uint32_t>(std::time(nullptr)));
    // Synthetic[3] sets the source kind and its number 3; a synthetic source carries no
    // measurement details.
    EXPECT_EQ(s.curve.source_kind, curve_source_synthetic);
    EXPECT_EQ(s.curve.source_number, 3u);
    EXPECT_EQ(s.details.kind, details_none);
    // Fifteen good values and then abc: the unreadable one becomes 0 instead of refusing the
    // standard.
    EXPECT_EQ(s.curve.data[15], 0.0f) << "an unreadable value is 0";
    ASSERT_TRUE(s.gloss);
    // Gloss code 2 is read as geometry 60.
    EXPECT_EQ(s.gloss->geometry, 60);
    EXPECT_FLOAT_EQ(s.gloss->value, 12.5f);

    ASSERT_EQ(r.colours.batches.size(), 3u);
    for (const qtx_batch& b : r.colours.batches)
        ASSERT_TRUE(b.colour) << b.failure;
    const colour& k = r.colours.batches[0].colour->value;
    // Keyboard[Lab,3] counts as a measured source with keyboard details: the type and the point
    // count inside the brackets.
    EXPECT_EQ(k.curve.source_kind, curve_source_measured);
    EXPECT_EQ(k.details.kind, details_keyboard);
    EXPECT_EQ(k.details.keyboard_type, "Lab");
    EXPECT_EQ(k.details.keyboard_points, 3);
    ASSERT_TRUE(k.gloss);
    // The adjusted-geometry key gives 20, and "7 GU" reads as 7.
    EXPECT_EQ(k.gloss->geometry, 20);
    EXPECT_FLOAT_EQ(k.gloss->value, 7.0f);
    const colour& serial = r.colours.batches[1].colour->value;
    EXPECT_EQ(serial.curve.source_kind, curve_source_synthetic);
    EXPECT_EQ(serial.curve.source_number, 9u) << "an unclosed bracket runs to the end";
    // The first R line counts (its duplicate was warned about); what is no finite number is 0.
    const spectral_curve& first_R = r.colours.batches[2].colour->value.curve;
    // nan and inf are no finite numbers and become 0; index 2 holds the first helper value, 10.
    EXPECT_EQ(first_R.data[0], 0.0f);
    EXPECT_EQ(first_R.data[1], 0.0f);
    EXPECT_FLOAT_EQ(first_R.data[2], 10.0f);
}

TEST(QtxRead, TimesTakeTheWholeUnsignedRange) {
    // A time is taken as 32 unsigned bits: 3000000000 and 4294967295 as written, and -1294967296
    // as the same bits (-1294967296 + 4294967296 = 3000000000); 4294967296 and -2147483649 fit
    // neither the unsigned nor the signed 32-bit range and refuse the file.
    const struct {
        const char* text;
        std::optional<std::uint32_t> time; // none: the file is refused
    } cases[] = {
        {"3000000000,", 3000000000u},  {"4294967295,", 4294967295u},
        {"-1294967296,", 3000000000u}, // the same 32 bits, as a signed writer put them
        {"4294967296,", std::nullopt}, {"-2147483649,", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the first 1700000000 is replaced, the one in STD_DATETIME.
        const read_result r = read_text(replaced(standard("s"), "1700000000,", c.text));
        ASSERT_EQ(r.ok, c.time.has_value()) << r.output;
        if (c.time) {
            EXPECT_EQ(r.colours.standard.time, *c.time);
        } else {
            EXPECT_NE(r.output.find("beyond 32 bits"), std::string::npos) << r.output;
        }
    }
}

TEST(QtxRead, QtxTest) {
    const fs::path dir = quaspect_test::home();
    write_file(dir / "s.qtx", standard("s"));
    // Detection looks at content: BATCH_DATA anywhere counts even without brackets, while a bare
    // STD_NAME key does not; a missing file and a folder are no qtx files.
    write_file(dir / "b.qtx", "xx BATCH_DATA");
    write_file(dir / "other.qtx", "STD_NAME=x\n");
    EXPECT_TRUE(qtx_file__is_qtx_file((dir / "s.qtx").string()));
    EXPECT_TRUE(qtx_file__is_qtx_file((dir / "b.qtx").string()));
    EXPECT_FALSE(qtx_file__is_qtx_file((dir / "other.qtx").string()));
    EXPECT_FALSE(qtx_file__is_qtx_file((dir / "missing.qtx").string()));
    EXPECT_FALSE(qtx_file__is_qtx_file(dir.string()));
}

TEST(QtxRead, ChosenColourAndItsFailures) {
    const fs::path path = quaspect_test::home() / "c.qtx";
    write_file(path, standard("s") + batch(1, "b1") + batch(2, "b2"));
    testing::internal::CaptureStdout();
    // Index 0 is the standard and n is the nth batch after it.
    EXPECT_EQ(name_of(qtx_file__read_colour(path.string(), 0)), "s");
    EXPECT_EQ(name_of(qtx_file__read_colour(path.string(), 2)), "b2");
    EXPECT_EQ(qtx_file__read_colour(path.string(), 2).time, 1700000000u);
    // Discards the messages of the successful reads.
    testing::internal::GetCapturedStdout();
    // Only two batches exist, so index 3 fails, and the error names the reading function.
    quaspect_test::expect_error([&] { qtx_file__read_colour(path.string(), 3); },
                                "qtx_file__read_qtx_colours", "colour index past the last batch");
    quaspect_test::expect_error(
        [&] { qtx_file__read_colour((quaspect_test::home() / "none.qtx").string(), 0); },
        "qtx_file__read_qtx_colours", "unable to open file");
    // A file without a standard cannot give even a batch.
    write_file(path, batch(1, "b1"));
    quaspect_test::expect_error([&] { qtx_file__read_colour(path.string(), 1); },
                                "qtx_file__read_qtx_colours", "standard missing");

    // Batches count from the standard, and one that gives no colour keeps its place.
    write_file(path,
               batch(1, "early") + standard("s") + batch(1, "short", "", 30) + batch(2, "b2"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(name_of(qtx_file__read_colour(path.string(), 2)), "b2");
    testing::internal::GetCapturedStdout();
    quaspect_test::expect_error(
        [&] { qtx_file__read_colour(path.string(), 1); }, "qtx_file__read_qtx_colours",
        "batch 1 gives no colour: fewer reflectance values than points (30 for 31)");
    // A refused standard refuses every index, batches included.
    write_file(path, standard("s", "", 31, 30) + batch(1, "b1"));
    quaspect_test::expect_error(
        [&] { qtx_file__read_colour(path.string(), 1); }, "qtx_file__read_qtx_colours",
        "standard refused: fewer reflectance values than points (30 for 31)");
}

TEST(QtxWrite, RoundTripKeepsEverythingTheFileCarries) {
    const std::string text =
        standard("BATCH_DATA 2", "STD_VIEWING=D/8\nSTD_GLOSS_GEOMETRY=3,\nSTD_GLOSS_VALUE=88.25\n"
                                 "STD_INST_TYPE=XUSAV UV Cal [42]\nSTD_INSTRUMENT_SERIAL_NO=77\n") +
        "STD_MEASDLL_PARAMS=CGeometry=d/8;CSpecular component=SCE\n" +
        batch(1, "syn", "BAT_INST_TYPE=Synthetic[5]\n") +
        batch(2, "key", "BAT_INST_TYPE=Keyboard[Lab,3]\n") + batch(3, "plain");
    // The standard's name holds a section word, its geometry D/8 has no degree sign, and its UV
    // comes as a calibration code in brackets.
    const read_result original = read_text(text);
    ASSERT_TRUE(original.ok) << original.output;

    // A line break in a name would start a new field: it is written as a blank.
    standard_and_batches colours;
    colours.standard = original.colours.standard;
    // Each batch is dereferenced, so every batch of the original must have given a colour.
    for (const qtx_batch& b : original.colours.batches)
        colours.batches.push_back(*b.colour);
    // Three values the reader never produced: a name with a line break, a time beyond the signed
    // range, and a value with no short decimal form.
    colours.batches[2].value.name = "two\r\nlines";
    colours.batches[2].time = 0xF0000000u; // beyond the signed range
    colours.batches[0].value.curve.data[3] = 1.0f / 3.0f;

    const fs::path path = quaspect_test::home() / "written.qtx";
    colour__write_qtx_colours(path.string(), colours);
    const std::string written = read_file(path);
    EXPECT_EQ(written.find('\r'), std::string::npos) << "lines end in a line feed alone";
    EXPECT_NE(written.find("[STANDARD_DATA 1]\nSTD_NAME=BATCH_DATA 2\nSTD_DATETIME=1700000000,"),
              std::string::npos)
        << written;
    // Gloss geometry 3 is written with an adjusted geometry of 20 after it.
    EXPECT_NE(written.find("STD_GLOSS_GEOMETRY=3,\nSTD_GLOSS_ADJ_GEOMETRY=20,\n"),
              std::string::npos);
    EXPECT_NE(written.find("BAT_INST_TYPE=Keyboard[Lab,3]\n"), std::string::npos);
    // 0xF0000000 is written as the unsigned decimal 4026531840.
    EXPECT_NE(written.find("BAT_DATETIME=4026531840,"), std::string::npos);
    // Values go out in shortest form, 10 and 10.5 rather than the six decimals the helper wrote.
    EXPECT_NE(written.find("STD_R=10,10.5,11,"), std::string::npos);

    qtx_colours back;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(qtx_file__read_qtx_colours(path.string(), back));
    testing::internal::GetCapturedStdout();
    // The carriage return and the line feed each become one blank, so the expected name holds two.
    colours.batches[2].value.name = "two  lines";
    ASSERT_EQ(back.batches.size(), colours.batches.size());
    // i = 0 compares the standard and i = 1 to 3 the three batches, hence <= size.
    for (std::size_t i = 0; i <= colours.batches.size(); ++i) {
        SCOPED_TRACE(i);
        const timed_colour& expected = i == 0 ? colours.standard : colours.batches[i - 1];
        ASSERT_TRUE(i == 0 || back.batches[i - 1].colour);
        const timed_colour& actual = i == 0 ? back.standard : *back.batches[i - 1].colour;
        EXPECT_EQ(actual.value.name, expected.value.name);
        EXPECT_EQ(actual.time, expected.time);
        EXPECT_EQ(actual.value.curve, expected.value.curve); // values exactly: shortest form
        EXPECT_EQ(actual.value.gloss, expected.value.gloss);
        EXPECT_EQ(actual.value.details, expected.value.details);
    }
    EXPECT_EQ(back.standard.value.details.UV, 42);
    EXPECT_EQ(back.standard.value.details.aperture_name, "XUSAV");
    // D/8 in the file comes back as a lower-case d/8 with the two-byte UTF-8 degree sign.
    EXPECT_EQ(back.standard.value.details.geometry, "d/8\xC2\xB0");
    ASSERT_TRUE(back.standard.value.gloss);
    EXPECT_FLOAT_EQ(back.standard.value.gloss->value, 88.25f);
}

// A measured colour that did not come from a QTX file keeps its measurement conditions, its
// instrument number and its measurement text through a QTX file.
TEST(QtxWrite, MeasurementConditionsReadBack) {
    // Each case gives an instrument number, a source text and measurement conditions, with the
    // instrument text the writer must produce; some cases expect the source text as given, others
    // expect the aperture, UV and specular words added to it.
    const struct {
        std::uint32_t instrument;
        const char* text;
        const char* aperture;
        std::int32_t UV;
        const char* specular;
        const char* parameters;
        const char* written; // the instrument text
    } cases[] = {
        {1, "SF600, LAV 30 mm, d/8\xC2\xB0, SCI, UV excluded", "LAV", 400, "SCI", "",
         "SF600, LAV 30 mm, d/8\xC2\xB0, SCI, UV excluded"},
        {2, "bench", "SAV", 420, "SCE", "", "SF650 bench SAV UV 420 SCE"},
        {0, "", "XUSAV", 42, "", "", "XUSAV UV Cal [42]"},
        {6, "CM-3600A", "MAV", 100, "SCI", "CSpecular component=SCI", "CM-3600A MAV UV Inc"},
        {0, "", "", measurement_UV_unknown, "", "", "<Unknown>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        standard_and_batches colours;
        colour& measured = colours.standard.value;
        measured = colour__build_curve(curve_source_measured, 16, 400, 20);
        measured.curve.source_number = c.instrument;
        measured.curve.source_text = c.text;
        measured.details.kind = details_measurement;
        measured.details.aperture_name = c.aperture;
        measured.details.UV = c.UV;
        measured.details.specular = c.specular;
        measured.details.geometry = "d/8\xC2\xB0";
        measured.details.big_long_string = c.parameters;
        // further is parsed from the same parameters so that the whole details compare equal after
        // reading.
        measured.details.further = colour__parse_measurement_parameters(c.parameters);
        const fs::path path = quaspect_test::home() / "measured.qtx";
        colour__write_qtx_colours(path.string(), colours);
        EXPECT_NE(read_file(path).find("STD_INST_TYPE=" + std::string(c.written) + "\n"),
                  std::string::npos)
            << read_file(path);

        // The written file is read back through the fixed test file of read_text.
        const read_result back = read_text(read_file(path));
        ASSERT_TRUE(back.ok) << back.output;
        const colour& read = back.colours.standard.value;
        EXPECT_EQ(read.details, measured.details);
        EXPECT_EQ(read.curve.source_number, c.instrument);
        // <Unknown> is not kept as a source text; it reads back as empty.
        EXPECT_EQ(read.curve.source_text, std::string(c.written) == "<Unknown>" ? "" : c.written);
    }
}

TEST(QtxWrite, FailuresLeaveTheTargetAsItWas) {
    const fs::path dir = quaspect_test::home();
    const fs::path path = dir / "kept.qtx";
    write_file(path, "old content");
    standard_and_batches colours;
    // An XYZ colour is no reflectance curve, so the write is refused and the old content must
    // stay.
    colours.standard.value = colour__build(colour_CIE_XYZ, 1, 1, 20, 20, 20);
    quaspect_test::expect_error([&] { colour__write_qtx_colours(path.string(), colours); },
                                "colour__write_qtx_colours",
                                "only reflectance colours can be written");
    EXPECT_EQ(read_file(path), "old content");

    colours.standard.value = colour__build_curve(curve_source_measured, 16, 400, 20);
    // A folder at the target path makes creating the file fail.
    fs::create_directories(dir / "a_directory");
    quaspect_test::expect_error(
        [&] { colour__write_qtx_colours((dir / "a_directory").string(), colours); },
        "colour__write_qtx_colours", "unable to create file");
    EXPECT_TRUE(fs::is_directory(dir / "a_directory"));
    // The home holds only kept.qtx and the folder, so a third entry would be left over from the
    // failed write.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

} // namespace
