/*
 * Tests the compact bracketed text form of attribute lists and values. An attribute encodes as a
 * quoted name group, an upper-case kind tag and a payload in square brackets, then brace groups
 * for comment, properties, hidden flag and modification time. The tests check round trips, exact
 * output, lenient payload reading, defaults for missing brace groups, and behaviour on malformed,
 * duplicate, deeply nested and very long input. encode_bracketed adds one outer bracket pair to
 * what encode writes. The last test drives attribute_text__extract_group, the bracket matcher that
 * skips delimiters inside quotes.
 */
#include "tests/toolbox/attributes/attribute_fixture.h"
#include "toolbox/attributes/attribute_limits.h"
#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Lists names in position order. count(true) includes hidden attributes, so none are skipped.
std::vector<std::string> descriptors(const C_attribute_list& list) {
    std::vector<std::string> names;
    for (std::size_t p = 0; p < list.count(true); ++p)
        names.push_back(list.attribute_at(p).descriptor());
    return names;
}

// Compares what the compact form carries beyond list equality: comments, property words,
// hidden flags and modification times, at every level.
void expect_same_details(const C_attribute_list& expected, const C_attribute_list& actual) {
    // ASSERT_EQ ends this call on a count mismatch, so attribute_at below never indexes past the
    // shorter list. Nested lists are compared by recursing with the same checks.
    ASSERT_EQ(expected.count(true), actual.count(true));
    for (std::size_t p = 0; p < expected.count(true); ++p) {
        const C_attribute& e = expected.attribute_at(p);
        const C_attribute& a = actual.attribute_at(p);
        SCOPED_TRACE(e.descriptor());
        EXPECT_EQ(e.comment(), a.comment());
        EXPECT_EQ(e.properties(), a.properties());
        EXPECT_EQ(e.is_hidden(), a.is_hidden());
        EXPECT_EQ(e.modified(), a.modified());
        EXPECT_EQ(e.name(), a.name());
        if (e.nested_list() != nullptr) {
            ASSERT_NE(a.nested_list(), nullptr);
            expect_same_details(*e.nested_list(), *a.nested_list());
        }
    }
}

TEST(CompactForm, NestedListWithEveryKindRoundTrips) {
    const C_attribute_list original = attribute_fixture::every_kind();
    // A round trip must meet three tests. The decoded list equals the original, the details that
    // == ignores survive, and re-encoding gives byte-identical text.
    const std::string text = original.encode_bracketed();

    C_attribute_list decoded;
    decoded.decode_bracketed(text);
    EXPECT_TRUE(decoded == original) << text;
    expect_same_details(original, decoded);
    EXPECT_EQ(decoded.encode_bracketed(), text);

    // Quotes were replaced on the way in, so the decoded texts are the replaced ones.
    EXPECT_EQ(decoded.find_attribute("SAMPLE NAME", true).as_string(), "Red ''lacquer'' [12] {x}");
    // Keys ignore case, as the duplicate-key test below shows, so both spellings reach the same
    // attribute.
    EXPECT_EQ(decoded.find_attribute("sample name", true).comment(), "quoted ''comment''");
    // Float payloads keep three decimals (1.23456 is written as 1.235 below), so the expected
    // value is the rounded one.
    EXPECT_FLOAT_EQ(decoded.find_attribute("ratio", true).as_float(), -1.235f);
    EXPECT_EQ(decoded.find_attribute("count", true).properties(), -1);
    // The note's brackets and braces sit inside quotes, so the group matcher skips them and the
    // payload comes back unbroken at the second nesting level.
    const C_attribute_list nested = decoded.find_attribute("nested", true).as_list();
    const C_attribute_list inner = nested.find_attribute("inner", true).as_list();
    EXPECT_EQ(inner.find_attribute("note", true).as_string(), "a ] b } c [ d { e");
}

TEST(CompactForm, WritesTheDocumentedText) {
    C_attribute_list list;
    C_attribute& flag = list.add_attribute("Flag", C_attribute_value(true), "c", 2);
    flag.hide();
    // hide() touches the modification time, so the time is set after hiding to get a fixed 77 in
    // the output.
    flag.set_modified(77);
    C_attribute& half = list.add_attribute("Half", C_attribute_value(0.5f), "", 0);
    half.set_modified(5);
    // Each attribute is seven groups in fixed order: name, tag, payload, comment, properties,
    // hidden flag and modified time. A float payload is right-aligned in seven characters with
    // three decimals, so 0.5 is written as "  0.500".
    EXPECT_EQ(list.encode(), "[\"Flag\"][BOOL][1]{\"c\"}{2}{1}{77}"
                             "[\"Half\"][FLOAT][  0.500]{\"\"}{0}{0}{5}");

    // A lone value encodes only its tag and payload groups. natural_64 is written as sixteen
    // upper-case hex digits, and an empty value writes nothing at all.
    const struct {
        C_attribute_value value;
        std::string encoded;
    } cases[] = {
        {C_attribute_value(1.23456f), "[FLOAT][  1.235]"},
        {C_attribute_value(std::int32_t{-7}), "[INTEGER_32][-7]"},
        {C_attribute_value(C_attribute_value::seconds{4000000000u}),
         "[SECONDS_ELAPSED][4000000000]"},
        {C_attribute_value(std::uint64_t{1}), "[NATURAL_64][0000000000000001]"},
        {C_attribute_value("say \"hi\""), "[STRING][\"say ''hi''\"]"},
        {C_attribute_value(C_attribute_list()), "[LIST][]"},
        {C_attribute_value(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(c.value.encode(), c.encoded);
    }
    EXPECT_EQ(C_attribute_list().encode(), "");
    EXPECT_EQ(C_attribute_list().encode_bracketed(), "[]");
}

// Payload reading skips junk before the digits and stops after what it can use. " x -12.5" gives
// -12, and an integer too large clamps to INT_MAX. For natural_64, "xyz" is skipped, sixteen hex
// digits are read in either case, and the trailing "99" is ignored.
TEST(CompactForm, DecodesPayloadsLeniently) {
    const struct {
        const char* text;
        C_attribute_value expected;
    } cases[] = {
        {"[BOOL][x1]", C_attribute_value(true)},
        {"[INTEGER_32][ x -12.5]", C_attribute_value(std::int32_t{-12})},
        {"[INTEGER_32][99999999999999999999]", C_attribute_value(std::int32_t{INT_MAX})},
        {"[FLOAT][  2.5e1]", C_attribute_value(25.0f)},
        {"[SECONDS_ELAPSED][4294967295]", C_attribute_value(C_attribute_value::seconds{~0u})},
        {"[NATURAL_64][xyz0123456789abcdef99]",
         C_attribute_value(std::uint64_t{0x0123456789ABCDEFull})},
        {"[STRING][\"\"]", C_attribute_value("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        C_attribute_value value;
        ASSERT_TRUE(value.decode(c.text).has_value());
        EXPECT_TRUE(value == c.expected) << value.to_text();
    }
}

// A has no brace groups, B has all four and C has two. A missing group must not take the next
// attribute's name group, so each keeps its own name.
TEST(CompactForm, MissingTrailingGroupsTakeDefaultsWithoutStealingTheNextAttributes) {
    C_attribute_list list;
    list.decode("[\"A\"][BOOL][1]"
                "[\"B\"][BOOL][0]{\"cb\"}{9}{1}{77}"
                "[\"C\"][INTEGER_32][3]{\"cc\"}{4294967295}");
    ASSERT_EQ(descriptors(list), (std::vector<std::string>{"A", "B", "C"}));
    const C_attribute& a = list.attribute_at(0);
    EXPECT_EQ(a.comment(), "");
    EXPECT_EQ(a.properties(), 0);
    EXPECT_FALSE(a.is_hidden());
    // A missing modification time defaults to the time of decoding, allowed here to be within five
    // seconds of now.
    EXPECT_NEAR(static_cast<double>(a.modified()), static_cast<double>(attribute_text__now()), 5);
    const C_attribute& b = list.attribute_at(1);
    EXPECT_EQ(b.comment(), "cb");
    EXPECT_EQ(b.properties(), 9);
    EXPECT_TRUE(b.is_hidden());
    EXPECT_EQ(b.modified(), 77u);
    const C_attribute& c = list.attribute_at(2);
    // 4294967295 in the properties slot reads back as -1, the signed 32-bit wrap of that value.
    // C's absent hidden group still defaults to visible.
    EXPECT_EQ(c.properties(), -1);
    EXPECT_FALSE(c.is_hidden());
}

// Malformed compact texts: decoding keeps the attributes read before the fault and never
// raises (a duplicate key is the one specified exception, tested below).
TEST(CompactForm, MalformedInputStopsAtTheFault) {
    // Each row names the fault, gives the text, and lists the attribute names that must survive
    // decoding, in order.
    const struct {
        const char* fault;
        std::string text;
        std::vector<std::string> kept;
    } cases[] = {
        {"empty text", "", {}},
        {"no groups at all", "just words", {}},
        {"empty brackets", "[]", {}},
        {"empty name", "[\"\"][BOOL][1]", {}},
        {"unquoted name", "[A][BOOL][1]", {}},
        {"one-character name group", "[\"][BOOL][1]", {}},
        {"kind none (no value) after a good one", "[\"A\"][BOOL][1][\"B\"]", {"A"}},
        {"unknown tag", "[\"A\"][BOOL][1][\"B\"][WHAT][1]", {"A"}},
        {"tag in lower case", "[\"A\"][bool][1]", {}},
        {"payload never closes", "[\"A\"][BOOL][1][\"B\"][INTEGER_32][1", {"A"}},
        {"quote never closes", "[\"A\"][STRING][\"open]", {}},
        {"string payload without quotes", "[\"A\"][STRING][abc]", {}},
        {"name never closes", "[\"A\"][BOOL][1][\"B", {"A"}},
        {"stray closers are skipped", "]]}}[\"A\"][BOOL][1]]]}}", {"A"}},
        {"list payload unbalanced", "[\"A\"][LIST][[\"B\"][BOOL][1]", {}},
        {"unbalanced deep nesting",
         [] {
             // 100000 list openings with no closers: the first list payload never closes, so
             // nothing is kept, and decode must still return without throwing.
             std::string deep;
             for (int i = 0; i < 100000; ++i)
                 deep += "[\"A\"][LIST][";
             return deep;
         }(),
         {}},
        {"comment brace never closes", "[\"A\"][BOOL][1]{\"c", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        C_attribute_list list;
        EXPECT_NO_THROW(list.decode(c.text));
        EXPECT_EQ(descriptors(list), c.kept);
        C_attribute_list bracketed;
        // The same text wrapped in one bracket pair must also not throw through decode_bracketed;
        // what it keeps is not checked.
        EXPECT_NO_THROW(bracketed.decode_bracketed("[" + c.text + "]"));
    }
}

TEST(CompactForm, DuplicateKeyRaisesAndKeepsTheEarlierAttributes) {
    C_attribute_list list;
    try {
        // Keys clash regardless of case. The exception carries the second spelling, and the
        // attribute read before the clash stays in the list.
        list.decode("[\"Name\"][BOOL][1][\"NAME\"][BOOL][0]");
        FAIL() << "a duplicate key must raise";
    } catch (const E_object_already_exists& e) {
        EXPECT_EQ(e.text(), "NAME");
    }
    EXPECT_EQ(descriptors(list), (std::vector<std::string>{"Name"}));
}

// Builds n list attributes L0 to L(n-1), each holding the next, with a bool leaf innermost and
// every bracket closed. For example, nested_text(1) is ["L0"][LIST][["leaf"][BOOL][1]].
std::string nested_text(unsigned levels) {
    std::string text;
    for (unsigned i = 0; i < levels; ++i)
        text += "[\"L" + std::to_string(i) + "\"][LIST][";
    text += "[\"leaf\"][BOOL][1]";
    for (unsigned i = 0; i < levels; ++i)
        text += "]";
    return text;
}

TEST(CompactForm, NestingIsBoundedByTheDepthLimit) {
    constexpr unsigned limit = attribute_limits::max_list_depth;

    // Exactly as deep as allowed: everything is read back.
    C_attribute_list deepest;
    // limit - 1 list levels plus the list holding the leaf give depth() equal to the limit, the
    // deepest a decoded list may be.
    deepest.decode(nested_text(limit - 1));
    EXPECT_EQ(deepest.depth(), limit);
    C_attribute_list reread;
    reread.decode(deepest.encode());
    EXPECT_TRUE(reread == deepest);

    // Thousands of balanced levels: the reader stops at the limit instead of recursing on.
    C_attribute_list hostile;
    // With 5000 balanced levels the reader keeps only the levels up to the limit, under one top
    // attribute, and that cut list still round-trips below.
    EXPECT_NO_THROW(hostile.decode(nested_text(5000)));
    EXPECT_EQ(hostile.depth(), limit);
    EXPECT_EQ(hostile.count(true), 1u);

    // What was read can be written and read again.
    C_attribute_list again;
    again.decode(hostile.encode());
    EXPECT_TRUE(again == hostile);
}

TEST(CompactForm, LongTextsDecode) {
    // A five-million-character string payload checks that group extraction and quote handling cope
    // with long texts.
    const std::string payload(5'000'000, 'x');
    C_attribute_list list;
    list.decode("[\"Big\"][STRING][\"" + payload + "\"]");
    ASSERT_EQ(list.count(true), 1u);
    EXPECT_EQ(list.find_attribute("big", false).as_string().size(), payload.size());
}

TEST(CompactForm, GroupExtractionSkipsQuotedDelimiters) {
    const std::string text = "ab[\"x]\"[\"y\"]]{\"[\"}";
    // In "ab[\"x]\"[\"y\"]]{\"[\"}", scanning from 0, the ']' at index 5 is inside quotes and the
    // '[' at 7 opens a pair closed at 11. The outer group therefore closes at 12 and end is 13,
    // one past it. The boolean chooses whether the delimiters are part of text.
    const auto with = attribute_text__extract_group(text, 0, '[', ']', true);
    ASSERT_TRUE(with.has_value());
    EXPECT_EQ(with->text, "[\"x]\"[\"y\"]]");
    EXPECT_EQ(with->end, 13u);
    const auto without = attribute_text__extract_group(text, 0, '[', ']', false);
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(without->text, "\"x]\"[\"y\"]");
    // The '[' inside the brace group's quotes is not a delimiter, so the brace group is the quoted
    // "[".
    const auto brace = attribute_text__extract_group(text, 0, '{', '}', false);
    ASSERT_TRUE(brace.has_value());
    EXPECT_EQ(brace->text, "\"[\"");
    // A barrier before the opening character means no group.
    EXPECT_FALSE(attribute_text__extract_group(text, 0, '{', '}', false, '[').has_value());
    // In "[[]" the inner pair closes but the outer never does, so there is no group. In "abc"
    // there is no opening character at all.
    EXPECT_FALSE(attribute_text__extract_group("[[]", 0, '[', ']', false).has_value());
    EXPECT_FALSE(attribute_text__extract_group("abc", 0, '[', ']', false).has_value());
}

} // namespace
