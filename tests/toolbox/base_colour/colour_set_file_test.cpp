/*
 * Tests reading and writing colour-set files. It covers versions 1 to 4 of a hand-built two-colour
 * file, write-then-read round trips in versions 4 and 3, saving to the last written path, and
 * rejection of missing, foreign, truncated and miscounted files. It also covers a write that fails
 * part way under a file size limit, and the quick extension and header checks. Files are built
 * with the big-endian bytes helper in the test home. Reads print to stdout, which tests capture,
 * then search or drop.
 */
#include "tests/support/library_error.h"
#include "tests/support/test_home.h"
#include "tests/toolbox/base_colour/colour_bytes.h"
#include "toolbox/files/colour_set_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using quaspect_test::bytes;

// A colour-set file header of the given version with two Lab colours, "red" and an unnamed one.
std::string two_colour_file(std::uint32_t version) {
    bytes b;
    // Magic 239845, the version, the description and last-saved texts, then a count of two
    // colours.
    b.u32(239845).u32(version).text("fabrics").text("1 Feb 2020, 10:00:00").u32(2);
    if (version >= 3)
        b.u8(0); // duplicates not allowed
    // Versions 1 and 3 write colours in the older record form, 2 and 4 in the current one. From
    // version 2 on, each colour is followed by its time and two notes.
    const bool older = version == 3 || version == 1;
    b.Lab(40, 50, 20, "red", older);
    if (version >= 2)
        b.u32(1000).text("first note").text("");
    b.Lab(60, -5, 5, "", older);
    if (version >= 2)
        b.u32(2000).text("").text("second note");
    return b.str();
}

class ColourSetFile : public ::testing::Test {
protected:
    fs::path path(const char* name) { return quaspect_test::home() / name; }
    fs::path with(const char* name, const std::string& content) {
        quaspect_test::write_file(path(name), content);
        return path(name);
    }
};

TEST_F(ColourSetFile, ReadsEveryVersion) {
    for (std::uint32_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const fs::path file = with("v.col", two_colour_file(version));
        testing::internal::CaptureStdout();
        const std::optional<colour_set> set = colour_set__read(file.string());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(set->description, "fabrics");
        EXPECT_EQ(set->last_saved, "1 Feb 2020, 10:00:00");
        EXPECT_EQ(set->file_path, file.string());
        EXPECT_FALSE(set->changed);
        // Versions 1 and 2 carry no duplicates byte and read as allowing duplicates.
        EXPECT_EQ(set->allow_duplicates, version < 3);
        ASSERT_EQ(colour_set__count(*set), 2);
        const colour_set_entry& red = set->entries.front();
        const colour_set_entry& other = set->entries.back();
        EXPECT_EQ(red.value.kind, colour_CIE_Lab);
        EXPECT_EQ(red.value.coordinates, (colour_coordinates{40, 50, 20}));
        EXPECT_EQ(red.value.name, "red");
        EXPECT_FALSE(other.value.name.has_value());
        // Ids are handed out in file order, starting at 1.
        EXPECT_EQ(red.id, 1u);
        EXPECT_EQ(other.id, 2u);
        if (version == 1) {
            // Version 1 stores no times or notes, so they read as 0 and empty.
            EXPECT_EQ(red.time, 0u);
            EXPECT_EQ(red.note_1 + other.note_2, "");
        } else {
            EXPECT_EQ(red.time, 1000u);
            EXPECT_EQ(other.time, 2000u);
            EXPECT_EQ(red.note_1, "first note");
            EXPECT_EQ(other.note_2, "second note");
        }
    }
}

TEST_F(ColourSetFile, WrittenFileStartsWithMagicAndVersionAndReadsBackEqual) {
    colour_set set;
    colour c = colour__build(colour_CIE_Lab, 3, 2, 40, 50, 20);
    c.name = "red";
    c.gloss = colour_gloss{60, 12.5f};
    colour_set__add(set, c, 1000, "first note", "");
    colour_set__add(set, colour__build(colour_RGB_device, 0, 0, 10, 20, 30), 2000, "", "n");
    colour_set__add(set, colour__build_curve(3, 16, 400, 20), 3000);
    set.description = "written";
    set.allow_duplicates = false;
    const fs::path file = path("out.col");

    ASSERT_TRUE(colour_set__write(set, file.string()));
    const std::string written = quaspect_test::read_file(file);
    EXPECT_EQ(written.substr(0, 8), std::string("\x00\x03\xA8\xE5\x00\x00\x00\x04", 8));
    // A successful write records the path, clears changed and stamps last_saved.
    EXPECT_EQ(set.file_path, file.string());
    EXPECT_FALSE(set.changed);
    // The date has a day without a leading zero, an English month abbreviation, a four-digit year,
    // then hours, minutes and seconds.
    EXPECT_TRUE(std::regex_match(
        set.last_saved,
        std::regex(R"([1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}, )"
                   R"([0-9]{2}:[0-9]{2}:[0-9]{2})")))
        << set.last_saved;

    testing::internal::CaptureStdout();
    const std::optional<colour_set> back = colour_set__read(file.string());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->description, "written");
    EXPECT_EQ(back->last_saved, set.last_saved);
    EXPECT_FALSE(back->allow_duplicates);
    ASSERT_EQ(colour_set__count(*back), 3);
    // Entries must come back in the order they were added, so the two lists are walked side by
    // side.
    auto a = set.entries.begin();
    for (const colour_set_entry& b : back->entries) {
        SCOPED_TRACE(b.id);
        EXPECT_TRUE(colour__equal_named(a->value, b.value, false));
        EXPECT_EQ(a->value.gloss, b.value.gloss);
        EXPECT_EQ(a->time, b.time);
        EXPECT_EQ(a->note_1, b.note_1);
        EXPECT_EQ(a->note_2, b.note_2);
        ++a;
    }

    // The older form: version 3, records without details (so without the gloss).
    ASSERT_TRUE(colour_set__write_version_3(set, path("old.col").string()));
    const std::string old = quaspect_test::read_file(path("old.col"));
    // Bytes 4 .. 7 hold the version.
    EXPECT_EQ(old.substr(4, 4), std::string("\x00\x00\x00\x03", 4));
    testing::internal::CaptureStdout();
    const std::optional<colour_set> old_back = colour_set__read(path("old.col").string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(colour_set__count(*old_back), 3);
    EXPECT_EQ(old_back->entries.front().value.name, "red");
    EXPECT_FALSE(old_back->entries.front().value.gloss.has_value());
    EXPECT_EQ(old_back->entries.back().time, 3000u);

    // Saving writes the file the set was last written to.
    EXPECT_EQ(set.file_path, path("old.col").string());
    colour_set__add(set, colour__build(colour_CIE_XYZ, 1, 1, 1, 2, 3), 4000);
    ASSERT_TRUE(colour_set__save(set));
    testing::internal::CaptureStdout();
    EXPECT_EQ(colour_set__count(*colour_set__read(path("old.col").string())), 4);
    testing::internal::GetCapturedStdout();
    colour_set unsaved;
    // A set never written has no path, so save has nowhere to write and returns false.
    EXPECT_FALSE(colour_set__save(unsaved));
}

TEST_F(ColourSetFile, MissingFilesAndOtherMagicGiveNothing) {
    // A missing file, a foreign magic and an empty file give an empty optional rather than
    // throwing, since a throw would fail the test.
    EXPECT_FALSE(colour_set__read(path("absent.col").string()).has_value());
    EXPECT_FALSE(
        colour_set__read(with("magic.col", bytes().u32(239846).u32(4).str()).string()).has_value());
    EXPECT_FALSE(colour_set__read(with("empty.col", "").string()).has_value());
}

TEST_F(ColourSetFile, HostileFilesFailNamingTheFile) {
    const std::string whole = two_colour_file(4);
    struct row {
        const char* what;
        std::string content;
        const char* message; // from colour_set__read; null: any error
    };
    // In the whole file, the magic and version take 8 bytes, "fabrics" takes 4 + 7 + 1 = 12 and
    // the 20-character date takes 4 + 20 + 1 = 25. The count's low byte therefore sits at 48, and
    // setting it to 3 claims one entry more than there is.
    std::vector<row> rows = {
        {"version 0", bytes().u32(239845).u32(0).str(), "unsupported colour set version 0"},
        {"version 5", bytes().u32(239845).u32(5).str(), "unsupported colour set version 5"},
        {"count 0xFFFFFFFF",
         bytes().u32(239845).u32(4).text("").text("").u32(0xFFFFFFFFu).u8(1).str(),
         "count exceeds the file size"},
        // The check lets it pass (the file could hold a small third entry); the read ends short.
        {"count one more than the entries", whole, nullptr},
    };
    // The count's low byte, after the magic, the version and the two texts.
    rows.back().content[8 + 12 + 25 + 3] = 3;
    // Every cut of a valid file past the magic.
    for (std::size_t cut = 4; cut < whole.size(); ++cut)
        rows.push_back({"cut", whole.substr(0, cut), nullptr});

    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(r.content.size()) + " bytes");
        const fs::path file = with("hostile.col", r.content);
        testing::internal::CaptureStdout();
        // Every row must throw: returning, even an empty optional, fails it.
        try {
            (void)colour_set__read(file.string());
            ADD_FAILURE() << "no error";
        } catch (const E_tanagrin_error& error) {
            // Rows with a null message accept any error, because where the bytes run out decides
            // which reader raises.
            if (r.message) {
                EXPECT_EQ(error.message(), r.message);
                EXPECT_EQ(error.function(), "colour_set__read");
            }
        }
        const std::string output = testing::internal::GetCapturedStdout();
        // Whatever failed, the printed output must name the file.
        EXPECT_NE(output.find(file.string()), std::string::npos) << output;
    }
}

// Limits the size of files this process may write (root included) while it lives.
struct file_size_limit {
    // The limits in force before, restored on destruction.
    rlimit old{};
    explicit file_size_limit(rlim_t bytes) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit next = old;
        // Only the soft limit is lowered; the hard limit stays as it was.
        next.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &next);
    }
    ~file_size_limit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(ColourSetFile, FailedWriteLeavesTheOldFileAndTheSetAlone) {
    const fs::path file = with("kept.col", two_colour_file(4));
    const std::string before = quaspect_test::read_file(file);
    colour_set set;
    // Forty curves of 31 points need far more than the old file plus 64 bytes, so the write must
    // hit the limit.
    for (int i = 0; i < 40; ++i)
        colour_set__add(set, colour__build_curve(3, 31, 400, 10), static_cast<std::uint32_t>(i));
    set.last_saved = "earlier";
    {
        // The limit lives only in this block, so the reads and the directory listing below run
        // without it.
        file_size_limit limit(before.size() + 64);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(colour_set__write(set, file.string()));
        testing::internal::GetCapturedStdout();
    }
    // A failed write leaves the old file byte for byte as it was, keeps changed set, and records
    // neither a new date nor the path.
    EXPECT_EQ(quaspect_test::read_file(file), before);
    EXPECT_TRUE(set.changed);
    EXPECT_EQ(set.last_saved, "earlier");
    EXPECT_EQ(set.file_path, "");
    std::size_t files = 0;
    // Only kept.col may remain in the test home.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(quaspect_test::home()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // A path into a directory that does not exist fails without raising.
    EXPECT_FALSE(colour_set__write(set, (quaspect_test::home() / "no" / "dir.col").string()));
}

TEST_F(ColourSetFile, RecognisesAndPeeks) {
    const std::string v4 = two_colour_file(4);
    struct row {
        const char* name;
        std::string content;
        bool is_file, peeks;
    } rows[] = {
        {"a.col", v4, true, true},
        {"a.COL", v4, true, true},
        {"a.qtx", v4, false, false},
        {"a.col.installed", v4, false, false},
        {"newer.col", bytes().u32(239845).u32(5).str(), true, false},
        {"other.col", bytes().u32(5).u32(4).str(), false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path file = with(r.name, r.content);
        // Recognition checks for a .col extension in any case plus a colour-set magic, so a newer
        // version still counts as a file. Peeking also needs a version it can read.
        EXPECT_EQ(colour_set__is_file(file.string()), r.is_file);
        std::string description;
        std::uint32_t count = 0;
        EXPECT_EQ(colour_set__peek(file.string(), description, count), r.peeks);
        if (r.peeks) {
            EXPECT_EQ(description, "fabrics");
            EXPECT_EQ(count, 2u);
        }
        // Removed so the next row starts without it.
        fs::remove(file);
    }
    EXPECT_FALSE(colour_set__is_file(path("missing.col").string()));
}

} // namespace
