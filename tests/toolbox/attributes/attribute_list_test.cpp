/*
 * Tests attribute lists. Lookup keys are uppercased descriptors, double quotes are stored as two
 * single quotes, and duplicate keys are refused. The tests also cover renaming, ownership on
 * destroy and remove, the type check on add, the default attribute across copy and assignment,
 * equality and the text listing.
 */
#include "tests/toolbox/attributes/attribute_fixture.h"
#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(AttributeList, KeysIgnoreLetterCaseWhileDescriptorsKeepIt) {
    C_attribute_list list;
    C_attribute& shade = list.add_attribute("Shade \"A\"", C_attribute_value("red"), "c\"x", 2);
    // The quote in "Shade \"A\"" is stored as '' in the descriptor and the comment; name()
    // uppercases the descriptor, so the lowercase "shade ''a''" finds the same attribute.
    EXPECT_EQ(shade.descriptor(), "Shade ''A''");
    EXPECT_EQ(shade.name(), "SHADE ''A''");
    EXPECT_EQ(shade.comment(), "c''x");
    EXPECT_EQ(&list.find_attribute("shade ''a''", false), &shade);
    try {
        // This name differs only in letter case, so it clashes; the exception carries the
        // uppercased key and the list still holds one attribute.
        list.add_attribute("SHADE ''a''", C_attribute_value(true), "", 0);
        FAIL();
    } catch (const E_object_already_exists& e) {
        EXPECT_EQ(e.text(), "SHADE ''A''");
    }
    EXPECT_EQ(list.count(true), 1u);
}

TEST(AttributeList, RenameRefilesAndAClashChangesNothing) {
    C_attribute_list list;
    C_attribute& a = list.add_attribute("a", C_attribute_value(true), "", 0);
    list.add_attribute("b", C_attribute_value(false), "", 0);
    a.make_default();

    // A clashing rename throws and leaves the descriptor and the membership as they were.
    EXPECT_THROW(a.rename("B"), E_object_already_exists);
    EXPECT_EQ(a.descriptor(), "a");
    EXPECT_TRUE(list.holds(a));

    // The attribute is refiled under ALPHA and keeps its default mark, but it moves to the end of
    // the list, so it is now at index 1 behind "b".
    a.set_descriptor("Alpha"); // held by a list: a rename
    EXPECT_EQ(a.name(), "ALPHA");
    EXPECT_EQ(&list.find_attribute("alpha", false), &a);
    EXPECT_FALSE(list.contains("a"));
    EXPECT_TRUE(a.is_default());
    EXPECT_EQ(list.attribute_at(1).descriptor(), "Alpha"); // added again at the end

    // The manager's rename keeps the place and carries the descriptor along.
    list.rename(a, "ALPHA", "first");
    // The list's own rename keeps the attribute at its position and sets the new descriptor.
    EXPECT_EQ(a.descriptor(), "first");
    EXPECT_EQ(&list.find_attribute("FIRST", false), &a);
}

TEST(AttributeList, DestroyDeletesOnlyHeldAttributes) {
    C_attribute_list list;
    list.add_attribute("a", C_attribute_value(true), "", 0).make_default();
    list.add_attribute("b", C_attribute_value(true), "", 0);
    // The destroyed attribute was the default, so the list is left with no default.
    list.find_attribute("a", false).destroy();
    EXPECT_FALSE(list.contains("a"));
    EXPECT_FALSE(list.has_default());
    EXPECT_EQ(list.count(true), 1u);

    // A free attribute belongs to its creator; destroy must not delete it.
    C_attribute free_attribute("free", C_attribute_value(true), "", 0);
    EXPECT_THROW(free_attribute.destroy(), E_object_not_managed);

    // One removed through the list is handed back alive.
    C_attribute& b = list.find_attribute("b", false);
    // After removal the test owns b, so the unique_ptr deletes it at the end of the test.
    list.remove(b, true);
    std::unique_ptr<C_attribute> owned(&b);
    EXPECT_EQ(owned->descriptor(), "b");
    EXPECT_EQ(list.count(true), 0u);
}

TEST(AttributeList, OnlyAttributesAreAccepted) {
    C_attribute_list list;
    C_managed_object plain;
    // Adding an object that is not an attribute throws the base library error and leaves the list
    // empty.
    EXPECT_THROW(list.add(plain), E_tanagrin_error);
    EXPECT_EQ(list.count(true), 0u);
}

TEST(AttributeList, CopyCarriesNoDefaultAssignmentTakesTheSourcesDefaultOrFirst) {
    C_attribute_list source = attribute_fixture::every_kind();
    source.set_default("count");

    // A copy holds the same attributes, including the hidden one, but no default.
    const C_attribute_list copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_FALSE(copy.has_default());
    EXPECT_TRUE(copy.find_attribute("hidden one", true).is_hidden());

    C_attribute_list assigned;
    assigned.add_attribute("old", C_attribute_value(true), "", 0);
    // Assignment drops the old contents and takes the source's default, here COUNT.
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_FALSE(assigned.contains("old"));
    EXPECT_TRUE(assigned.is_default("COUNT"));

    source.set_default("");
    assigned = source;
    // When the source has no default, the first attribute, Flag, becomes the default.
    EXPECT_TRUE(assigned.is_default("FLAG"));

    assigned = C_attribute_list();
    EXPECT_EQ(assigned.count(true), 0u);
    EXPECT_FALSE(assigned.has_default());

    C_attribute_list& self = source;
    // Self-assignment keeps every attribute, so the count still matches a fresh fixture.
    source = self;
    EXPECT_EQ(source.count(true), attribute_fixture::every_kind().count(true));
}

TEST(AttributeList, EqualityIgnoresCommentsFlagsAndDefault) {
    C_attribute_list a;
    a.add_attribute("x", C_attribute_value(std::int32_t{1}), "one", 1);
    C_attribute_list b;
    b.add_attribute("x", C_attribute_value(std::int32_t{1}), "two", 2).hide();
    b.set_default("x");
    // Comments, the number argument, hiding and the default are all ignored in the comparison; an
    // extra attribute or a descriptor of different letter case makes the lists unequal.
    EXPECT_TRUE(a == b);
    b.add_attribute("y", C_attribute_value(std::int32_t{1}), "", 0);
    EXPECT_FALSE(a == b);
    C_attribute_list c;
    c.add_attribute("X", C_attribute_value(std::int32_t{1}), "", 0);
    EXPECT_FALSE(a == c); // descriptors compare with their letter case
}

TEST(AttributeList, Listing) {
    C_attribute_list inner;
    inner.add_attribute("i", C_attribute_value(std::int32_t{-3}), "", 0);
    C_attribute_list list;
    list.add_attribute("b", C_attribute_value(true), "", 0);
    list.add_attribute("f", C_attribute_value(0.5f), "", 0);
    list.add_attribute("s", C_attribute_value("say \"x\""), "", 0).hide();
    list.add_attribute("n", C_attribute_value(std::uint64_t{255}), "", 0);
    list.add_attribute("t", C_attribute_value(C_attribute_value::seconds{12}), "", 0);
    list.add_attribute("l", C_attribute_value(inner), "", 0);
    // Each attribute gives one "descriptor=value" line, hidden ones included. A bool prints as 1,
    // a float is padded with three decimals, a uint64 prints as 16 hex digits and seconds as a
    // plain count. Quotes are doubled, and a nested list is inlined with its own newline, which
    // gives the "\n\n" at the end.
    EXPECT_EQ(list.listing(), "b=1\n"
                              "f=  0.500\n"
                              "s=say ''x''\n"
                              "n=00000000000000FF\n"
                              "t=12\n"
                              "l=i=-3\n\n");
    EXPECT_EQ(list.attribute_at(0).listing_line(), "b=1\n");
}

} // namespace
