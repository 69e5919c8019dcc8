/*
 * Tests the common_strings list through its free functions: init or create set a list up, append
 * adds a text after the last counted one, set writes any slot below the capacity, join
 * concatenates two lists and free empties one. Together they pin the growth step of ten slots and
 * the cutting of texts to the fixed slot buffers that create makes. They also pin what at and get
 * return for slots that hold no text.
 */
#include "toolbox/foundation/common_strings.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a missing text into the visible "(null)" so that a comparison reports it instead of
// dereferencing a null pointer.
std::string at(const common_strings& list, std::uint32_t index) {
    const std::string* text = common__strings_at(list, index);
    return text ? *text : "(null)";
}

// A list from init starts with no slots; the tenth append still fits, and the eleventh grows the
// capacity from 10 to 20.
TEST(CommonStrings, AppendingGrowsByTenAndStoresNullAsEmpty) {
    common_strings list;
    common__strings_init(list);
    EXPECT_EQ(common__strings_capacity(list), 0u);
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(common__strings_append(list, ("text " + std::to_string(i)).c_str()), i + 1);
    EXPECT_EQ(common__strings_capacity(list), 10u);
    // A null text is appended like any other, counts as the eleventh entry, and reads back as the
    // placeholder checked below.
    EXPECT_EQ(common__strings_append(list, nullptr), 11u);
    EXPECT_EQ(common__strings_capacity(list), 20u);
    EXPECT_EQ(common__strings_count(list), 11u);
    EXPECT_EQ(at(list, 0), "text 0");
    EXPECT_EQ(at(list, 9), "text 9");
    EXPECT_EQ(at(list, 10), "<Empty>");
    // Slots past the count exist up to the capacity but hold nothing yet.
    EXPECT_EQ(common__strings_at(list, 11), nullptr);
    // get answers with an empty optional where at gives a null pointer, and with a copy of the
    // text for a filled slot.
    EXPECT_EQ(common__strings_get(list, 11), std::nullopt);
    EXPECT_EQ(common__strings_at(list, 20), nullptr);
    EXPECT_EQ(common__strings_get(list, 20), std::nullopt);
    EXPECT_EQ(common__strings_get(list, 3), "text 3");
}

TEST(CommonStrings, FixedSlotsCutTextsWhileGrownSlotsKeepThemWhole) {
    common_strings list;
    // Eight slots with buffers of 12 characters each, zero included, so at most 11 characters are
    // kept per slot.
    common__strings_create(list, 8, 12);
    EXPECT_EQ(common__strings_capacity(list), 8u);
    EXPECT_EQ(common__strings_count(list), 0u);
    const std::string long_text(20, 'x');
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {long_text.c_str(), "xxxxxxxxxxx"}, // 20 characters: the first 11 fit
        {"exactly12chr", "exactly12ch"},    // 12 characters do not fit with the zero
        {"eleven char", "eleven char"},     // 11 characters fit
        {"", ""},
        {nullptr, "<Empty>"},
    };
    std::uint32_t slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        common__strings_append(list, c.text);
        // Each case lands in the next slot, so slot follows the count.
        EXPECT_EQ(at(list, slot++), c.stored);
    }
    // Filling all eight fixed slots makes the next append the first one that has to grow the list.
    while (common__strings_count(list) < 8)
        common__strings_append(list, "filler");
    EXPECT_EQ(common__strings_append(list, long_text.c_str()), 9u);
    // Growth adds ten slots to the eight created ones: 8 + 10 = 18. The new slot has no fixed
    // buffer, so all 20 characters survive.
    EXPECT_EQ(common__strings_capacity(list), 18u);
    EXPECT_EQ(at(list, 8), long_text);
}

TEST(CommonStrings, SetReplacesWithinTheCapacityOnly) {
    common_strings list;
    common__strings_create(list, 8, 12);
    common__strings_append(list, "first");
    // Slot 3 lies below the capacity, so set writes into its fixed buffer and cuts the text to 11
    // characters, while the count stays at 1.
    common__strings_set(list, 3, "a replacement text");
    EXPECT_EQ(at(list, 3), "a replaceme");
    common__strings_set(list, 0, nullptr);
    EXPECT_EQ(at(list, 0), "<Empty>");
    EXPECT_EQ(common__strings_count(list), 1u);

    // Besides throwing, the failed set prints its error line to standard output, captured here to
    // check the exact text.
    testing::internal::CaptureStdout();
    try {
        common__strings_set(list, 8, "too far");
        ADD_FAILURE() << "setting slot 8 of 8 must fail";
    } catch (const E_tanagrin_error& error) {
        EXPECT_EQ(error.function(), "common__strings_set");
        EXPECT_EQ(error.message(), "insuficcient space for new string");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** ERROR: [common__strings_set]: 'insuficcient space for new string'.\n");
    // The failed set leaves the capacity at 8 instead of growing the list.
    EXPECT_EQ(common__strings_capacity(list), 8u);
}

TEST(CommonStrings, SetOnSlotsWithoutAFixedBufferStoresTheWholeText) {
    // A grown slot, and a slot of a list made without a slot length, have no buffer to write
    // into; the text is stored whole rather than written past the old text or through null.
    common_strings grown;
    // One slot of four characters: "abc" fills it exactly with its zero, and "de" forces growth to
    // 11 slots, so slot 1 is a grown slot.
    common__strings_create(grown, 1, 4);
    common__strings_append(grown, "abc");
    common__strings_append(grown, "de");
    common__strings_set(grown, 1, "a much longer text");
    EXPECT_EQ(at(grown, 1), "a much longer text");
    // Slot 5 lies within the capacity of 11 but beyond the count, and set fills it without raising
    // the count of 2.
    common__strings_set(grown, 5, "unused slot");
    EXPECT_EQ(at(grown, 5), "unused slot");
    EXPECT_EQ(common__strings_count(grown), 2u);

    common_strings plain;
    // A slot length of 0 gives three slots without buffers; untouched ones stay null, as slot 0
    // shows.
    common__strings_create(plain, 3, 0);
    common__strings_set(plain, 2, "anything");
    EXPECT_EQ(at(plain, 2), "anything");
    EXPECT_EQ(common__strings_at(plain, 0), nullptr);
}

TEST(CommonStrings, JoinKeepsOrderAndFreesWhenAsked) {
    common_strings a, b;
    common__strings_init(a);
    // a grows from init while b has fixed buffers of 16, so the join must take texts from both
    // kinds of slot.
    common__strings_create(b, 5, 16);
    common__strings_append(a, "a0");
    common__strings_append(a, "a1");
    for (const char* text : {"b0", "b1", "b2"})
        common__strings_append(b, text);

    // The keeping pass runs first, so both inputs are still intact for the freeing pass.
    for (bool free_inputs : {false, true}) {
        SCOPED_TRACE(free_inputs ? "freeing" : "keeping");
        common_strings joined = common__strings_join(a, b, free_inputs, free_inputs);
        // ASSERT ends the pass before the loop indexes slots that might not exist.
        ASSERT_EQ(common__strings_count(joined), 5u);
        const char* expected[] = {"a0", "a1", "b0", "b1", "b2"};
        for (std::uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(at(joined, i), expected[i]);
        // Only slots below the count are joined: b's unused fixed buffers are not texts.
        EXPECT_EQ(common__strings_capacity(joined), 10u);
    }
    // After the freeing pass both inputs are emptied down to no slots at all.
    EXPECT_EQ(common__strings_count(a), 0u);
    EXPECT_EQ(common__strings_capacity(a), 0u);
    EXPECT_EQ(common__strings_count(b), 0u);
    EXPECT_EQ(common__strings_capacity(b), 0u);
    // Freeing keeps the slot length that create gave b.
    EXPECT_EQ(b.slot_length, 16u);
}

TEST(CommonStrings, FreedListCanBeFilledAgain) {
    common_strings list;
    common__strings_create(list, 2, 4);
    common__strings_append(list, "abc");
    // Freeing drops the texts and the slots, so slot 0 is null again.
    common__strings_free(list);
    EXPECT_EQ(common__strings_at(list, 0), nullptr);
    // No fixed buffers remain, so new texts are stored whole.
    EXPECT_EQ(common__strings_append(list, "abcdefgh"), 1u);
    EXPECT_EQ(at(list, 0), "abcdefgh");
    // The first append after freeing grows by the usual ten slots.
    EXPECT_EQ(common__strings_capacity(list), 10u);
}

} // namespace
