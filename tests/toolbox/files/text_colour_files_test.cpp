/*
 * Round-trip tests for the colour file formats chosen by extension (.dat, .lsp, .exp with its .exq
 * companion, .col, .qtx, .crv), run in the colour_files fixture, whose path() and write() place
 * files in a test directory. Local helpers rebuild the exact text the writers should produce from
 * two_colours(), using the same printf formats, so byte comparisons need no stored sample files.
 * Other tests read back what was written, drive the readers with hand-made and damaged records,
 * and check that failing writes leave existing files and the text_file line terminator as they
 * were.
 */
#include "tests/toolbox/files/colour_files_fixture.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/files/crv_file.h"
#include "toolbox/files/dat_file.h"
#include "toolbox/files/exp_file.h"
#include "toolbox/files/lsp_file.h"
#include "toolbox/foundation/text_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

using quaspect_test::read_file;

// The values of two_colours(), as the formats print them.
std::vector<float> values_of(int colour) {
    // Colour 0 rises by 5.25 from 0 (i = 15 gives 78.75) and colour 1 falls by 5 from 80 (i = 15
    // gives 5), sixteen values each; these must match two_colours() or every exact-text
    // expectation below fails.
    std::vector<float> values;
    for (int i = 0; i < 16; ++i)
        values.push_back(colour == 0 ? 5.25f * static_cast<float>(i)
                                     : 80.0f - 5.0f * static_cast<float>(i));
    return values;
}

std::string printed(const char* format, double value) {
    // 64 bytes is ample for the short formats used here, and snprintf truncates rather than
    // writing past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string dat_record(const std::string& name, int colour) {
    // A .dat record is nineteen CRLF lines: the name, the literal MII2 line, a 0.00 line, then the
    // sixteen values, so two records make the 38 lines read further down.
    std::string text = name + "\r\nMII2\r\n  0.00\r\n";
    for (float v : values_of(colour))
        text.append(" ").append(printed("%6.2f", v)).append("\r\n");
    return text;
}

std::string lsp_values(int colour, int from, int to) {
    // Writes values from..to-1 as factors (percent divided by 100) with five decimals, separated
    // by single spaces with none before the first; 78.75 prints as 0.78750.
    std::string text;
    for (int i = from; i < to; ++i)
        text.append(i > from ? " " : "").append(printed("%7.5f", values_of(colour)[i] / 100.0));
    return text;
}

std::string lsp_record(const std::string& number, const std::string& name, int colour) {
    // The .lsp writer puts the sixteen factors on two lines of eight inside braces; the record
    // number is the five-digit ordinal passed in, here 00001 and 00002.
    return "(defprop C" + number + "\r\n (\"" + name + "\"\r\n  {" + lsp_values(colour, 0, 8) +
           "\r\n   " + lsp_values(colour, 8, 16) + "}\r\n  NIL)\r\n Color_Sample) \r\n\r\n";
}

std::string spectrum(int colour) {
    // The opening parenthesis makes size() exceed 1 once the first value is in, so commas go only
    // between values; 5.25 percent prints as 0.052500.
    std::string text = "(";
    for (float v : values_of(colour))
        text.append(text.size() > 1 ? "," : "").append(printed("%.6f", v / 100.0));
    return text + ")";
}

TEST_F(colour_files, WrittenFilesAreByteExact) {
    // two_colours() gives an unnamed first colour and one named Navy; each format writes its own
    // placeholder name for the unnamed one, as the expected texts show.
    colour_set set = two_colours();

    ASSERT_TRUE(colour_file__write(path("set.dat"), set));
    EXPECT_EQ(read_file(path("set.dat")), dat_record("F20001", 0) + dat_record("Navy", 1));

    ASSERT_TRUE(colour_file__write(path("set.lsp"), set));
    EXPECT_EQ(read_file(path("set.lsp")),
              lsp_record("00001", "F200001 SP", 0) + lsp_record("00002", "Navy", 1));

    ASSERT_TRUE(colour_file__write(path("set.exp"), set));
    // Writing set.exp also writes the companion set.exq field list, whose field order fixes the
    // order of the semicolon-separated columns in each NEXTSET line.
    EXPECT_EQ(read_file(path("set.exq")),
              "[Fields]\r\nColorSample= Label, ModiTime, RefTrans, Gloss85, Gloss60, Gloss20, "
              "SurfReflec, SaundIntern, SaundExtern, SpefoParms, SpecDescr, Spectrum\r\n");
    // Unlike .dat and .lsp, the .exp body uses bare LF line ends, and the times 1700000000 and
    // 3000000000 of two_colours() appear in the ModiTime column.
    EXPECT_EQ(read_file(path("set.exp")),
              "TOTALSETS 2\n\nSET ColorSample\n"
              "NEXTSET \"F200001\"; 1700000000; 0x00; 0x00; 0x00; 0x80; 0x00; 0x00; 0x00; "
              "0x00000000000000010000000000000000; 0x001001900014; " +
                  spectrum(0) +
                  "; \n"
                  "NEXTSET \"Navy\"; 3000000000; 0x00; 0x00; 0x2D; 0x00; 0x00; 0x00; 0x00; "
                  "0x00000000000000F20000000700000000; 0x001001900014; " +
                  spectrum(1) + "; \n\nEXPORTOK\n");
}

// Every format the library writes reads back with the names and values it wrote, to the
// precision it writes them.
TEST_F(colour_files, EveryFormatReadsBackWhatItWrote) {
    // Each tolerance is half a unit of the format's last printed digit, in percent: .dat prints
    // two decimals of percent (0.005), .lsp five decimals of factors (0.001 percent, halved to
    // 0.0005), .exp six decimals of factors (0.00005); .col and .qtx need only float precision.
    const struct {
        const char* name;
        float tolerance;     // percent
        const char* unnamed; // the name an unnamed colour comes back with
        bool keeps_time;
    } formats[] = {
        {"set.col", 1e-6f, nullptr, true},      {"set.qtx", 1e-6f, "standard", true},
        {"set.dat", 0.005f, "F20001", false},   {"set.lsp", 0.0005f, "F200001 SP", false},
        {"set.exp", 0.00005f, "F200001", true},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        colour_set written = two_colours();
        ASSERT_TRUE(colour_file__write(path(format.name), written));
        const std::optional<colour_set> read = colour_file__read(path(format.name));
        ASSERT_TRUE(read);
        ASSERT_EQ(colour_set__count(*read), 2);
        // entries is walked in step with i, so the read-back order must be the written order.
        auto entry = read->entries.begin();
        for (int i = 0; i < 2; ++i, ++entry) {
            const colour& c = entry->value;
            ASSERT_EQ(c.kind, colour_reflectance);
            const std::vector<float> values = values_of(i);
            ASSERT_EQ(c.curve.points(), 16);
            EXPECT_EQ(c.curve.first_wavelength, 400);
            EXPECT_EQ(c.curve.wavelength_step_size, 20);
            for (std::size_t k = 0; k < values.size(); ++k)
                EXPECT_NEAR(c.curve.data[k], values[k], format.tolerance) << "value " << k;
            // Navy keeps its name in every format; the first colour comes back with the
            // placeholder its format wrote, or with no name from .col.
            if (i == 1)
                EXPECT_EQ(c.name, "Navy");
            else if (format.unnamed)
                EXPECT_EQ(c.name, format.unnamed);
            else
                EXPECT_FALSE(c.name);
            // Only .col, .qtx and .exp store the entry time, so .dat and .lsp entries are not
            // checked for it.
            if (format.keeps_time) {
                EXPECT_EQ(entry->time, i == 0 ? 1700000000u : 3000000000u);
            }
        }
    }
}

TEST_F(colour_files, ExportKeepsSourceAndGloss) {
    colour_set set = two_colours();
    colour& first = set.entries.front().value;
    first.curve.source_number = 1; // the first instrument model of the table
    first.details.kind = details_measurement;
    first.details.aperture_name = "LAV";
    first.details.UV = 400;
    first.details.geometry = "d/8\xC2\xB0";
    first.details.specular = "SCI";
    first.details.further[9] = "30";
    // The reader rebuilds source_text from the written details, adding the further[9] value as a
    // size in mm after the aperture and turning UV 400 into "UV excluded", as the expected string
    // shows.
    ASSERT_TRUE(colour_file__write(path("kept.exp"), set));
    const std::optional<colour_set> read = colour_file__read(path("kept.exp"));
    ASSERT_TRUE(read);
    const colour& measured = read->entries.front().value;
    EXPECT_EQ(measured.curve.source_kind, curve_source_measured);
    EXPECT_EQ(measured.curve.source_number, 1u);
    EXPECT_EQ(measured.curve.source_text, "SF600, LAV 30 mm, d/8\xC2\xB0, SCI, UV excluded");
    EXPECT_EQ(measured.details.aperture_name, "LAV");
    EXPECT_EQ(measured.details.UV, 400);
    EXPECT_EQ(measured.details.geometry, "d/8\xC2\xB0");
    EXPECT_EQ(measured.details.specular, "SCI");
    // The first colour's Gloss20 column is written as 0x80 and reads back as no gloss, while
    // Navy's Gloss60 column 0x2D reads back as geometry 60 with value 45.
    EXPECT_FALSE(measured.gloss);
    const colour& navy = read->entries.back().value;
    EXPECT_EQ(navy.curve.source_kind, curve_source_synthetic);
    EXPECT_EQ(navy.curve.source_number, 7u);
    ASSERT_TRUE(navy.gloss);
    EXPECT_EQ(navy.gloss->geometry, 60);
    EXPECT_EQ(navy.gloss->value, 45.0f); // whole readings
}

// The gloss readings of an export line choose the geometry; every branch of the choice.
TEST_F(colour_files, ExportGlossReadingsChooseTheGeometry) {
    const struct {
        const char *g85, *g60, *g20;
        int geometry; // 0: no gloss
        float value;
    } cases[] = {
        {"0x10", "0x20", "0x80", 0, 0},   {"0x00", "0x00", "0x00", 0, 0},
        {"0x30", "0x00", "0x00", 85, 48}, {"0x05", "0x05", "0x07", 85, 5},
        {"0x00", "0x05", "0x07", 60, 5},  {"0x00", "0x00", "0x07", 20, 7},
        {"0x33", "0x0A", "0x50", 60, 10}, {"0x33", "0x46", "0x50", 60, 70},
        {"0x00", "0x47", "0x58", 20, 88}, {"0x00", "0x50", "0x00", 60, 80},
    };
    // The .exq names only four columns, so each NEXTSET line below carries three gloss fields and
    // a sixteen-value spectrum.
    write("g.exq", "[Fields]\nColorSample= Gloss85, Gloss60, Gloss20, Spectrum\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.g85) + " " + c.g60 + " " + c.g20);
        // Only g.exp is rewritten for each case while g.exq stays; every spectrum value is the
        // factor 0.5.
        write("g.exp", "TOTALSETS 1\nSET ColorSample\nNEXTSET " + std::string(c.g85) + "; " +
                           c.g60 + "; " + c.g20 +
                           "; (0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,"
                           "0.5,0.5,0.5,0.5,0.5,0.5);\nEXPORTOK\n");
        const std::optional<colour_set> read = colour_file__read(path("g.exp"));
        ASSERT_TRUE(read);
        const colour& colour = read->entries.front().value;
        // Without SpecDescr the grid is the library's curve grid for 16 points.
        EXPECT_EQ(colour.curve.first_wavelength, 400);
        // Without SpecDescr or SpefoParms the reader marks the curve designed, with "<Unknown>" as
        // its source text.
        EXPECT_EQ(colour.curve.source_kind, curve_source_designed);
        EXPECT_EQ(colour.curve.source_text, "<Unknown>");
        if (c.geometry == 0) {
            EXPECT_FALSE(colour.gloss);
        } else {
            ASSERT_TRUE(colour.gloss);
            EXPECT_EQ(colour.gloss->geometry, c.geometry);
            EXPECT_EQ(colour.gloss->value, c.value);
        }
    }
}

TEST_F(colour_files, DatRecordsAndTheirDamage) {
    // The second record has an empty first line, which the reader takes as no name.
    const std::string good = dat_record("First", 0) + dat_record("", 1);
    // 38 lines read as two colours of 16 points; an empty name leaves the colour unnamed.
    std::optional<colour_set> read = colour_file__read(write("two.dat", good));
    ASSERT_TRUE(read);
    ASSERT_EQ(colour_set__count(*read), 2);
    EXPECT_EQ(read->entries.front().value.name, "First");
    EXPECT_EQ(read->entries.front().value.curve.source_text, "'dat' File");
    EXPECT_EQ(read->entries.front().value.curve.source_kind, curve_source_measured);
    EXPECT_FALSE(read->entries.back().value.name);
    // First only.
    read = colour_file__read(path("two.dat"), true);
    ASSERT_TRUE(read);
    EXPECT_EQ(colour_set__count(*read), 1);

    // Blank lines after the last record count as lines but hold no colour: no warning.
    std::string output = library_output([&] {
        // Nineteen newlines add one record's worth of blank lines after the only record.
        read =
            colour_file__read(write("blank.dat", dat_record("First", 0) + std::string(19, '\n')));
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(colour_set__count(*read), 1);
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;

    // A value of the second record that is not a number: the first colour stays, with a warning
    // naming the file and the record.
    std::string damaged = good;
    // rfind picks the last "  75.00", which is Navy's second value (80 minus 5), since colour 0
    // never equals 75; the replacement keeps the seven-character width.
    damaged.replace(damaged.rfind("  75.00"), 7, "  seven");
    output = library_output([&] { read = colour_file__read(write("damaged.dat", damaged)); });
    ASSERT_TRUE(read);
    EXPECT_EQ(colour_set__count(*read), 1);
    EXPECT_NE(output.find("a value that is not a number"), std::string::npos) << output;
    EXPECT_NE(output.find("damaged.dat colour 2"), std::string::npos) << output;
}

TEST_F(colour_files, LspRecords) {
    // Factors become percent; the number of values is the number of points.
    std::optional<colour_set> read = colour_file__read(
        write("a.lsp", "(defprop C00001\n (\"Half\"\n  {0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n"
                       "   0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5}\n  NIL)\n Color_Sample) \n\n"));
    ASSERT_TRUE(read);
    const colour& c = read->entries.front().value;
    EXPECT_EQ(c.name, "Half");
    EXPECT_EQ(c.curve.source_text, "'lsp' File");
    ASSERT_EQ(c.curve.points(), 16);
    EXPECT_FLOAT_EQ(c.curve.data[15], 50.0f);
}

TEST_F(colour_files, CurveFileLayouts) {
    // Values 20 to 50, one per line, so data[30] is 50 in every case.
    const std::string values31 = [] {
        std::string text;
        for (int i = 0; i < 31; ++i)
            text += std::to_string(20 + i) + "\n";
        return text;
    }();
    std::string pairs31;
    // pairs31 puts wavelengths 400 to 700 in steps of 10 beside the same values, the form layout C
    // reads.
    for (int i = 0; i < 31; ++i)
        pairs31 += std::to_string(400 + 10 * i) + " " + std::to_string(20 + i) + "\n";
    const struct {
        const char* what;
        std::string text;
        crv_layout layout;
        std::optional<std::string> name;
        std::int32_t source;
        std::string detail;
        std::int32_t first;
        std::uint32_t time; // 0: now
    } cases[] = {
        {"A", "Navy\n31\nSYNTHETIC\n" + values31, crv_layout_A, "Navy", curve_source_synthetic, "",
         400, 0},
        {"B with its source word", "Navy\nfree\nREAL\nSF600 d/8\n31\n" + values31, crv_layout_B,
         "Navy", curve_source_measured, "SF600 d/8", 400, 0},
        {"B with a stored source and comments",
         "Navy\nCreated today\nDESIGNED\nby hand\n31 // points\n" + values31 +
             "/* stored */ 9027 3 DESIGNED 1700000000\n",
         crv_layout_B, "Navy", curve_source_designed, "by hand", 400, 1700000000},
        {"C", "Navy\nfree\nmeasured\n(null)\n31\n" + pairs31, crv_layout_C, "Navy",
         curve_source_measured, "", 400, 0},
        {"D", "31 380 10 0\n" + values31, crv_layout_D, std::nullopt, curve_source_designed, "",
         380, 0},
        // What follows the values is no part of the curve.
        {"A with lines after the values", "Navy\n31\nSYNTHETIC\n" + values31 + "end\n7\n",
         crv_layout_A, "Navy", curve_source_synthetic, "", 400, 0},
        {"B with another integer after the values",
         "Navy\nfree\nREAL\nSF600 d/8\n31\n" + values31 + "12 9027 3 x 1\n", crv_layout_B, "Navy",
         curve_source_measured, "SF600 d/8", 400, 0},
        {"B with more after its stored source",
         "Navy\nfree\nREAL\nlab\n31\n" + values31 + "9027 3 DESIGNED 3000000000 end\n",
         crv_layout_B, "Navy", curve_source_designed, "lab", 400, 3000000000u},
        {"C with a word after the values", "Navy\nfree\nmeasured\n(null)\n31\n" + pairs31 + "end\n",
         crv_layout_C, "Navy", curve_source_measured, "", 400, 0},
        {"D with tokens after the values", "31 380 10 0\n" + values31 + "51 x\n", crv_layout_D,
         std::nullopt, curve_source_designed, "", 380, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same curve.crv, so layout detection and reading see only that
        // case's text.
        const std::string file = write("curve.crv", c.text);
        EXPECT_EQ(crv_file__layout(file), c.layout);
        const std::optional<colour_set> read = colour_file__read(file);
        ASSERT_TRUE(read);
        ASSERT_EQ(colour_set__count(*read), 1);
        const colour& colour = read->entries.front().value;
        EXPECT_EQ(colour.name, c.name);
        EXPECT_EQ(colour.curve.source_kind, c.source);
        EXPECT_EQ(colour.curve.source_text, c.detail);
        EXPECT_EQ(colour.curve.first_wavelength, c.first);
        ASSERT_EQ(colour.curve.points(), 31);
        EXPECT_EQ(colour.curve.data[30], 50.0f);
        // A time of 0 marks a case with no stored time, so its entry time is not compared.
        if (c.time != 0) {
            EXPECT_EQ(read->entries.front().time, c.time);
        }
    }
}

// A failed write leaves the old files byte-identical, and the line terminator as it was, also
// when the write raises inside.
TEST_F(colour_files, FailedWritesChangeNothing) {
    for (const char* name : {"old.dat", "old.lsp", "old.exp", "old.qtx"}) {
        SCOPED_TRACE(name);
        // The target and the .exq companion are seeded with known text that a failed write must
        // leave unchanged.
        write(name, "old content");
        write("old.exq", "old fields");
        colour_set set = two_colours();
        // A colour_CIE_XYZ colour in the set makes each of these writes fail.
        set.entries.back().value = colour__build(colour_CIE_XYZ, 1, 1, 20, 20, 20);
        // The terminator is set to LF before the write and checked after it, so a writer that
        // switches terminators must restore them even when it fails; CRLF is set again for later
        // steps.
        text_file__set_line_terminator(false);
        library_output([&] { EXPECT_FALSE(colour_file__write(path(name), set)); });
        EXPECT_FALSE(text_file__line_terminator_is_crlf());
        text_file__set_line_terminator(true);
        EXPECT_EQ(read_file(path(name)), "old content");
        EXPECT_EQ(read_file(path("old.exq")), "old fields");
    }
    // A value that is not a number would not read back.
    for (const char* name : {"old.dat", "old.exp"}) {
        SCOPED_TRACE(name);
        colour_set set = two_colours();
        // A NaN in Navy's fourth value must fail the write before old content is replaced.
        set.entries.back().value.curve.data[3] = std::nanf("");
        library_output([&] { EXPECT_FALSE(colour_file__write(path(name), set)); });
        EXPECT_EQ(read_file(path(name)), "old content");
    }
    // Without curve specifications the 16-point fit raises inside the writer.
    curve__stop();
    text_file__set_line_terminator(false);
    colour_set set = two_colours();
    // A 31-point curve from 400 in steps of 10 needs the 16-point fit that curve__stop has made
    // impossible.
    set.entries.front().value.curve = colour__build_curve(curve_source_measured, 31, 400, 10).curve;
    library_output([&] { EXPECT_FALSE(colour_file__write(path("old.dat"), set)); });
    EXPECT_FALSE(text_file__line_terminator_is_crlf());
    text_file__set_line_terminator(true);
    EXPECT_EQ(read_file(path("old.dat")), "old content");
    // The "exq" cannot be replaced (a directory holds its name): the "exp" stays too.
    std::filesystem::remove(path("old.exq"));
    std::filesystem::create_directory(path("old.exq"));
    set = two_colours();
    library_output([&] { EXPECT_FALSE(colour_file__write(path("old.exp"), set)); });
    EXPECT_EQ(read_file(path("old.exp")), "old content");
}

// Names that would break a format are written so that the file reads back whole.
TEST_F(colour_files, NamesThatWouldBreakAFormat) {
    colour_set set = two_colours();
    // The name holds CRLF, a semicolon and double quotes, which would split line-based records,
    // the .exp column separator and quoted names.
    set.entries.front().value.name = "two\r\nlines; \"quoted\"";
    // In each format CR and LF become two spaces; .lsp and .exp turn double quotes into single
    // ones, and .exp also turns the semicolon into a comma.
    for (const auto& [name, expected] :
         {std::pair{"n.dat", "two  lines; \"quoted\""}, std::pair{"n.lsp", "two  lines; 'quoted'"},
          std::pair{"n.exp", "two  lines, 'quoted'"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(colour_file__write(path(name), set));
        const std::optional<colour_set> read = colour_file__read(path(name));
        ASSERT_TRUE(read);
        ASSERT_EQ(colour_set__count(*read), 2);
        EXPECT_EQ(read->entries.front().value.name, expected);
        EXPECT_EQ(read->entries.back().value.name, "Navy");
    }
}

} // namespace
