/*
 * Tests base colour records. It covers building a record from a reflectance curve, the working LCh
 * or XYZ data, device and caption RGB and display text derived from it, the refusal of records
 * whose reflectance is not a curve, and reading and writing records in the current, older and
 * version-one file forms. Records come from make(), a flat or spiked reflectance with a fixed name
 * and time, and every test runs on the gamut_started fixture. File tests write into the test home
 * and read the bytes back through an in-memory stream labelled "base colour file". Malformed input
 * is checked by the function and message of the error it raises.
 */
#include "tests/support/library_error.h"
#include "tests/toolbox/base_colour/colour_bytes.h"
#include "tests/toolbox/base_colour/gamut_fixture.h"
#include "toolbox/base_colour/base_colour.h"
#include "toolbox/base_colour/colour_set.h"
#include "toolbox/files/base_colour_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <span>

namespace {

// A designed reflectance from 400 to 700 nm in 10 nm steps: `percent` everywhere, or only in
// 510 .. 530 nm (a narrow green far outside the monitor's gamut) when `spike` is set.
colour reflectance(float percent, bool spike = false) {
    // Thirty-one points starting at 400 nm, 10 nm apart, so point i lies at 400 + 10 i nm and the
    // last at 700 nm.
    colour c = colour__build_curve(3, 31, 400, 10);
    for (std::size_t i = 0; i < c.curve.data.size(); ++i) {
        const int wavelength = 400 + 10 * static_cast<int>(i);
        // With spike set, only the three points at 510, 520 and 530 nm carry the value and the
        // rest are zero.
        c.curve.data[i] = !spike || (wavelength >= 510 && wavelength <= 530) ? percent : 0.0f;
    }
    return c;
}

base_colour make(float percent, bool spike = false) {
    base_colour base;
    base.reflectance = reflectance(percent, spike);
    base.reflectance.name = "sample";
    // A fixed time, which the file round trips check comes back unchanged.
    base.time = 1234;
    return base;
}

using BaseColour = gamut_started;

TEST_F(BaseColour, WorkingDataFollowTheReflectance) {
    struct row {
        const char* what;
        float percent;
        bool spike;
        bool in_gamut;
        std::uint16_t caption;
        float L;
    } rows[] = {
        {"light grey", 50, false, true, 0, 76.07f},
        {"dark grey", 5, false, true, 255, 26.71f},
        {"narrow green", 100, true, false, 255, -1}, // clipped to a dark green
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        base_colour base = make(r.percent, r.spike);
        base_colour__set_all_working_data(base, 1, 1, 0, 5);
        EXPECT_EQ(base.working.kind, colour_CIE_LCh);
        // The clipped green has no fixed lightness to compare against, which L -1 marks.
        if (r.L > 0) {
            EXPECT_NEAR(base.working.coordinates[0], r.L, 0.05f);
        }
        EXPECT_EQ(base.in_gamut, r.in_gamut);
        const int sum = base.device_RGB[0] + base.device_RGB[1] + base.device_RGB[2];
        // The caption is 255 exactly when the device channels sum below 384 and 0 otherwise. The
        // dark grey and the clipped green get 255, the light grey 0.
        EXPECT_EQ(sum < 384, r.caption == 255) << sum;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(base.caption_RGB[i], r.caption);
            EXPECT_FLOAT_EQ(base.normalised_caption_RGB[i], r.caption / 255.0f);
            EXPECT_FLOAT_EQ(base.normalised_RGB[i], base.device_RGB[i] / 255.0f);
        }
        // Out-of-gamut records carry a "GW " prefix before the Lightness, Chroma and Hue (Degrees)
        // fields.
        EXPECT_TRUE(std::regex_match(base.display_text,
                                     std::regex(std::string(r.in_gamut ? "" : "GW ") +
                                                R"(Lightness +[0-9.]+ +Chroma +[0-9.]+ +)"
                                                R"(Hue \(Degrees\) +-?[0-9.]+ *)")))
            << base.display_text;
    }

    // A flat grey is neutral: the three channels agree within a unit of rounding.
    base_colour grey = make(50);
    base_colour__set_all_working_data(grey, 1, 1, 0, 5);
    EXPECT_NEAR(grey.device_RGB[0], grey.device_RGB[1], 1);
    EXPECT_NEAR(grey.device_RGB[1], grey.device_RGB[2], 1);

    // With CIE XYZ as the working kind the display shows X, Y and Z.
    base_colour__set_working_colour_kind(colour_CIE_XYZ);
    base_colour__set_working_tri_stimulus_data(grey, 1, 1);
    EXPECT_EQ(grey.working.kind, colour_CIE_XYZ);
    // The Y of a flat 50 % reflectance comes out at 50.
    EXPECT_NEAR(grey.working.coordinates[1], 50.0f, 0.05f);
    EXPECT_EQ(grey.display_text.substr(0, 1), "X");
    // stop puts the working kind back to LCh, as the check shows, so other tests see the default.
    base_colour__stop();
    EXPECT_EQ(base_colour__get_working_colour_kind(), colour_CIE_LCh);
}

TEST_F(BaseColour, OnlyReflectancesHaveWorkingData) {
    base_colour base = make(50);
    // An XYZ colour in place of the reflectance curve makes both working-data calls raise.
    base.reflectance = colour__build(colour_CIE_XYZ, 1, 1, 20, 20, 20);
    quaspect_test::expect_error([&] { base_colour__set_all_working_data(base, 1, 1, 0, 5); },
                                "base_colour__set_all_working_data",
                                "invalid colour specification");
    quaspect_test::expect_error([&] { base_colour__set_working_tri_stimulus_data(base, 1, 1); },
                                "base_colour__set_working_tri_stimulus_data",
                                "invalid colour specification");

    // Disposing of such a record warns and frees it all the same.
    base.text_A = "text";
    // Disposal prints its error instead of raising it, then clears the reflectance and the texts
    // anyway.
    const std::string output = output_of([&] { base_colour__dispose_base_colour(base); });
    EXPECT_NE(output.find("[Base Colour Diposal]: 'ERROR [base_colour__dispose_base_colour] :: "
                          "trying to dispose of a non-base colour'"),
              std::string::npos)
        << output;
    EXPECT_EQ(base.reflectance.kind, colour_undefined);
    EXPECT_EQ(base.text_A, "");
}

TEST_F(BaseColour, BuiltFromAReflectanceKeepsItsNameAndTime) {
    colour c = reflectance(30);
    c.name = "thirty";
    const base_colour base = base_colour__build(c, 1, 1, 77);
    EXPECT_EQ(base.reflectance.kind, colour_reflectance);
    EXPECT_EQ(base.reflectance.name, "thirty");
    EXPECT_EQ(base.reflectance.curve, c.curve);
    EXPECT_EQ(base.time, 77u);

    colour_set set;
    // Texts D and E go on a copy. Adding it to a set carries the reflectance name and time across,
    // and D and E become the entry's notes 1 and 2.
    base_colour with_texts = base_colour__copy(base);
    with_texts.text_D = "D";
    with_texts.text_E = "E";
    const std::uint32_t id = colour_set__add_base_colour(set, with_texts);
    EXPECT_EQ(colour_set__name(set, id), "thirty");
    EXPECT_EQ(colour_set__time(set, id), 77u);
    EXPECT_EQ(colour_set__note_1(set, id), "D");
    EXPECT_EQ(colour_set__note_2(set, id), "E");
}

class BaseColourFile : public gamut_started {
protected:
    // Writes with `write` into a file and reads the bytes back.
    std::string written(bool (*write)(file_stream&, const base_colour&), const base_colour& base) {
        const std::string path = (quaspect_test::home() / "base.bin").string();
        file_stream out = file__create(path);
        EXPECT_TRUE(write(out, base));
        EXPECT_TRUE(file__close(out));
        return quaspect_test::read_file(path);
    }
    base_colour read(const std::string& content, bool working_data) {
        // The stream's label reappears in error output, which the version-one test checks.
        file_stream in = file__open_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
            "base colour file");
        // With working_data, base_colour__read also computes the working data with the same
        // arguments as above; otherwise only the stored record is read.
        return working_data ? base_colour__read(in, 1, 1, 0, 5) : base_colour__read_record(in);
    }
};

TEST_F(BaseColourFile, RoundTripsInBothForms) {
    base_colour base = make(40);
    base.reflectance.gloss = colour_gloss{60, 9.5f};
    base.second = colour__build(colour_CIE_Lab, 1, 1, 10, 20, 30);
    base.second.name = "second";
    base.second_time = 99;
    base.text_A = "A";
    base.text_C = "C";
    base.text_E = "E";

    // Both writers must produce the same first eight bytes, and both read back equal apart from
    // the gloss, which only the current form keeps.
    for (bool attributes : {true, false}) {
        SCOPED_TRACE(attributes ? "current form" : "older form");
        const std::string bytes =
            written(attributes ? base_colour__write : base_colour__write_without_attributes, base);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x03\xBF\x8A\x00\x00\x00\x02", 8));
        const base_colour back = read(bytes, true);
        EXPECT_TRUE(colour__equal_named(back.reflectance, base.reflectance, false));
        EXPECT_EQ(back.reflectance.gloss.has_value(), attributes);
        EXPECT_EQ(back.time, 1234u);
        EXPECT_TRUE(colour__equal_named(back.second, base.second, false));
        EXPECT_EQ(back.second_time, 99u);
        EXPECT_EQ(back.third.kind, colour_undefined);
        // Only A, C and E were set, so B and D must come back empty.
        EXPECT_EQ(back.text_A + back.text_C + back.text_D + back.text_E, "ACE");
        EXPECT_EQ(back.working.kind, colour_CIE_LCh) << "reading computes the working data";
        EXPECT_NE(back.display_text, "");
    }

    // A third colour is written, with the line that says it should not be there yet.
    base.third = colour__build(colour_CIE_XYZ, 1, 1, 1, 2, 3);
    std::string bytes;
    const std::string output =
        output_of([&] { bytes = written(base_colour__write_without_attributes, base); });
    // Writing a third colour prints this exact line and still writes the colour, which reads back
    // equal.
    EXPECT_EQ(output, "[base_colour__write_without_attributes] Should not happen YET!\n");
    EXPECT_TRUE(colour__equal(read(bytes, false).third, base.third));
}

TEST_F(BaseColourFile, ReadsVersionOneAndRejectsOtherFiles) {
    using quaspect_test::bytes;
    // Version 1: no texts D and E. The colours in the older record form, with names.
    bytes curve;
    // A hand-written older-form reflectance record whose 16 points are all 25, followed by two
    // texts, the second read back as its name.
    curve.u32(1).u32(0).u32(400).u32(20).u32(16).u32(3).u32(0).u32(0).u32(0);
    for (int i = 0; i < 16; ++i)
        curve.f32(25.0f);
    curve.text("designer").text("v1 colour");
    // After the curve: time 5, an older-form Lab second colour with an empty name, second time 6,
    // then the texts. Version 1 has no texts D and E.
    const std::string body = curve.str() + bytes().u32(5).str() +
                             bytes().Lab(1, 2, 3, "", true).u32(6).u8(0).text("a").text("").str();
    // The magic and version 1 precede the body; the rows below vary these eight bytes.
    const base_colour v1 = read(bytes().u32(245642).u32(1).str() + body, true);
    EXPECT_EQ(v1.reflectance.name, "v1 colour");
    EXPECT_EQ(v1.reflectance.curve.points(), 16);
    EXPECT_EQ(v1.time, 5u);
    EXPECT_EQ(v1.second.kind, colour_CIE_Lab);
    EXPECT_EQ(v1.second_time, 6u);
    EXPECT_EQ(v1.text_A, "a");
    EXPECT_NEAR(v1.working.coordinates[0], 57.08f, 0.05f); // Y = 25

    struct row {
        const char* what;
        std::string content;
        const char* function;
        const char* message;
    } rows[] = {
        {"version 3", bytes().u32(245642).u32(3).str() + body, "base_colour__read",
         "unsupported base colour version 3"},
        {"version 0", bytes().u32(245642).u32(0).str() + body, "base_colour__read",
         "unsupported base colour version 0"},
        {"another magic", bytes().u32(239845).u32(2).str() + body, "base_colour__read",
         "not a base colour"},
        {"cut short", bytes().u32(245642).u32(1).str() + body.substr(0, 40), "colour__read",
         "count exceeds the file size"},
    };
    // The "another magic" row uses 239845, the magic of colour-set files. The cut-short row stops
    // 40 bytes into the body, inside the curve, so the colour reader raises. Every failure must
    // print the stream's label.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string output =
            quaspect_test::expect_error([&] { read(r.content, false); }, r.function, r.message);
        EXPECT_NE(output.find("base colour file"), std::string::npos) << output;
    }
}

} // namespace
