/*
 * Tests the illuminant and observer code queries against the Framework services that the
 * colour_services fixture brings up, and the four illuminant key slots with their text file. The
 * first test checks validity, defaults, names and lists while the services run, then stops them
 * and checks that every query falls back. The key tests share a fixture that resets the slots
 * around each test, so codes stored by one test never reach the next. They cover which codes a
 * slot accepts, how a code maps back to its slot, writing and reading the key file, and a failed
 * write.
 */
#include "toolbox/colour/illuminant.h"
#include "toolbox/colour/illuminant_keys.h"
#include "toolbox/colour/observer.h"

#include "colour_services_fixture.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Adds nothing to colour_services, so these tests run with exactly its setup and teardown.
class illuminant : public colour_services {};

TEST_F(illuminant, CodesNamesAndListsComeFromTheFramework) {
    EXPECT_TRUE(illuminant__is_valid(1));
    EXPECT_TRUE(illuminant__is_valid(43));
    EXPECT_FALSE(illuminant__is_valid(99));
    EXPECT_TRUE(observer__is_valid(2));
    EXPECT_FALSE(observer__is_valid(3));
    // Code 99 is not valid, so the default 1 is returned; code 3 is valid and comes back
    // unchanged.
    EXPECT_EQ(illuminant__or_default(99), 1u);
    EXPECT_EQ(illuminant__or_default(3), 3u);
    EXPECT_EQ(observer__or_default(0), 1u);
    EXPECT_EQ(observer__or_default(2), 2u);

    EXPECT_EQ(illuminant__name(2), "D50");
    EXPECT_EQ(illuminant__name(99), "Unknown");
    EXPECT_EQ(observer__description(2), "Observer:  10 degree");
    EXPECT_EQ(illuminant__list(true), framework__illuminant_list(true));
    EXPECT_EQ(illuminant__count(), framework__illuminant_count());
    // Without the flag the list leaves out illuminant_MandS_3; with it, the list equals the
    // Framework's own list.
    const std::vector<std::uint32_t> without = illuminant__list(false);
    EXPECT_EQ(std::count(without.begin(), without.end(), illuminant_MandS_3), 0);
    EXPECT_EQ(observer__list(), (std::vector<std::uint32_t>{1, 2}));

    // Without the Framework: nothing is known, every name is "Unknown", codes fall back to 1.
    framework__stop_services();
    EXPECT_FALSE(illuminant__is_valid(1));
    EXPECT_EQ(illuminant__name(1), "Unknown");
    EXPECT_EQ(illuminant__pair_name(1, 1), "Unknown");
    EXPECT_EQ(observer__name(1), "Unknown");
    // Code 3 was valid while the services ran; with nothing known it now falls back to 1 like any
    // other code.
    EXPECT_EQ(illuminant__or_default(3), 1u);
}

class illuminant_keys : public colour_services {
protected:
    // The slots are reset after the base setup, and in TearDown before the base teardown, so the
    // reset always runs while the services are up.
    void SetUp() override {
        colour_services::SetUp();
        illuminant_keys__reset();
    }
    void TearDown() override {
        illuminant_keys__reset();
        colour_services::TearDown();
    }
    std::string path() const { return (quaspect_test::home() / "ill_keys.txt").string(); }
};

TEST_F(illuminant_keys, SlotsTakeOnlyKnownCodesAndMapCodesBack) {
    // The default slots hold 20, 1, 4 and 3; slots outside 1 to 4 read 0, and slot_of gives the
    // slot number holding a code.
    EXPECT_EQ(illuminant_keys__get(1), 20u);
    EXPECT_EQ(illuminant_keys__get(2), 1u);
    EXPECT_EQ(illuminant_keys__get(3), 4u);
    EXPECT_EQ(illuminant_keys__get(4), 3u);
    EXPECT_EQ(illuminant_keys__get(0), 0u);
    EXPECT_EQ(illuminant_keys__get(5), 0u);
    EXPECT_EQ(illuminant_keys__slot_of(3), 4);

    illuminant_keys__set(1, 9);  // C: known, stored
    illuminant_keys__set(2, 99); // unknown: slot 2 keeps D65
    illuminant_keys__set(5, 9);  // no such slot
    illuminant_keys__set(0, 9);
    illuminant_keys__set(4, 0); // empties slot 4
    EXPECT_EQ(illuminant_keys__get(1), 9u);
    EXPECT_EQ(illuminant_keys__get(2), 1u);
    EXPECT_EQ(illuminant_keys__get(4), 0u);
    // An emptied slot matches nothing, not even code 0, so is(4, 0) is false.
    EXPECT_TRUE(illuminant_keys__is(1, 9));
    EXPECT_FALSE(illuminant_keys__is(2, 9));
    EXPECT_FALSE(illuminant_keys__is(4, 0));
    EXPECT_EQ(illuminant_keys__slot_of(9), 1);
    // Once slot 4 is emptied code 3 is in no slot, and slot_of answers 0, the same as for code 0.
    EXPECT_EQ(illuminant_keys__slot_of(3), 0);
    EXPECT_EQ(illuminant_keys__slot_of(0), 0);

    // The same code in two slots maps back to the first.
    illuminant_keys__set(3, 9);
    EXPECT_EQ(illuminant_keys__slot_of(9), 1);
    illuminant_keys__set(1, 2);
    // Slot 1 no longer holds 9, so the first slot holding it is now 3.
    EXPECT_EQ(illuminant_keys__slot_of(9), 3);
}

TEST_F(illuminant_keys, WrittenFileIsTheInstalledTemplateAndReadsBack) {
    // The template holds the defaults in the library's own layout, so writing the defaults
    // reproduces it byte for byte.
    ASSERT_TRUE(illuminant_keys__write_file(path()));
    const std::string written = quaspect_test::read_file(path());
    EXPECT_EQ(written,
              quaspect_test::read_file(std::filesystem::path(QUASPECT_RESOURCE_DIR) /
                                       "Corvantix Quaspect XYZ to RGB" /
                                       "Quaspect_Global/ColTools.res/illum.res" / "ill_keys.txt"));
    // The first line is the key name padded to a fixed width, the value, one space and a CRLF: 30
    // characters in all.
    EXPECT_EQ(written.substr(0, 30), "VERSION                   1 \r\n");

    illuminant_keys__set(1, 9);
    illuminant_keys__set(4, 0);
    ASSERT_TRUE(illuminant_keys__write_file(path()));
    // An emptied slot is written with the value 0.
    EXPECT_EQ(quaspect_test::read_file(path()), "VERSION                   1 \r\n"
                                                "F1                   9 \r\n"
                                                "F2                   1 \r\n"
                                                "F3                   4 \r\n"
                                                "F4                   0 \r\n");
    // The reset comes first so that the values checked afterwards can only have come from the
    // file.
    illuminant_keys__reset();
    ASSERT_TRUE(illuminant_keys__read_file(path()));
    EXPECT_EQ(illuminant_keys__get(1), 9u);
    EXPECT_EQ(illuminant_keys__get(4), 0u);
    EXPECT_EQ(illuminant_keys__slot_of(9), 1);
    // No temporary file is left beside the key file.
    for (const auto& entry : std::filesystem::directory_iterator(quaspect_test::home()))
        EXPECT_EQ(entry.path().filename().string().find("Corvantix_Quaspect."), std::string::npos)
            << entry.path();
}

TEST_F(illuminant_keys, ReadingStopsAtTheFirstMissingKey) {
    struct row {
        const char* name;
        std::string text;
        bool read;
        std::array<std::uint32_t, 4> slots;
    };
    const row rows[] = {
        {"F3 missing: F3 and F4 keep their defaults",
         "VERSION 1\r\nF1 9\r\nF2 2\r\nF4 8\r\n",
         true,
         {9, 2, 4, 3}},
        {"comments are skipped",
         "VERSION 1 // keys\r\nF1 /* C */ 9\r\nF2 2 F3 8 F4 0\r\n",
         true,
         {9, 2, 8, 0}},
        {"no VERSION: all defaults", "F1 9\r\nF2 2\r\n", false, {20, 1, 4, 3}},
        {"empty file", "", false, {20, 1, 4, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A false read still leaves the defaults in every slot, so the reader resets even when it
        // fails.
        illuminant_keys__set(1, 7); // the reader resets what was there
        quaspect_test::write_file(path(), r.text);
        EXPECT_EQ(illuminant_keys__read_file(path()), r.read);
        // All four slots are checked in each case, including the ones the file never reached.
        for (int slot = 1; slot <= 4; ++slot)
            EXPECT_EQ(illuminant_keys__get(slot), r.slots[slot - 1]) << "slot " << slot;
    }
    // A missing file reads as false and slot 1 keeps its default 20.
    EXPECT_FALSE(illuminant_keys__read_file(path() + ".missing"));
    EXPECT_EQ(illuminant_keys__get(1), 20u);
}

TEST_F(illuminant_keys, FailedWriteLeavesNothing) {
    // The directory does not exist, so the write must fail without creating the file.
    const std::string nowhere = (quaspect_test::home() / "no such directory" / "ill_keys.txt");
    EXPECT_FALSE(illuminant_keys__write_file(nowhere));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

} // namespace
