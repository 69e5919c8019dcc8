/*
 * Tests the colour-file front end: recognising a format from a file's content and name, describing
 * a file in one line, reading it into a colour set, refusing hostile input with a message, writing
 * by extension and version, and listing a folder. The helpers build file text in memory; the
 * fixture's write puts it into the test home, and path names it there. library_output captures
 * what the library prints while a read runs. Recognition and reading are checked on the same
 * files, so a file that is recognised can still fail to read.
 */
#include "tests/toolbox/files/colour_files_fixture.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/files/crv_file.h"
#include "toolbox/foundation/file.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using quaspect_test::read_file;

// Gives count lines, each ended by a carriage return and a line feed.
std::string lines(int count, const std::string& text = "1.0") {
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text + "\r\n";
    return result;
}

// One colour in the dat layout: its name, a type line, a value line and 16 values, 19 lines in
// all.
std::string dat_colour(const std::string& name) {
    return name + "\r\nMII2\r\n  0.00\r\n" + lines(16, " 50.00");
}

// One number per line, counting up from 20, so values(31) runs from 20 to 50.
std::string values(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(20 + i) + "\n";
    return text;
}

// Written beside an exp file with the same stem; pair.exp and many.exp have one and are
// recognised, alone.exp has none and is not.
const char* const exq_text = "[Fields]\r\nColorSample= Label, Spectrum\r\n";

TEST_F(colour_files, RecognitionOfEveryFormat) {
    colour_set set = two_colours();
    // The long description must not make the col file look like a dat file.
    set.description = lines(40, "line"); // a colour set with the line count of two 'dat' colours
    ASSERT_TRUE(colour_set__write(set, path("set.col")));
    // The copy has the same bytes but is expected to give no format, so the .installed ending
    // alone excludes it.
    fs::copy_file(path("set.col"), path("set.col.installed"));
    write("alone.exp", "TOTALSETS 1\nSET ColorSample\nNEXTSET \"a\"; (0.5);\nEXPORTOK\n");
    write("pair.exp", "TOTALSETS 1\nSET ColorSample\nNEXTSET \"a\"; (0.5);\nEXPORTOK\n");
    write("pair.exq", exq_text);
    write("many.exp", "TOTALSETS 1000000\nSET ColorSample\nNEXTSET \"a\"; (0.5);\nEXPORTOK\n");
    write("many.exq", exq_text);

    // An empty text means the file was made above or, for missing.dat, never exists.
    const struct {
        std::string name;
        std::string text; // empty: made above
        colour_file_format format;
    } cases[] = {
        {"two.dat", dat_colour("a") + dat_colour("b"), colour_file_format::dat},
        {"one.dat",
         (dat_colour("a") + dat_colour("b")).substr(0, 0) + dat_colour("a") + lines(18, "x"),
         colour_file_format::dat},
        {"short.dat", lines(18), colour_file_format::none},
        {"alone.exp", "", colour_file_format::none},
        {"pair.exp", "", colour_file_format::exp},
        {"many.exp", "", colour_file_format::exp}, // more sets announced than the file holds
        {"d.crv", "31 400 10 0\n" + values(31), colour_file_format::crv},
        {"d30.crv", "31 400 10 0\n" + values(30), colour_file_format::crv},
        {"a.crv", "Navy\n31\nmeasured\n" + values(31), colour_file_format::crv},
        {"created.crv", "Navy\nCreated 31\nmeasured\n" + values(31), colour_file_format::crv},
        {"set.col", "", colour_file_format::col},
        {"set.col.installed", "", colour_file_format::none},
        {"set.qtx", "[STANDARD_DATA 1]\nSTD_REFLPOINTS=16,\n", colour_file_format::qtx},
        {"qtx.txt", "[STANDARD_DATA 1]\nSTD_REFLPOINTS=16,\n", colour_file_format::none},
        {"missing.dat", "", colour_file_format::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only non-empty texts are written, so the files made above stay as they are and
        // missing.dat stays absent.
        if (!c.text.empty())
            write(c.name, c.text);
        EXPECT_EQ(colour_file__format(path(c.name)), c.format);
        // colour_file__is_colour_file must agree with colour_file__format: true exactly when the
        // format is not none.
        EXPECT_EQ(colour_file__is_colour_file(path(c.name)), c.format != colour_file_format::none);
    }
    // EXPORTOK ends the sets early.
    EXPECT_EQ(colour_set__count(*colour_file__read(path("many.exp"))), 1);
    // 38 lines give two colours, 37 lines one.
    EXPECT_EQ(colour_set__count(*colour_file__read(path("two.dat"))), 2);
    // one.dat holds one dat colour of 19 lines plus 18 other lines, 37 in all, which reads as one
    // colour; two.dat holds 2 × 19 = 38 lines and reads as two.
    EXPECT_EQ(colour_file__describe(path("one.dat")), "'dat' Colour File (1 Colours)");
    // A second line "Created" is no point count: not layout A, but line 3 names a source and
    // line 5 starts a count and two values below 200, which is layout B.
    EXPECT_EQ(crv_file__layout(path("created.crv")), crv_layout_B);
    // The colour set is read as one whatever else it could be.
    const std::optional<colour_set> read = colour_file__read(path("set.col"));
    ASSERT_TRUE(read);
    // Reading the col file keeps the 40-line description unchanged.
    EXPECT_EQ(read->description, set.description);
}

TEST_F(colour_files, DescriptionsOfEveryFormat) {
    colour_set set = two_colours();
    ASSERT_TRUE(colour_file__write(path("set.col"), set));
    ASSERT_TRUE(colour_file__write(path("set.dat"), set));
    ASSERT_TRUE(colour_file__write(path("set.lsp"), set));
    ASSERT_TRUE(colour_file__write(path("set.exp"), set));
    // The qtx description quotes the standard's name, so the first colour is named only after the
    // other four files are written.
    set.entries.front().value.name = "Standard blue";
    ASSERT_TRUE(colour_file__write(path("set.qtx"), set));
    // The description cuts the curve name to 18 characters, pads it inside brackets and shows the
    // source word in lower case.
    write("a.crv", "A very long curve name\n31\nSYNTHETIC\n" + values(31));
    // The second line here is no point count; the source word REAL is described as measured.
    write("b.crv", "Navy\nfree\nREAL\nSF600\n31\n" + values(31));
    // A numeric header line carries no name, so the curve is described as No Identifier and as
    // designed.
    write("d.crv", "16 400 20 0\n" + values(16));
    const struct {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"set.qtx", "Corvantix qtx File [STD: 'Standard blue']"},
        {"set.dat", "'dat' Colour File (2 Colours)"},
        {"set.lsp", "'lsp' Colour File (2 Colours)"},
        {"set.exp", "'Corvantix' Vimora Colour File (2 Colours)"},
        {"a.crv", "[A very long curve ] 31 Point synthetic curve "},
        {"b.crv", "[Navy              ] 31 Point measured curve "},
        {"d.crv", "[No Identifier     ] 16 Point designed curve "},
        {"set.col", std::nullopt},
        {"none.crv", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A col file and a missing file both give no description.
        EXPECT_EQ(colour_file__describe(path(c.name)), c.text);
    }
}

// Files that announce more than they hold, or hold what is no number, end at once with no colour
// and a message that says why.
TEST_F(colour_files, HostileFilesGiveNoColour) {
    // One mebibyte of letters with no break; read where a number is expected, it must give the
    // not-a-number message rather than a colour.
    const std::string endless(1 << 20, 'x');
    write("huge.exq", exq_text);
    write("mismatch.exq", "[Fields]\nColorSample= SpecDescr, Spectrum\n");
    write("noend.exq", exq_text);
    const struct {
        const char* name;
        std::string text;
        const char* message; // in the library's output of the reading
    } cases[] = {
        {"points.crv", "2147483647 400 10 0\n1 2 3\n", "No Valid Curve File Found"},
        {"step.crv", "31 400 0 0\n" + values(31), "No Valid Curve File Found"},
        {"missing.crv", "31 400 10 0\n" + values(30), "value 31 is missing"},
        {"A.crv", "Navy\n2147483647\nmeasured\n1\n2\n", "2147483647 points"},
        {"B.crv", "Navy\nfree\nREAL\nSF600\n-5\n1\n2\n", "No Valid Curve File Found"},
        {"endless.dat", "name\r\nMII2\r\n  0.00\r\n" + endless + lines(16),
         "a value that is not a number"},
        {"endless.lsp", "(defprop C00001\n (\"x\"\n  {" + endless + "\n\n\n\n\n",
         "a value that is not a number"},
        {"huge.exp", "TOTALSETS 2147483647\nSET ColorSample\nEXPORTOK\n", "no colour read"},
        {"mismatch.exp",
         "TOTALSETS 1\nSET ColorSample\nNEXTSET 0x001F01900014; (0.5,0.5);\nEXPORTOK\n",
         "SpecDescr announces 31 points"},
        {"noend.exp", "TOTALSETS 1\nSET ColorSample\nNEXTSET \"a\"; (0.5);\n", "EXPORTOK missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<colour_set> read;
        const std::string output =
            library_output([&] { read = colour_file__read(write(c.name, c.text)); });
        // Every hostile file must give no colour set at all, never a partial one.
        EXPECT_FALSE(read);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

TEST_F(colour_files, SixtyFourPointCurvesWithEmptyEndsBecomeSixteenPoints) {
    std::string text = "64 400 5 0\n" + values(16);
    for (int i = 16; i < 64; ++i)
        text += "0\n";
    std::optional<colour_set> read = colour_file__read(write("short.crv", text));
    ASSERT_TRUE(read);
    const spectral_curve& curve = read->entries.front().value.curve;
    // The header announces 64 points every 5 nm from 400, but only the first 16 values are
    // nonzero; the read keeps 16 points from 400 to 700, so the step becomes 20 nm (400 + 15 × 20
    // = 700), and data[15] is the last value given, 20 + 15 = 35.
    ASSERT_EQ(curve.points(), 16);
    EXPECT_EQ(curve.first_wavelength, 400);
    EXPECT_EQ(curve.last_wavelength(), 700);
    EXPECT_EQ(curve.data[15], 35.0f);
    // A curve read from a numeric header is marked as designed.
    EXPECT_EQ(curve.source_kind, curve_source_designed);

    // A source of no known kind becomes synthetic; the bandpass flag stays; one value above zero
    // beyond the 16th keeps the curve as it is.
    colour_set set = colour_set__create();
    // 64 points from 380 at 5 nm, then given an undefined source, no bandpass correction and 12 at
    // index 15.
    colour c = colour__build_curve(curve_source_measured, 64, 380, 5);
    c.curve.source_kind = curve_source_undefined;
    c.curve.bandpass_corrected = false;
    c.curve.data[15] = 12.0f;
    colour_set__add(set, c, 1);
    // The same colour is added twice; only the second copy has a value above zero at index 63.
    c.curve.data[63] = 0.5f;
    colour_set__add(set, c, 2);
    ASSERT_TRUE(colour_file__write(path("curves.col"), set));
    read = colour_file__read(path("curves.col"));
    ASSERT_TRUE(read);
    const spectral_curve& repaired = read->entries.front().value.curve;
    // The first copy, written and read back through a col file, is cut to 16 points with its
    // index-15 value kept, and its undefined source becomes synthetic.
    ASSERT_EQ(repaired.points(), 16);
    EXPECT_EQ(repaired.source_kind, curve_source_synthetic);
    EXPECT_FALSE(repaired.bandpass_corrected);
    EXPECT_EQ(repaired.data[15], 12.0f);
    // The second copy keeps all 64 points because of its nonzero last value.
    EXPECT_EQ(read->entries.back().value.curve.points(), 64);
}

TEST_F(colour_files, WriteByExtensionAndVersion) {
    // Versions 0 and 3 write file version 4 and version 2 writes 3; versions 1 and 4 are refused
    // and leave no file; a txt extension is refused, and the upper-case DAT extension is written
    // although version 7 is given. file_version 0 means no check.
    const struct {
        const char* name;
        std::int32_t version;
        bool written;
        std::uint32_t file_version; // of colour-set files
    } cases[] = {
        {"v0.col", 0, true, 4},  {"v3.col", 3, true, 4},  {"v2.col", 2, true, 3},
        {"v1.col", 1, false, 0}, {"v4.col", 4, false, 0}, {"set.txt", 0, false, 0},
        {"SET.DAT", 7, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        colour_set set = two_colours();
        EXPECT_EQ(colour_file__write(path(c.name), set, c.version), c.written);
        EXPECT_EQ(fs::exists(path(c.name)), c.written);
        if (c.file_version != 0) {
            file_stream stream = file__open(path(c.name));
            // The file version is the 32-bit value at byte offset 4 of a colour-set file.
            EXPECT_EQ(file__read_u32_at(stream, 4), c.file_version);
        }
    }
    colour_set empty = colour_set__create();
    // An empty set and an empty path are both refused.
    EXPECT_FALSE(colour_file__write(path("empty.dat"), empty));
    colour_set set = two_colours();
    EXPECT_FALSE(colour_file__write("", set));
}

TEST_F(colour_files, FirstOnlyAndQtxSets) {
    colour_set set = two_colours();
    ASSERT_TRUE(colour_file__write(path("set.qtx"), set));
    std::optional<colour_set> read = colour_file__read(path("set.qtx"));
    ASSERT_TRUE(read);
    ASSERT_EQ(colour_set__count(*read), 2);
    EXPECT_EQ(read->entries.back().value.name, "Navy");
    // The stamp 3000000000, beyond the signed 32-bit range, survives the qtx round trip.
    EXPECT_EQ(read->entries.back().time, 3000000000u);
    // With true only the first colour, the standard, is read.
    read = colour_file__read(path("set.qtx"), true);
    ASSERT_TRUE(read);
    EXPECT_EQ(colour_set__count(*read), 1);
}

TEST_F(colour_files, ListsColourFilesSortedByName) {
    const fs::path folder = quaspect_test::home() / "colours";
    quaspect_test::write_file(folder / "b.dat", dat_colour("b"));
    // C.crv is expected before a.crv: the order compares bytes, so upper case comes first.
    quaspect_test::write_file(folder / "C.crv", "16 400 20 0\n" + values(16));
    quaspect_test::write_file(folder / "a.crv", "16 400 20 0\n" + values(16));
    quaspect_test::write_file(folder / "notes.txt", "nothing");
    quaspect_test::write_file(folder / "b.dat.installed", dat_colour("b"));
    // A folder named like a curve file, a txt file and an .installed copy must all be left out of
    // the list.
    fs::create_directories(folder / "d.crv");
    EXPECT_EQ(colour_file__list(folder.string()),
              (std::vector<std::string>{(folder / "C.crv").string(), (folder / "a.crv").string(),
                                        (folder / "b.dat").string()}));
    // A missing folder and an empty path both give an empty list.
    EXPECT_TRUE(colour_file__list((folder / "missing").string()).empty());
    EXPECT_TRUE(colour_file__list("").empty());
}

} // namespace
