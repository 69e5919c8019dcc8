/*
 * Tests the gamut store's file, read and report paths. A store is filled through
 * gamut_mode__apply, written, checked for file size and header words, and read back with a second
 * counting test, which shows that built slices are reused without new probing. A small written
 * file is then damaged one field at a time: each damage must give its own reason in the warning
 * and a fresh 720-by-400 store. Finally the text report of one built slice is checked line by line
 * and against its file form.
 */
#include "toolbox/base_colour/gamut_store.h"

#include "tests/toolbox/base_colour/gamut_fixture.h"
#include "toolbox/base_colour/gamut_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using GamutStore = gamut_started;

// Reads four bytes at offset as one big-endian word by shifting each earlier byte up eight bits;
// the caller keeps offset + 4 within bytes.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return v;
}

// Overwrites four existing bytes at offset, big-endian, filling from the last byte back while v is
// shifted right; the string is never grown.
void set_u32(std::string& bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8)
        bytes[offset + i] = static_cast<char>(v & 0xFF);
}

TEST_F(GamutStore, AWrittenStoreReadsBackWithItsStatisticsAndBuiltSlices) {
    counting_cylinder cylinder;
    gamut_store store = gamut_store__create(cylinder);
    // Three hues adjusted in lightness and chroma under one pair of numbers, then two chroma-only
    // calls under two pairs, so two gamuts exist.
    for (const float h : {-3.0f, 0.5f, 2.0f})
        gamut_mode__apply({90, 60, h}, 1, 1, &store, true, gamut_adjust_lightness_and_chroma);
    gamut_mode__apply({50, 60, 0.5f}, 2, 2, &store, true, gamut_adjust_chroma);
    gamut_mode__apply({50, 30, 0.5f}, 1, 1, &store, true, gamut_adjust_chroma);
    // Each apply counts one test, but only four of the five calls led to an adjustment; both
    // counters must survive the file.
    ASSERT_EQ(store.tests, 5u);
    ASSERT_EQ(store.adjustments, 4u);

    const std::string path = (quaspect_test::home() / "store.gamut").string();
    ASSERT_TRUE(gamut_store__write(store, path));
    // Header, two gamuts of 721 slice headers, four built slices of 401 chroma ranges.
    EXPECT_EQ(std::filesystem::file_size(path), 32u + 2 * (21u + 721 * 29) + 4 * 401 * 8);
    const std::string bytes = quaspect_test::read_file(path);
    // The magic word sits at offset 0 and the version at offset 8, the same offsets the damage
    // test rewrites.
    EXPECT_EQ(u32_at(bytes, 0), 2002128u);
    EXPECT_EQ(u32_at(bytes, 8), 2u);

    counting_cylinder second;
    std::string output;
    gamut_store read;
    // Output is captured to show that a good file reads back silently; the second cylinder only
    // counts calls, so any probing while reading would show up in it.
    output = output_of([&] { read = gamut_store__read(path, gamut_test{nullptr, &second}); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(read.H, 720u);
    EXPECT_EQ(read.n, 400u);
    EXPECT_EQ(read.tests, 5u);
    EXPECT_EQ(read.adjustments, 4u);
    ASSERT_EQ(read.gamuts.size(), 2u);
    // Every gamut written, keyed by the pair of numbers given to apply, must come back with equal
    // sizes, hue step and slices.
    for (const auto& [pair, g] : store.gamuts) {
        SCOPED_TRACE(testing::Message() << pair.first << "/" << pair.second);
        const gamut& back = read.gamuts.at(pair);
        EXPECT_EQ(back.H, g.H);
        EXPECT_EQ(back.n, g.n);
        EXPECT_EQ(back.hue_step, g.hue_step);
        EXPECT_EQ(back.slices, g.slices);
    }

    // The built slices need no new probing: one call of the test for the colour itself.
    const colour_coordinates out =
        gamut_mode__apply({90, 60, 2.0f}, 1, 1, &read, true, gamut_adjust_lightness_and_chroma);
    // One call means the built slice read from the file was used as it stands.
    EXPECT_EQ(second.calls, 1u);
    // L 90, chroma 60 is brought to L 80 and chroma 40 within 2e-3, the same result as on the
    // store that was written.
    EXPECT_NEAR(out[0], 80.0f, 2e-3);
    EXPECT_NEAR(out[1], 40.0f, 2e-3);
}

TEST_F(GamutStore, ADamagedGamutFileGivesAFreshStoreWithAWarning) {
    // A small valid file to damage: 4 hue slices of 2 levels, the last one (hue pi) built.
    gamut_store store = gamut_store__create(cylinder_test, 4, 2);
    gamut_mode__apply({90, 60, 3.1415926f}, 1, 1, &store, true, gamut_adjust_chroma);
    const std::string path = (quaspect_test::home() / "damaged.gamut").string();
    ASSERT_TRUE(gamut_store__write(store, path));
    const std::string good = quaspect_test::read_file(path);
    // Header 32 bytes, gamut header 21, then 5 slice headers of 29, the last followed by its
    // 3 ranges of 8 bytes.
    const std::size_t gamut_at = 32, slices_at = gamut_at + 21;
    const std::size_t ranges_at = slices_at + 5 * 29;
    // The offsets the rows patch rely on this exact size: 32 + 21 + 5 × 29 = 198, plus 3 ranges of
    // 8 bytes gives 222.
    ASSERT_EQ(good.size(), ranges_at + 3 * 8);

    struct row {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Copies the good file with one word replaced, so each row damages exactly one field.
    const auto with_u32 = [&](std::size_t offset, std::uint32_t v) {
        std::string b = good;
        set_u32(b, offset, v);
        return b;
    };
    std::string nan_range = good;
    const float nan = std::nanf("");
    std::uint32_t nan_bits;
    std::memcpy(&nan_bits, &nan, 4);
    // Puts the NaN's bit pattern four bytes into the first range, using the same big-endian helper
    // as the other damaged words.
    set_u32(nan_range, ranges_at + 4, nan_bits);
    // A file cut inside the slice headers gets the gamut-count reason rather than a slice reason,
    // so the size check against the gamut count comes before any slice is read.
    const std::vector<row> rows{
        {"empty", "", "the header is incomplete"},
        {"cut in the header", good.substr(0, 10), "the header is incomplete"},
        {"cut after the counts", good.substr(0, 20), "the header is incomplete"},
        {"another magic", with_u32(0, 2002129), "it is not a gamut file"},
        {"version 3", with_u32(8, 3), "version 3 is not supported"},
        {"no hue slices", with_u32(12, 0), "the slice or level count is out of range"},
        {"too many levels", with_u32(16, 20000), "the slice or level count is out of range"},
        // 4 billion gamuts would be refused before anything is made for them.
        {"a huge gamut count", with_u32(28, 0xFFFFFFFF),
         "the number of gamuts exceeds the file size"},
        {"a gamut of another size", with_u32(gamut_at + 8, 5), "a gamut does not match the store"},
        {"a slice of another gamut", with_u32(slices_at, 7), "a slice does not match its gamut"},
        {"cut in the ranges", good.substr(0, good.size() - 4), "a built slice is incomplete"},
        {"cut in the slices", good.substr(0, ranges_at - 4),
         "the number of gamuts exceeds the file size"},
        {"a chroma that is not a number", nan_range, "a built slice has an invalid chroma range"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        quaspect_test::write_file(path, r.bytes);
        gamut_store read;
        // Starting tests at 99 makes the check for 0 below prove that a new store was returned,
        // not an untouched variable.
        read.tests = 99;
        const std::string output = output_of([&] {
            read = gamut_store__read(path, gamut_test{cylinder_test, nullptr});
        });
        // The warning must name the function, the reason and the path, and must say that a new
        // store is used.
        EXPECT_NE(output.find(std::string("***** WARNING: [gamut_store__read]: 'damaged gamut "
                                          "file (") +
                              r.reason + "), using a new gamut store' [" + path + "]."),
                  std::string::npos)
            << output;
        EXPECT_EQ(read.H, 720u);
        EXPECT_EQ(read.n, 400u);
        EXPECT_EQ(read.tests, 0u);
        EXPECT_TRUE(read.gamuts.empty());
        // The fresh store works with the caller's test.
        EXPECT_TRUE(read.test({50, 10, 0}, 1, 1));
    }

    // A missing file is a new store without a word.
    std::filesystem::remove(path);
    gamut_store read;
    // Unlike a damaged file, a missing one gives the default 720-by-400 store and no output at
    // all.
    EXPECT_EQ(output_of([&] {
                  read = gamut_store__read(path, gamut_test{cylinder_test, nullptr});
              }),
              "");
    EXPECT_EQ(read.H, 720u);
}

TEST_F(GamutStore, TheReportListsBothBoundaryPointsOfEveryLevelOfBuiltSlices) {
    gamut_store store = gamut_store__create(cylinder_test, 4, 2);
    // Hue pi / 2 is slice 3 of 0 .. 4.
    gamut_mode__apply({90, 60, 1.5707964f}, 1, 2, &store, true, gamut_adjust_chroma);
    const std::string text = gamut_store__report_text(store);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // One header line, then a min and a max line for each level of the single built slice; n = 2
    // gives 3 levels, as the 3 ranges of a built slice did in the damage test.
    ASSERT_EQ(lines.size(), 1u + 3 * 2);
    EXPECT_EQ(lines[0], "Illuminant, Observer,       L,       a,       b");
    // At hue pi / 2 the chroma lies along b; levels at L 20, 50 and 80, chroma 0 to 40.
    EXPECT_EQ(lines[1], "1, 2,  20.000,   0.000,   0.000, min");
    EXPECT_EQ(lines[2], "1, 2,  20.000,   0.000,  40.000, max");
    EXPECT_EQ(lines[5], "1, 2,  80.000,   0.000,   0.000, min");

    const std::string path = (quaspect_test::home() / "report.txt").string();
    // The report file must hold exactly the text the report function returned.
    ASSERT_TRUE(gamut_store__write_report(store, path));
    EXPECT_EQ(quaspect_test::read_file(path), text);
}

} // namespace
