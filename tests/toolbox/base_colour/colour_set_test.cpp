/*
 * Exercises colour_set: numbering and removal of entries, the checks that refuse an added colour,
 * merging, copying, the one-line description, finding and selecting by name or by colour
 * difference, LCh and difference sorts, intermediate colours and the split into a standard and
 * batches. The fixture starts COM, registers the Framework module, then starts its services and
 * the weights, and TearDown stops them in the reverse order. Small helpers build Lab and LCh
 * colours under illuminant 1 and observer 1. Two readers walk the set, one by its first/next links
 * and one by its entries container, so each test sees order both ways.
 */
#include "platform/com_runtime.h"
#include "toolbox/base_colour/colour_set.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Whites and translations under illuminant 1 and observer 1 come from the Framework.
class ColourSet : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        // A failed registration stops SetUp here, so the test body never runs against a
        // half-started Framework.
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        framework__start_services();
        weights__start();
    }
    void TearDown() override {
        // Stops in the reverse of the start order in SetUp, with weights first and COM last.
        weights__stop();
        framework__stop();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
};

colour Lab(float L, float a, float b) {
    // The two 1s are the illuminant and observer that the fixture's Framework serves.
    return colour__build(colour_CIE_Lab, 1, 1, L, a, b);
}

// Returns the colour after naming it, so named colours can be built inside a call's argument list.
colour named(colour c, const char* name) {
    colour__set_name(c, name);
    return c;
}

std::vector<std::uint32_t> ids(const colour_set& set) {
    std::vector<std::uint32_t> out;
    // Follows the set's own links rather than the entries container, so a broken link after a
    // removal shows up as a wrong id list.
    for (const colour_set_entry* e = colour_set__first(set); e; e = colour_set__next(set, e))
        out.push_back(e->id);
    return out;
}

std::vector<std::string> names(const colour_set& set) {
    std::vector<std::string> out;
    for (const colour_set_entry& e : set.entries)
        out.push_back(e.value.name.value_or("-"));
    return out;
}

// With ids 1, 2 and 3 added, removing 2 and adding again gives 4, not 2, so a removed id is never
// handed out again.
TEST_F(ColourSet, IdsGrowFromOneAndAreNeverReused) {
    colour_set set = colour_set__create();
    EXPECT_FALSE(set.changed);
    for (float L : {10.0f, 20.0f, 30.0f})
        colour_set__add(set, Lab(L, 0, 0), 0);
    EXPECT_TRUE(set.changed);
    EXPECT_TRUE(colour_set__remove(set, 2));
    EXPECT_FALSE(colour_set__remove(set, 2));
    EXPECT_EQ(colour_set__add(set, Lab(40, 0, 0), 0), 4u);
    EXPECT_EQ(ids(set), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(colour_set__count(set), 3);
    // position counts from 1 and answers 0 for an absent id, as with id 3 at position 2 and the
    // removed id 2; entry_at counts from 0, so index 2 is id 4 and indices 3 and -1 are out of
    // range.
    EXPECT_EQ(colour_set__position(set, 3), 2);
    EXPECT_EQ(colour_set__position(set, 2), 0);
    EXPECT_EQ(colour_set__entry_at(set, 2)->id, 4u);
    EXPECT_EQ(colour_set__entry_at(set, 3), nullptr);
    EXPECT_EQ(colour_set__entry_at(set, -1), nullptr);
    EXPECT_FLOAT_EQ(colour_set__colour(set, 3)->coordinates[0], 30.0f);
    EXPECT_FALSE(colour_set__colour(set, 2).has_value());

    // Removing by entry keeps both ends of the list right.
    EXPECT_TRUE(colour_set__remove(set, colour_set__entry(set, 4)));
    // Removing the last entry (id 4) and then the first (id 1) leaves only id 3, whose next link
    // must then be null.
    EXPECT_TRUE(colour_set__remove(set, colour_set__first(set)));
    EXPECT_EQ(ids(set), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(colour_set__next(set, colour_set__first(set)), nullptr);
}

// Each row starts a fresh set holding "Red" at time 100 and adds one more colour; an answer of 0
// means the colour was refused.
TEST_F(ColourSet, AddingRefusesUndefinedColoursDuplicatesAndTheLastId) {
    struct row {
        const char* what;
        colour c;
        std::uint32_t time;
        bool allow;
        bool added;
    };
    const colour held = named(Lab(50, 10, 10), "Red");
    const row rows[] = {
        {"same colour at another time", held, 101, false, true},
        {"same colour at the same time", held, 100, false, false},
        {"same colour at the same time, duplicates allowed", held, 100, true, true},
        {"name in another letter case", named(Lab(50, 10, 10), "RED"), 100, false, true},
        {"same values, unnamed", Lab(50, 10, 10), 100, false, true},
        {"values within the tolerance", named(Lab(50.0003f, 10, 10), "Red"), 100, false, false},
        {"colour of kind 0", colour{}, 5, true, false},
    };
    // A duplicate needs the same time, the same name in the same letter case, and values within
    // the tolerance (50.0003 counts as 50). The allow flag lets it in anyway, and a colour of kind
    // 0 is refused even when duplicates are allowed.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        colour_set set;
        // A fresh set numbers from 1, and with duplicates disallowed the held colour still goes in
        // because nothing matches it yet.
        ASSERT_EQ(colour_set__add(set, held, 100, "n1", "n2", false), 1u);
        const std::uint32_t id = colour_set__add(set, r.c, r.time, "", "", r.allow);
        EXPECT_EQ(id != 0, r.added);
        EXPECT_EQ(colour_set__count(set), r.added ? 2 : 1);
    }

    colour_set set;
    // Placing next_id one below the largest value makes the first add take 0xFFFFFFFE. next_id
    // then reaches 0xFFFFFFFF, which is never given out, so the set keeps one entry.
    set.next_id = 0xFFFFFFFEu;
    EXPECT_EQ(colour_set__add(set, held, 0), 0xFFFFFFFEu);
    EXPECT_EQ(colour_set__add(set, held, 0), 0u) << "the next id would wrap round to 0";
    EXPECT_EQ(set.next_id, 0xFFFFFFFFu);
    EXPECT_EQ(colour_set__count(set), 1);
}

// add_named takes a name, a time and two notes. add_annotated takes a time, two notes and two
// annotations, and add_now stamps the current time, which is checked to within 5 seconds.
TEST_F(ColourSet, AddFormsCarryNamesTimesAndTexts) {
    colour_set set;
    const std::uint32_t a = colour_set__add_named(set, Lab(1, 2, 3), "given", 7, "x", "y");
    const std::uint32_t b = colour_set__add_annotated(set, Lab(4, 5, 6), 8, "p", "q", "r", "s");
    const std::uint32_t c = colour_set__add_now(set, Lab(7, 8, 9));
    EXPECT_EQ(colour_set__name(set, a), "given");
    EXPECT_TRUE(colour_set__is_named(set, a));
    EXPECT_FALSE(colour_set__is_named(set, b));
    EXPECT_EQ(colour_set__time(set, a), 7u);
    EXPECT_EQ(colour_set__note_1(set, a), "x");
    EXPECT_EQ(colour_set__note_2(set, a), "y");
    const colour_set_entry* entry = colour_set__entry(set, b);
    EXPECT_EQ(entry->annotation_1 + entry->annotation_2, "rs");
    EXPECT_NEAR(static_cast<double>(*colour_set__time(set, c)),
                static_cast<double>(std::time(nullptr)), 5.0);
}

// The source accepts its duplicate "b" and holds 3 entries. The target refuses duplicates and
// already holds "a", so the first copying merge adds only the first "b" and the source is left
// untouched.
TEST_F(ColourSet, MergeAddsCopiesOrMovesAndNeverMergesASetIntoItself) {
    colour_set source;
    colour_set__add(source, named(Lab(10, 0, 0), "a"), 1, "n", "");
    colour_set__add(source, named(Lab(20, 0, 0), "b"), 2);
    colour_set__add(source, named(Lab(20, 0, 0), "b"), 2); // a duplicate of the second

    colour_set target;
    target.allow_duplicates = false;
    colour_set__add(target, named(Lab(10, 0, 0), "a"), 1);
    EXPECT_EQ(colour_set__merge(target, source, false), 1u);
    EXPECT_EQ(names(target), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(colour_set__count(source), 3);

    target.allow_duplicates = true;
    // With duplicates allowed and true as the third argument, all 3 source entries go in as ids 3
    // to 5, keeping their times and notes. The source is emptied and its next_id starts again at
    // 1.
    EXPECT_EQ(colour_set__merge(target, source, true), 3u);
    EXPECT_EQ(names(target), (std::vector<std::string>{"a", "b", "a", "b", "b"}));
    EXPECT_EQ(ids(target), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(target.entries.back().time, 2u);
    EXPECT_EQ(colour_set__entry(target, 3)->note_1, "n");
    EXPECT_EQ(colour_set__count(source), 0);
    EXPECT_EQ(source.next_id, 1u);

    const std::vector<std::uint32_t> before = ids(target);
    target.changed = false;
    // Merging a set into itself adds nothing and leaves both the order and the changed flag as
    // they were.
    EXPECT_EQ(colour_set__merge(target, target, true), 0u);
    EXPECT_EQ(ids(target), before);
    EXPECT_FALSE(target.changed);
}

// After id 1 is removed, ids 2 and 3 copy as 1 and 2. The description, path, duplicate flag,
// changed flag and notes are copied, while the annotation "c" comes back empty.
TEST_F(ColourSet, CopyRenumbersAndKeepsTextsAndFlags) {
    colour_set set;
    colour_set__add(set, Lab(1, 0, 0), 0);
    colour_set__add(set, Lab(2, 0, 0), 0);
    colour_set__add_annotated(set, Lab(3, 0, 0), 9, "a", "b", "c", "d");
    colour_set__remove(set, 1);
    colour_set__set_description(set, "desc");
    set.file_path = "/x/y.col";
    set.allow_duplicates = false;
    set.changed = false;

    const colour_set copy = colour_set__copy(set);
    EXPECT_EQ(ids(copy), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(copy.description, "desc");
    EXPECT_EQ(copy.file_path, "/x/y.col");
    EXPECT_FALSE(copy.allow_duplicates);
    EXPECT_FALSE(copy.changed);
    EXPECT_EQ(copy.entries.back().note_2, "b");
    EXPECT_EQ(copy.entries.back().annotation_1, "");
}

// With no path or save time the brackets show "None" and "Unknown". With a path, only the part
// after the last backslash is shown, the newline in last_saved becomes a space, and adding a
// colour sets "Changed".
TEST_F(ColourSet, DescribeReadsExactly) {
    colour_set set;
    EXPECT_EQ(colour_set__describe(set),
              "Local File Name : [ None ]   Last Saved : [ Unknown ]  [No Changes]  Colours : 0");
    set.file_path = "C:\\colours\\old\\fabrics.col";
    set.last_saved = "7 Mar 2024,\n09:05:00";
    colour_set__add(set, Lab(1, 0, 0), 0);
    EXPECT_EQ(colour_set__describe(set), "Local File Name : [fabrics.col]   Last Saved : 7 Mar "
                                         "2024, 09:05:00  [ Changed  ]  Colours : 1");
}

// Names compare without regard to letter case, and unnamed entry 1 never matches. A prefix match
// compares over the shorter of the two names, so "navy blue d" finds "Navy Blue" and "Navy B"
// finds "navy". A search from 3 begins at and includes the third entry, and an empty prefix
// matches the first named entry.
TEST_F(ColourSet, FindingByNameIgnoresLetterCaseAndSkipsUnnamed) {
    colour_set set;
    colour_set__add(set, Lab(1, 0, 0), 0);                          // 1, unnamed
    colour_set__add(set, named(Lab(2, 0, 0), "Navy Blue"), 0);      // 2
    colour_set__add(set, named(Lab(3, 0, 0), "navy"), 0);           // 3
    colour_set__add(set, named(Lab(4, 0, 0), "NAVY BLUE DARK"), 0); // 4
    struct row {
        const char* name;
        bool prefix;
        std::uint32_t from;
        std::uint32_t found; // 0: none
    } rows[] = {
        {"navy blue", false, 0, 2}, {"NAVY", false, 0, 3},       {"navy blue", false, 3, 0},
        {"Navy B", true, 0, 2},     {"navy blue d", true, 0, 2}, // "Navy Blue" is the shorter
        {"Navy B", true, 3, 3},                                  // "navy" agrees over its 4 letters
        {"", true, 0, 2},           {"", false, 0, 0},           {"teal", true, 0, 0},
        {"navy", false, 99, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.prefix ? " prefix" : " equal") + " from " +
                     std::to_string(r.from));
        const colour_set_entry* e = colour_set__find_by_name(set, r.name, r.prefix, r.from);
        EXPECT_EQ(e ? e->id : 0u, r.found);
    }

    colour_set picked;
    // Every prefix match is copied, in set order, with the given text in annotation_2. When
    // nothing matches the answer is false and the target stays empty.
    EXPECT_TRUE(colour_set__select_by_name(set, picked, "navy", true, "by name"));
    EXPECT_EQ(names(picked), (std::vector<std::string>{"Navy Blue", "navy", "NAVY BLUE DARK"}));
    EXPECT_EQ(picked.entries.front().annotation_2, "by name");
    colour_set none;
    EXPECT_FALSE(colour_set__select_by_name(set, none, "teal", false, ""));
    EXPECT_EQ(colour_set__count(none), 0);

    colour_set equal;
    // Unlike find_by_name, select_equal matches the name in its exact letter case, so "NAVY"
    // selects nothing.
    EXPECT_TRUE(colour_set__select_equal(set, equal, named(Lab(3, 0, 0), "navy"), "eq"));
    EXPECT_FALSE(colour_set__select_equal(set, equal, named(Lab(3, 0, 0), "NAVY"), "eq"));
    EXPECT_EQ(names(equal), (std::vector<std::string>{"navy"}));
}

// The Lab distances from (50, 0, 0) are 5 for (3, 4), 1.5, 6 and 0. The limit 5.0 keeps an entry
// that lies exactly on it and drops 6. annotation_1 holds the difference padded to five
// characters, and the time and notes come across.
TEST_F(ColourSet, SelectionByDifferenceAnnotatesTheDifference) {
    colour_set set;
    colour_set__add(set, named(Lab(50, 3, 4), "five"), 11, "t", "");
    colour_set__add(set, named(Lab(50, 1.5f, 0), "one and a half"), 12);
    colour_set__add(set, named(Lab(50, 6, 0), "six"), 13);
    colour_set__add(set, named(Lab(50, 0, 0), "same"), 14);
    colour_set picked;
    EXPECT_TRUE(
        colour_set__select_by_difference(set, picked, Lab(50, 0, 0), 5.0f, 0, 1, 1, 0, 5, "near"));
    ASSERT_EQ(names(picked), (std::vector<std::string>{"five", "one and a half", "same"}));
    const std::vector<std::string> annotations{"5    ", "1.5  ", "0    "};
    std::size_t i = 0;
    for (const colour_set_entry& e : picked.entries) {
        EXPECT_EQ(e.annotation_1, annotations[i++]);
        EXPECT_EQ(e.annotation_2, "near");
    }
    EXPECT_EQ(picked.entries.front().time, 11u);
    EXPECT_EQ(picked.entries.front().note_1, "t");
}

// Takes the hue in degrees and stores it in radians.
colour LCh(float L, float C, float h_degrees) {
    return colour__build(colour_CIE_LCh, 1, 1, L, C,
                         h_degrees * static_cast<float>(std::numbers::pi) / 180.0f);
}

// Order code 0 sorts by lightness first, 2 by hue first and 4 by chroma first. The tolerances are
// set outside any set, so the test stops the module when it ends. With a lightness tolerance of
// 15, d (30) and c (50) differ by 20 and lightness orders them, while b (40) and c differ by 10
// and chroma puts c (30) ahead of b (50).
TEST_F(ColourSet, LChSortFollowsTheOrderCodeAndTolerances) {
    struct row {
        std::uint32_t order;
        float tL, tC, th;
        std::vector<std::string> expected;
    } rows[] = {
        // Hue first; the hues of b and c differ by 2 degrees, below the tolerance of 3 degrees,
        // so chroma decides between them.
        {2, 0, 0, 3.0f * static_cast<float>(std::numbers::pi) / 180.0f, {"a", "c", "b", "d"}},
        // Without the tolerance the smaller hue comes first.
        {2, 0, 0, 0, {"a", "b", "c", "d"}},
        {0, 0, 0, 0, {"d", "b", "c", "a"}},  // lightness first
        {4, 0, 0, 0, {"a", "c", "d", "b"}},  // chroma first
        {0, 15, 0, 0, {"d", "c", "b", "a"}}, // L of b, c, d within 15: chroma decides
    };
    for (const row& r : rows) {
        SCOPED_TRACE("order " + std::to_string(r.order));
        colour_set set;
        colour_set__add(set, named(LCh(70, 10, 10), "a"), 0);
        colour_set__add(set, named(LCh(40, 50, 40), "b"), 0);
        colour_set__add(set, named(LCh(50, 30, 42), "c"), 0);
        colour_set__add(set, named(LCh(30, 40, 90), "d"), 0);
        colour_set__set_sort_tolerances(r.tL, r.tC, r.th);
        set.changed = false;
        // Sorting marks the set changed even when the order stays the same, as in the hue-first
        // row without tolerance.
        colour_set__sort_LCh(set, r.order, 1, 1, 0, 5);
        EXPECT_EQ(names(set), r.expected);
        EXPECT_TRUE(set.changed);
    }
    colour_set__stop();
}

TEST_F(ColourSet, SortsAreStable) {
    colour_set set;
    for (const char* name : {"p", "q", "r"})
        colour_set__add(set, named(LCh(50, 20, 30), name), 0);
    colour_set__add(set, named(LCh(10, 20, 30), "s"), 0);
    // p, q and r are equal in L, C and h, so only the dark "s" moves ahead of them and the three
    // keep their insertion order.
    colour_set__sort_LCh(set, 0, 1, 1, 0, 5);
    EXPECT_EQ(names(set), (std::vector<std::string>{"s", "p", "q", "r"}));

    colour_set by_difference;
    colour_set__add(by_difference, named(Lab(50, 0, 4), "four"), 0);
    colour_set__add(by_difference, named(Lab(50, 3, 0), "three"), 0);
    colour_set__add(by_difference, named(Lab(50, 0, 3.0002f), "also three"), 0);
    colour_set__add(by_difference, named(Lab(50, 1, 0), "one"), 0);
    // The distances from the reference are 4, 3, 3.0002 and 1.
    colour_set__sort_by_difference(by_difference, Lab(50, 0, 0), 0, 1, 1, 0, 5);
    EXPECT_EQ(names(by_difference),
              (std::vector<std::string>{"one", "three", "also three", "four"}));
}

// A count of 0 gives only the two ends. A count of 3 gives five XYZ colours in equal steps, so X
// rises by (50 - 10) / 4 = 10, Y by 5, and Z stays at 30.
TEST_F(ColourSet, IntermediateColoursAreEvenlySpacedInXYZ) {
    const colour first = named(colour__build(colour_CIE_XYZ, 1, 1, 10, 20, 30), "first");
    const colour last = named(colour__build(colour_CIE_XYZ, 1, 1, 50, 40, 30), "last");
    const colour_set ends = colour_set__intermediate_colours(first, last, 0, 1, 1, 0, 5);
    EXPECT_EQ(names(ends), (std::vector<std::string>{"first", "last"}));

    const colour_set five = colour_set__intermediate_colours(first, last, 3, 1, 1, 0, 5);
    ASSERT_EQ(colour_set__count(five), 5);
    const float X[] = {10, 20, 30, 40, 50};
    const float Y[] = {20, 25, 30, 35, 40};
    std::size_t i = 0;
    for (const colour_set_entry& e : five.entries) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.value.kind, colour_CIE_XYZ);
        EXPECT_NEAR(e.value.coordinates[0], X[i], 1e-4);
        EXPECT_NEAR(e.value.coordinates[1], Y[i], 1e-4);
        EXPECT_NEAR(e.value.coordinates[2], 30.0f, 1e-4);
        ++i;
    }
}

// An empty set gives no answer. The first entry becomes the standard and is named "standard" if it
// has no name. The remaining entries become batches, and an unnamed batch is named by its index
// among the batches, so the named one at index 1 keeps "kept". Times and values are copied, and
// the set itself is not changed.
TEST_F(ColourSet, StandardAndBatchesNameTheUnnamed) {
    colour_set set;
    EXPECT_FALSE(colour_set__standard_and_batches(set).has_value());

    colour_set__add(set, Lab(1, 0, 0), 100);
    auto one = colour_set__standard_and_batches(set);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->standard.value.name, "standard");
    EXPECT_EQ(one->standard.time, 100u);
    EXPECT_TRUE(one->batches.empty());

    colour_set__add(set, Lab(2, 0, 0), 101);
    colour_set__add(set, named(Lab(3, 0, 0), "kept"), 102);
    colour_set__add(set, Lab(4, 0, 0), 103);
    auto split = colour_set__standard_and_batches(set);
    ASSERT_EQ(split->batches.size(), 3u);
    EXPECT_EQ(split->batches[0].value.name, "batch 0");
    EXPECT_EQ(split->batches[1].value.name, "kept");
    EXPECT_EQ(split->batches[2].value.name, "batch 2");
    EXPECT_EQ(split->batches[2].time, 103u);
    EXPECT_FLOAT_EQ(split->batches[2].value.coordinates[0], 4.0f);
    EXPECT_FALSE(set.entries.front().value.name.has_value()) << "the set itself is unchanged";
}

} // namespace
