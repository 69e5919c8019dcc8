/*
 * Checks C_attribute_value as a tagged value. Each constructor fixes a kind, which kind() and
 * kind_name() report and to_text() renders, and a typed as_ read throws E_attribute_type_mismatch
 * unless the kind matches. Setters switch the kind in place. Equality needs equal kinds, allows a
 * small tolerance for floats and ignores comments inside lists. A list payload is a deep copy, and
 * set_list refuses a list whose nesting reaches attribute_limits::max_list_depth, leaving the
 * value empty.
 */
#include "toolbox/attributes/attribute_limits.h"
#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

// The one-entry list built here gives the list-kind row something to hold; its display text is the
// fixed "<attribute_type_list>", not its contents.
TEST(AttributeValue, KindsNamesAndDisplayTexts) {
    C_attribute_list one;
    one.add_attribute("x", C_attribute_value(true), "", 0);
    const struct {
        C_attribute_value value;
        std::uint32_t kind;
        const char* name;
        std::string text;
    } cases[] = {
        {C_attribute_value(), kind_none, "<Unknown>", "<Unknown>"},
        {C_attribute_value(true), kind_bool, "Bool", "true"},
        {C_attribute_value(false), kind_bool, "Bool", "false"},
        {C_attribute_value(0.5f), kind_float, "float", "0.500000"},
        {C_attribute_value(-2.0f / 3.0f), kind_float, "float", "-0.666667"},
        {C_attribute_value(std::int32_t{-42}), kind_integer_32, "integer_32", "-42"},
        {C_attribute_value(C_attribute_value::seconds{0}), kind_seconds_elapsed, "seconds_elapsed",
         attribute_text__date(0)},
        {C_attribute_value("it's \"so\""), kind_string, "string", "it's ''so''"},
        {C_attribute_value(one), kind_list, "list", "<attribute_type_list>"},
        {C_attribute_value(std::uint64_t{0xABCDEF}), kind_natural_64, "natural_64",
         "0000000000ABCDEF"},
    };
    // SCOPED_TRACE labels each failure with its row, since all rows share one loop. The float
    // padding branch only pads texts shorter than seven characters. Both float rows here are
    // longer ("0.500000" has eight characters), so they are compared as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.text);
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_STREQ(c.value.kind_name(), c.name);
        // Floats are padded on the left to seven characters.
        EXPECT_EQ(c.value.to_text(), c.kind == kind_float && c.text.size() < 7
                                         ? std::string(7 - c.text.size(), ' ') + c.text
                                         : c.text);
    }
    // kind_name can also be called with a raw code. A code no kind uses, such as 99, yields the
    // same "<Unknown>" as an empty value.
    EXPECT_STREQ(C_attribute_value::kind_name(99), "<Unknown>");
}

TEST(AttributeValue, TypedReadsCheckTheKindAndWritesChangeIt) {
    C_attribute_value value(std::int32_t{3});
    EXPECT_EQ(value.as_integer_32(), 3);
    // Each lambda wraps one typed read that does not match integer_32, so a single loop can expect
    // the mismatch exception from all six.
    const std::function<void()> wrong_reads[] = {
        [&] { (void)value.as_bool(); },       [&] { (void)value.as_float(); },
        [&] { (void)value.as_natural_64(); }, [&] { (void)value.as_seconds_elapsed(); },
        [&] { (void)value.as_string(); },     [&] { (void)value.as_list(); },
    };
    for (const auto& read : wrong_reads)
        EXPECT_THROW(read(), E_attribute_type_mismatch);

    // set_string changes the kind, so the read that succeeded above now throws, and set_natural_64
    // switches it once more.
    value.set_string("text");
    EXPECT_EQ(value.kind(), kind_string);
    EXPECT_EQ(value.as_string(), "text");
    EXPECT_THROW((void)value.as_integer_32(), E_attribute_type_mismatch);
    value.set_natural_64(7);
    EXPECT_EQ(value.as_natural_64(), 7u);
}

TEST(AttributeValue, Equality) {
    // a and b differ in comment, in properties word (0 against 9) and by 0.0004 in the float. The
    // "lists ignore comments" row still expects them to compare equal.
    C_attribute_list a;
    a.add_attribute("x", C_attribute_value(1.0f), "", 0);
    C_attribute_list b;
    b.add_attribute("x", C_attribute_value(1.0004f), "other comment", 9);
    const struct {
        const char* what;
        C_attribute_value left, right;
        bool equal;
    } cases[] = {
        {"two empty values", C_attribute_value(), C_attribute_value(), false},
        {"different kinds", C_attribute_value(std::int32_t{1}), C_attribute_value(true), false},
        {"floats within tolerance", C_attribute_value(1.0f), C_attribute_value(1.0004f), true},
        {"floats beyond tolerance", C_attribute_value(1.0f), C_attribute_value(1.0006f), false},
        {"texts exact", C_attribute_value("a"), C_attribute_value("A"), false},
        {"seconds", C_attribute_value(C_attribute_value::seconds{5}),
         C_attribute_value(C_attribute_value::seconds{5}), true},
        {"natural", C_attribute_value(std::uint64_t{1} << 40),
         C_attribute_value(std::uint64_t{1} << 41), false},
        {"lists ignore comments", C_attribute_value(a), C_attribute_value(b), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.left == c.right, c.equal);
    }
}

TEST(AttributeValue, ListsAreDeepCopies) {
    C_attribute_list list;
    list.add_attribute("x", C_attribute_value(std::int32_t{1}), "", 0);
    // The value copies the list when constructed, so setting x to 2 in the source afterwards
    // leaves the stored 1. Copy construction and assignment likewise keep their own copies when
    // set_list later replaces the original's payload.
    C_attribute_value value(list);
    list.find_attribute("x", false).set_integer_32(2);
    EXPECT_EQ(value.as_list().find_attribute("x", false).as_integer_32(), 1);

    C_attribute_value copy(value);
    C_attribute_value assigned;
    assigned = value;
    value.set_list(list);
    EXPECT_EQ(copy.as_list().find_attribute("x", false).as_integer_32(), 1);
    EXPECT_EQ(assigned.as_list().find_attribute("x", false).as_integer_32(), 1);
    EXPECT_EQ(value.as_list().find_attribute("x", false).as_integer_32(), 2);
}

// A value refuses a list that would make its holder deeper than the readers accept, so that
// nothing the library writes is refused when read back.
TEST(AttributeValue, SetListRefusesListsBeyondTheDepthLimit) {
    C_attribute_list list;
    list.add_attribute("leaf", C_attribute_value(true), "", 0);
    // Each pass wraps the current list one level deeper until depth() is one below the limit.
    // Wrapping once more then gives a list exactly at the limit, which a value must refuse because
    // holding it would make the holder deeper still.
    while (list.depth() < attribute_limits::max_list_depth - 1) {
        C_attribute_list outer;
        outer.add_attribute("level", C_attribute_value(list), "", 0);
        list = outer;
    }
    EXPECT_NO_THROW(C_attribute_value{list});
    C_attribute_list too_deep;
    too_deep.add_attribute("level", C_attribute_value(list), "", 0);
    EXPECT_EQ(too_deep.depth(), attribute_limits::max_list_depth);
    C_attribute_value value;
    // The refused set_list leaves the value at kind_none rather than partly set.
    EXPECT_THROW(value.set_list(too_deep), E_tanagrin_error);
    EXPECT_EQ(value.kind(), kind_none);
}

} // namespace
