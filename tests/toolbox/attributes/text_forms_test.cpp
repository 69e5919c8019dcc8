/*
 * Tests two line-oriented text forms of attribute lists. The stream form is written by << and read
 * by >>. The keyed form is written to a file_stream by write and read back by read, with keys and
 * values padded into fixed columns and CRLF line ends. Each form is checked for round trips of the
 * fixture list, exact layout, failure on missing or out-of-place lines, and refusal of deep
 * nesting. Only the keyed form carries hidden flags and modification times, so the shared
 * comparison checks those on request.
 */
#include "tests/support/test_home.h"
#include "tests/toolbox/attributes/attribute_fixture.h"
#include "toolbox/attributes/attribute_limits.h"
#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Everything but the managed-object part must survive; `with_flags` adds hidden flags and times.
void expect_same(const C_attribute_list& expected, const C_attribute_list& actual,
                 bool with_flags) {
    // == alone ignores comments and properties inside lists, so the loop compares names, comments
    // and properties attribute by attribute and recurses into nested lists.
    EXPECT_TRUE(actual == expected);
    ASSERT_EQ(expected.count(true), actual.count(true));
    for (std::size_t p = 0; p < expected.count(true); ++p) {
        const C_attribute& e = expected.attribute_at(p);
        const C_attribute& a = actual.attribute_at(p);
        SCOPED_TRACE(e.descriptor());
        EXPECT_EQ(e.name(), a.name());
        EXPECT_EQ(e.comment(), a.comment());
        EXPECT_EQ(e.properties(), a.properties());
        if (with_flags) {
            EXPECT_EQ(e.is_hidden(), a.is_hidden());
            EXPECT_EQ(e.modified(), a.modified());
        }
        if (e.nested_list() != nullptr) {
            ASSERT_NE(a.nested_list(), nullptr);
            expect_same(*e.nested_list(), *a.nested_list(), with_flags);
        }
    }
}

TEST(StreamForm, NestedListWithEveryKindRoundTrips) {
    C_attribute_list original = attribute_fixture::every_kind();
    original.set_default("id");
    std::ostringstream out;
    out << original;

    std::istringstream in(out.str());
    C_attribute_list read;
    in >> read;
    expect_same(original, read, false);
    // The default was set as "id" and reads back as "ID", since default names are stored upper
    // case.
    EXPECT_TRUE(read.is_default("ID"));
}

TEST(StreamForm, Layout) {
    C_attribute_list list;
    list.add_attribute("Flag", C_attribute_value(true), "c", 2);
    list.add_attribute("Text", C_attribute_value("t"), "", 0);
    std::ostringstream out;
    out << list;
    // Each attribute is written as six lines and a blank line, with the kind code followed by its
    // name as a comment. With no default set, the [DEFAULT] line names the first attribute
    // upper-cased, while an empty list writes NONE SET.
    EXPECT_EQ(out.str(), "[ATTRIBUTE_COUNT]2\n"
                         "[DESCRIPTOR]\"Flag\"\n[KIND]1 // Bool\n[VALUE]1 // TRUE\n"
                         "[COMMENT]\"c\"\n[PROPERTIES]2\n\n"
                         "[DESCRIPTOR]\"Text\"\n[KIND]5 // string\n[VALUE]\"t\"\n"
                         "[COMMENT]\"\"\n[PROPERTIES]0\n\n"
                         "[DEFAULT]\"FLAG\"\n");
    std::ostringstream empty;
    empty << C_attribute_list();
    EXPECT_EQ(empty.str(), "[ATTRIBUTE_COUNT]0\n[DEFAULT]\"NONE SET\"\n");
}

TEST(StreamForm, TagsOutOfPlaceRaise) {
    const struct {
        const char* fault;
        std::string text;
    } cases[] = {
        {"empty input", ""},
        {"wrong first tag", "[COUNT]1\n"},
        {"fewer attributes than counted",
         "[ATTRIBUTE_COUNT]4000000000\n[DESCRIPTOR]\"a\"\n[KIND]3 // integer_32\n"
         "[VALUE]1\n[COMMENT]\"\"\n[PROPERTIES]0\n\n"},
        {"value line missing", "[ATTRIBUTE_COUNT]1\n[DESCRIPTOR]\"a\"\n[KIND]3\n[COMMENT]\"\"\n"},
        {"overlong tag", "[ATTRIBUTE_COUNT" + std::string(100000, 'X') + "]1\n"},
        {"default missing", "[ATTRIBUTE_COUNT]0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        std::istringstream in(c.text);
        C_attribute_list list;
        EXPECT_THROW(in >> list, E_unexpected_end_of_file);
    }
}

TEST(StreamForm, DeepNestingIsRefused) {
    std::string text;
    // Every kind-6 (list) line opens another counted list, so 5000 levels go past the depth limit
    // and the read raises.
    for (int i = 0; i < 5000; ++i)
        text += "[ATTRIBUTE_COUNT]1\n[DESCRIPTOR]\"a\"\n[KIND]6 // list\n";
    std::istringstream in(text);
    C_attribute_list list;
    EXPECT_THROW(in >> list, E_tanagrin_error);
}

C_attribute_list keyed_round_trip(const C_attribute_list& list, std::string& text) {
    // The inner scope ends the writing stream before the file is read back. The written text is
    // returned through the reference argument so the layout test can inspect it.
    const auto path = (quaspect_test::home() / "attributes.txt").string();
    {
        file_stream file = file__create(path);
        list.write(file);
        EXPECT_TRUE(file__close(file)) << path;
    }
    text = quaspect_test::read_file(path);
    file_stream file = file__open(path);
    C_attribute_list read;
    read.read(file);
    return read;
}

TEST(KeyedForm, NestedListWithEveryKindRoundTrips) {
    C_attribute_list original = attribute_fixture::every_kind();
    original.set_default("nested");
    for (std::size_t p = 0; p < original.count(true); ++p)
        original.attribute_at(p).set_modified(1000000000u + static_cast<std::uint32_t>(p));
    std::string text;
    const C_attribute_list read = keyed_round_trip(original, text);
    expect_same(original, read, true);
    EXPECT_TRUE(read.is_default("NESTED"));
}

TEST(KeyedForm, Layout) {
    C_attribute_list list;
    C_attribute& flag = list.add_attribute("Flag", C_attribute_value(true), "c", 2);
    flag.set_modified(1234);
    flag.hide();
    // hide() touches the modification time, so 1234 is set again after hiding.
    flag.set_modified(1234);
    std::string text;
    const C_attribute_list read = keyed_round_trip(list, text);
    // Keys fill 30 columns. A quoted value fills 40 with its quotes (1 + size + 1 + 38 - size).
    // Numbers are right-aligned in 40 columns, followed by a space or a // comment. A bool value
    // is written quoted as "true".
    const auto key = [](const std::string& k) { return k + std::string(30 - k.size(), ' '); };
    const auto quoted = [](const std::string& v) {
        return "\"" + v + "\"" + std::string(38 - v.size(), ' ');
    };
    const auto right = [](const std::string& v) { return std::string(40 - v.size(), ' ') + v; };
    const std::string expected_start = key("[ATTRIBUTE_COUNT]") + right("1") + " \r\n" +          //
                                       key("[DESCRIPTOR]") + quoted("Flag") + "\r\n" +            //
                                       key("[KIND]") + right("1") + " // Bool\r\n" +              //
                                       key("[VALUE]") + quoted("true") + "\r\n" +                 //
                                       key("[COMMENT]") + quoted("c") + "\r\n" +                  //
                                       key("[PROPERTIES]") + right("2") + " \r\n" +               //
                                       key("[HIDDEN]") + "TRUE" + std::string(36, ' ') + "\r\n" + //
                                       key("[MODIFIED]") + right("1234") + " // ";
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
    EXPECT_NE(text.find("\r\n" + key("[DEFAULT]") + quoted("FLAG") + "\r\n"), std::string::npos);
    EXPECT_TRUE(read.attribute_at(0).is_hidden());
    EXPECT_EQ(read.attribute_at(0).modified(), 1234u);

    std::string empty_text;
    const C_attribute_list empty = keyed_round_trip(C_attribute_list(), empty_text);
    EXPECT_EQ(empty.count(true), 0u);
    // In the keyed form NONE SET is written unquoted, padded to 40 columns.
    EXPECT_NE(empty_text.find(key("[DEFAULT]") + "NONE SET" + std::string(32, ' ') + "\r\n"),
              std::string::npos);
}

TEST(KeyedForm, TruncatedFileIsAClearError) {
    const auto path = quaspect_test::home() / "short.txt";
    quaspect_test::write_file(path, "[ATTRIBUTE_COUNT] 2000000000\r\n"
                                    "[DESCRIPTOR] \"a\"\r\n[KIND] 3\r\n[VALUE] \"7\"\r\n");
    file_stream file = file__open(path.string());
    C_attribute_list list;
    EXPECT_THROW(list.read(file), E_tanagrin_error);
    ASSERT_EQ(list.count(true), 1u);
    EXPECT_EQ(list.find_attribute("A", false).as_integer_32(), 7);
}

} // namespace

namespace {

TEST(KeyedForm, DeepNestingIsRefused) {
    std::string text;
    // The keyed counterpart of the stream test: each kind-6 entry opens a nested list, so 5000
    // levels raise E_tanagrin_error.
    for (int i = 0; i < 5000; ++i)
        text += "[ATTRIBUTE_COUNT] 1\r\n[DESCRIPTOR] \"a\"\r\n[KIND] 6\r\n[VALUE] \"x\"\r\n";
    const auto path = quaspect_test::home() / "deep.txt";
    quaspect_test::write_file(path, text);
    file_stream file = file__open(path.string());
    C_attribute_list list;
    EXPECT_THROW(list.read(file), E_tanagrin_error);
}

} // namespace
