/*
 * Exercises the text_file readers and writers through file_stream objects backed by small files in
 * the test home directory. Readers are judged both by what they return and by where they leave the
 * stream, which rest() shows by reading whatever remains. Writers are judged by the exact bytes
 * that written() reads back. The readers only search forward and skip block and line comments, so
 * keys and values must be asked for in file order. The line terminator is process-wide state that
 * the fixture resets around each test, and the last test writes a settings file and reads it back.
 */
#include "toolbox/foundation/text_file.h"

#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using quaspect_test::home;
using quaspect_test::read_file;
using quaspect_test::write_file;

namespace {

// A stream over a small file holding `content`.
file_stream open_text(const std::string& content) {
    // Every call writes the same path. When a test opens several streams in turn, each call's
    // content replaces the previous content on disk.
    const std::string path = (home() / "keyed.txt").string();
    write_file(path, content);
    return file__open(path);
}

// What is left to read.
std::string rest(file_stream& stream) {
    std::string text;
    // Reads byte by byte with getc until EOF, so the result is exactly what the reader under test
    // left unread. After a search that ran to the end of the file, it is empty.
    for (int c = std::getc(stream.handle()); c != EOF; c = std::getc(stream.handle()))
        text += static_cast<char>(c);
    return text;
}

// Writes through `write` into a new file and answers the file's bytes.
std::string written(const std::function<bool(file_stream&)>& write) {
    const std::string path = (home() / "written.txt").string();
    {
        file_stream stream = file__create(path);
        EXPECT_TRUE(write(stream));
    }
    return read_file(path);
}

// Every test starts from the library's default terminator.
class TextFile : public testing::Test {
protected:
    // The terminator is a process-wide setting that TheTerminatorCanBeACarriageReturnAlone
    // switches to a lone carriage return. It is put back to CR LF both before and after each test,
    // so no test depends on the order in which tests run.
    void SetUp() override { text_file__set_line_terminator(true); }
    void TearDown() override { text_file__set_line_terminator(true); }
};

TEST_F(TextFile, FindKeySearchesForwardWithoutBacktracking) {
    // Each case opens a fresh stream, runs one find_key and then checks what rest() can still
    // read. The cases show that comments are skipped even inside the key, and that a key inside a
    // comment is never found. A lone slash counts as an ordinary character. Matching is
    // case-sensitive, since "Version" is passed over. An empty key matches at once and consumes
    // nothing.
    const struct {
        const char* content;
        const char* key;
        bool found;
        const char* rest; // after the key when found, else empty (the end of the file)
    } cases[] = {
        {"aaab", "aab", false, ""}, // the failed partial match "aa|a" is not looked at again
        {"xaab", "aab", true, ""},
        {"abab c", "abc", false, ""},
        {"VERSION 3\r\n", "VERSION", true, " 3\r\n"},
        {"[DEFAULT] x", "[DEFAULT]", true, " x"},
        {"Version VERSION", "VERSION", true, ""},
        {"VE/* split */RS// also\nION 7", "VERSION", true, " 7"},
        {"// VERSION 1\nVERSION 2", "VERSION", true, " 2"},
        {"/* VERSION 1 */", "VERSION", false, ""},
        {"a/b", "/b", true, ""},
        {"anything", "", true, "anything"},
        {"", "x", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.content << "' key '" << c.key << "'");
        file_stream stream = open_text(c.content);
        EXPECT_EQ(text_file__find_key(stream, c.key), c.found);
        EXPECT_EQ(rest(stream), c.rest);
    }
}

TEST_F(TextFile, KeysMustBeReadInTheOrderWritten) {
    // SECOND is asked for first, so the search passes over FIRST without reading it. Each
    // successful read leaves the stream just after its value.
    file_stream stream = open_text("FIRST 1\r\nSECOND 2\r\nTHIRD -3\r\nNAME \"a b\"\r\n");
    std::int32_t value = 99;
    std::uint32_t unsigned_value = 99;
    std::string text = "unchanged";
    EXPECT_TRUE(text_file__read_key_integer(stream, "SECOND", value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(text_file__read_key_unsigned(stream, "THIRD", unsigned_value));
    EXPECT_EQ(unsigned_value, 3u); // the unsigned reader ignores the sign
    EXPECT_TRUE(text_file__read_key_text(stream, "NAME", text));
    EXPECT_EQ(text, "a b");
    // FIRST lies behind: not found, and the stream now stands at the end for every later key.
    value = 99;
    // A failed read leaves its output untouched, which is why value and text are reset to known
    // values before each failing call.
    EXPECT_FALSE(text_file__read_key_integer(stream, "FIRST", value));
    EXPECT_EQ(value, 99);
    text = "unchanged";
    EXPECT_FALSE(text_file__read_key_text(stream, "NAME", text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(TextFile, FindTextStopsAtAZeroByte) {
    // Building the string with an explicit length keeps the embedded zero byte, which a plain
    // literal would stop at. The search ends at that byte and never reaches "tail".
    file_stream stream = open_text(std::string("head\0tail", 9));
    EXPECT_FALSE(text_file__find_text(stream, "tail"));
    stream = open_text("one two");
    EXPECT_TRUE(text_file__find_text(stream, "two"));
    // skip_to_char passes "a;", and find_string reads "b" and stops at the next separator. The
    // second skip_to_char then meets the zero byte before any later ';' and fails.
    stream = open_text(std::string("a;b;\0;c", 7));
    EXPECT_TRUE(text_file__skip_to_char(stream, ';'));
    EXPECT_EQ(find_string(stream), "b");
    EXPECT_FALSE(text_file__skip_to_char(stream, ';'));
}

TEST_F(TextFile, IntegersSkipCommentsEvenBetweenTheirDigits) {
    // Each minus sign met before the digits flips the sign: "- -8" gives 8 and "a-b-c-9;" gives
    // -9, while other non-digits are skipped. Digits keep accumulating across comments, and a lone
    // slash is passed over. An unclosed comment consumes the rest of the file, and text with no
    // digits gives 0. Values beyond 32 bits saturate at the int32 limits, and the first non-digit
    // after the digits, such as the "e" in "1e5", is left unread.
    const struct {
        const char* content;
        std::int32_t value;
        const char* rest;
    } cases[] = {
        {"/* 5 */x-42abc", -42, "abc"},
        {"1/* comment */2", 12, ""},
        {"1// comment\n2 3", 12, " 3"},
        {"/** starred **/7", 7, ""},
        {"/7", 7, ""},
        {"/* 5 never closed", 0, ""},
        {"- -8", 8, ""},
        {"a-b-c-9;", -9, ";"},
        {"no digits", 0, ""},
        {"", 0, ""},
        {"99999999999", 2147483647, ""},
        {"-99999999999", -2147483647 - 1, ""},
        {"1e5", 1, "e5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        file_stream stream = open_text(c.content);
        EXPECT_EQ(text_file__read_integer(stream), c.value);
        EXPECT_EQ(rest(stream), c.rest);
    }
    // Both reads share one stream, so the second starts after "-5". The unsigned reader drops the
    // minus sign and saturates at the uint32 maximum.
    file_stream stream = open_text("-5 99999999999");
    EXPECT_EQ(text_file__read_unsigned(stream), 5u);
    EXPECT_EQ(text_file__read_unsigned(stream), 4294967295u);
}

TEST_F(TextFile, NumbersHaveNoExponentAndSkipComments) {
    // read_number takes digits with at most one decimal point and no exponent, so a second point
    // or an "e" ends it and stays unread. Comments between digits are skipped and reading goes on:
    // "0.1// tail\n25" reads as 0.125. A point without any digit gives 0.0. The two long inputs
    // check that many leading zeros and 60 digits are taken, the latter to the nearest double.
    const struct {
        const char* content;
        double value;
        const char* rest;
    } cases[] = {
        {"3.25", 3.25, ""},
        {"x = -0.5;", -0.5, ";"},
        {"1e5", 1.0, "e5"},
        {"1.5E-3", 1.5, "E-3"},
        {"1.2.3 next", 1.2, " next"},
        {"2/* half */.5", 2.5, ""},
        {"0.1// tail\n25", 0.125, ""},
        {"v .5", 0.5, ""},
        {"-.75", -0.75, ""},
        {"end.", 0.0, ""},
        {"000000000000000000000000000000000000000000000000000000012.5", 12.5, ""},
        {"123456789012345678901234567890123456789012345678901234567890", 1.2345678901234568e59, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        file_stream stream = open_text(c.content);
        EXPECT_DOUBLE_EQ(text_file__read_number(stream), c.value);
        EXPECT_EQ(rest(stream), c.rest);
    }
}

TEST_F(TextFile, NextReadersAnswerFalseAtTheEnd) {
    // next_unsigned and next_number look ahead for the next number. When none is left they answer
    // false and leave their output unchanged. The 9 inside the block comment is never seen.
    file_stream stream = open_text("a: 1, b: -2.5 /* 9 */ c");
    std::uint32_t unsigned_value = 0;
    double number = 0;
    EXPECT_TRUE(text_file__next_unsigned(stream, unsigned_value));
    EXPECT_EQ(unsigned_value, 1u);
    EXPECT_TRUE(text_file__next_number(stream, number));
    EXPECT_DOUBLE_EQ(number, -2.5);
    EXPECT_FALSE(text_file__next_number(stream, number));
    EXPECT_DOUBLE_EQ(number, -2.5);
    EXPECT_FALSE(text_file__next_unsigned(stream, unsigned_value));

    float value = 0;
    // Unlike read_number, next_number_on_line accepts an exponent, so 1.5e3 gives 1500. It skips
    // spaces, tabs and line ends before the number. A character that cannot start a number makes
    // it fail without consuming that character, as rest() still finds ";x".
    stream = open_text("  \r\n\t1.5e3;x");
    EXPECT_TRUE(text_file__next_number_on_line(stream, value));
    EXPECT_FLOAT_EQ(value, 1500.0f);
    EXPECT_FALSE(text_file__next_number_on_line(stream, value)); // ";" starts no number
    EXPECT_EQ(rest(stream), ";x");
    stream = open_text("   ");
    EXPECT_FALSE(text_file__next_number_on_line(stream, value));
}

TEST_F(TextFile, FindStringReadsQuotedAndSeparatedValues) {
    // A value is either quoted, which keeps inner spaces and allows an empty value, or unquoted
    // and ended by a space, comma or semicolon. Comments between values are skipped. Once the
    // stream is used up, each further call answers an empty string.
    file_stream stream = open_text("\"a b\" abc,def;\"\" /* c */ last");
    EXPECT_EQ(find_string(stream), "a b");
    EXPECT_EQ(find_string(stream), "abc");
    EXPECT_EQ(find_string(stream), "def");
    EXPECT_EQ(find_string(stream), "");
    EXPECT_EQ(find_string(stream), "last"); // runs to the end of the file
    EXPECT_EQ(find_string(stream), "");

    stream = open_text("  \"unfinished value");
    // A missing closing quote is only warned about: the warning goes to standard output, captured
    // here to check its exact text, and the text up to the end of the file is still returned.
    testing::internal::CaptureStdout();
    EXPECT_EQ(find_string(stream), "unfinished value");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [find_string]: 'Missing end quotation mark'.\n");
}

TEST_F(TextFile, TokensAndWords) {
    // The leading "(" is skipped, while "-", "+", "." and "_" stay inside the token.
    file_stream stream = open_text("  (hello-world+1.5_x) ab");
    std::string token;
    EXPECT_TRUE(text_file__read_token(stream, token, 200));
    EXPECT_EQ(token, "hello-world+1.5_x");
    EXPECT_EQ(rest(stream), " ab"); // the ")" that ended it was consumed

    stream = open_text("abcdef ");
    // The size counts one position more than the characters kept, so 4 keeps three. A token that
    // does not fit answers false with its first part, and the next call carries on with the
    // remainder.
    EXPECT_FALSE(text_file__read_token(stream, token, 4)); // room for 3 characters
    EXPECT_EQ(token, "abc");
    EXPECT_TRUE(text_file__read_token(stream, token, 4));
    EXPECT_EQ(token, "def");
    EXPECT_FALSE(text_file__read_token(stream, token, 4)); // nothing left
    // The output is cleared even when the call fails.
    EXPECT_FALSE(text_file__read_token(stream, token, 0));
    EXPECT_EQ(token, "");

    std::int32_t value = 0;
    stream = open_text("title: Count = -42; total 7");
    // The word is compared without regard to case, and the number after it is read with the "="
    // between them skipped.
    EXPECT_TRUE(text_file__read_word_integer(stream, "COUNT", value));
    EXPECT_EQ(value, -42);
    std::uint32_t magnitude = 0;
    stream = open_text("Count -42");
    // The unsigned word reader gives the magnitude of -42. The next search starts after it and
    // runs to the end without finding "missing".
    EXPECT_TRUE(text_file__read_word_unsigned(stream, "count", magnitude));
    EXPECT_EQ(magnitude, 42u);
    EXPECT_FALSE(text_file__read_word_integer(stream, "missing", value));

    stream = open_text(std::string(199, 'a') + " word");
    EXPECT_FALSE(text_file__find_word(stream, "word")); // a token of 199 characters ends it
    stream = open_text(std::string(198, 'a') + " word");
    // The search ignores case, so "WORD" finds "word".
    EXPECT_TRUE(text_file__find_word(stream, "WORD"));
}

TEST_F(TextFile, LineReaders) {
    file_stream stream = open_text("first\r\nsecond\nthird");
    // read_line stops only at a line feed, so a carriage return before it stays in the line. After
    // the last line it returns an empty string.
    EXPECT_EQ(text_file__read_line(stream), "first\r");
    EXPECT_EQ(text_file__read_line(stream), "second");
    EXPECT_EQ(text_file__read_line(stream), "third");
    EXPECT_EQ(text_file__read_line(stream), "");

    stream = open_text("first\r\nlong line\n");
    std::string line;
    // read_line_into also drops the carriage return. With size 5 it keeps four characters and
    // discards the rest of the line, since the next call finds nothing left and answers false.
    EXPECT_TRUE(text_file__read_line_into(stream, line, 100));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(text_file__read_line_into(stream, line, 5));
    EXPECT_EQ(line, "long");
    EXPECT_FALSE(text_file__read_line_into(stream, line, 100));

    stream = open_text("key=value\nnext;x");
    // read_until stops at its delimiter or at a line feed, whichever comes first, and consumes the
    // one it stopped at. That is why the third call starts on the next line and the ";" after
    // "next" is gone before skip_line.
    EXPECT_EQ(text_file__read_until(stream, '='), "key");
    EXPECT_EQ(text_file__read_until(stream, ';'), "value"); // the line feed comes first
    EXPECT_EQ(text_file__read_until(stream, ';'), "next");
    text_file__skip_line(stream);
    EXPECT_EQ(rest(stream), "");

    stream = open_text("a\nb\nc");
    // count_lines counts from the current position to the end, including a last line without a
    // line feed: "b\n" and "c" give 2. It leaves the stream at the end.
    text_file__skip_line(stream);
    EXPECT_EQ(text_file__count_lines(stream), 2u);
    EXPECT_EQ(rest(stream), "");
}

TEST_F(TextFile, LineStartFindsTheStartOfTheLineJustRead) {
    // Each position is set just after a line; line_start passes back over that line's CR LF or LF
    // and stops where the line began. A position on the first line goes to 0.
    const struct {
        const char* content;
        long position;
        long start;
    } cases[] = {
        {"one\r\ntwo\r\n", 10, 5}, // after "two\r\n"
        {"one\ntwo\n", 8, 4},      // after "two\n"
        {"one\ntwo", 7, 4},        // in the middle of nothing: the last line
        {"one\r\n", 5, 0},         // the first line
        {"x\ny\n", 4, 2},          {"ab", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        file_stream stream = open_text(c.content);
        file__set(stream, static_cast<std::uint64_t>(c.position));
        text_file__line_start(stream);
        EXPECT_EQ(static_cast<long>(file__position(stream)), c.start);
    }
}

TEST_F(TextFile, FieldWritersAlignTheirValues) {
    // Each number writer follows its value with one space. write_key_integer writes the key, then
    // 19 spaces whatever the key's length (the one-letter key in the next test also gets 19), then
    // the value, a space and the terminator.
    const std::string crlf = "\r\n";
    // The number-field cases agree with padding counted from the integer part before rounding:
    // 3.14159 at width 4 gets 4 - 1 = 3 spaces, and 9.996 at width 3 gets 3 - 1 = 2 spaces before
    // the rounded 10.00. In write_field the mode is 0 left, 1 right or 2 centred. Quotes count
    // towards the width, so the 5-wide quoted "abc" leaves 3 fill characters before it and 2 after
    // in 10. Text wider than the width is written whole, and absent text writes nothing yet still
    // succeeds.
    const struct {
        const char* name;
        std::function<bool(file_stream&)> write;
        std::string expected;
    } cases[] = {
        {"key integer",
         [](file_stream& s) { return text_file__write_key_integer(s, "VERSION", 1); },
         "VERSION" + std::string(19, ' ') + "1 " + crlf},
        {"integer", [](file_stream& s) { return text_file__write_integer(s, -5); }, "-5 "},
        {"integer field", [](file_stream& s) { return text_file__write_integer_field(s, -12, 5); },
         "  -12 "},
        {"integer field wider than width",
         [](file_stream& s) { return text_file__write_integer_field(s, 123456, 3); }, "123456 "},
        {"number field",
         [](file_stream& s) { return text_file__write_number_field(s, 3.14159f, 4, 2); },
         "   3.14 "},
        {"negative number field",
         [](file_stream& s) { return text_file__write_number_field(s, -2.5f, 4, 1); }, "  -2.5 "},
        {"number field keeps zeros",
         [](file_stream& s) { return text_file__write_number_field(s, 12.0f, 4, 3); }, "  12.000 "},
        {"number field rounds up a digit",
         [](file_stream& s) { return text_file__write_number_field(s, 9.996f, 3, 2); }, "  10.00 "},
        {"number field without decimals",
         [](file_stream& s) { return text_file__write_number_field(s, 41.6f, 4, 0); }, "  42 "},
        {"centred quoted field",
         [](file_stream& s) { return text_file__write_field(s, "abc", 10, 2, ' ', true); },
         "   \"abc\"  "},
        {"right field",
         [](file_stream& s) { return text_file__write_field(s, "abc", 6, 1, '.', false); },
         "...abc"},
        {"left field",
         [](file_stream& s) { return text_file__write_field(s, "abc", 5, 0, '-', false); },
         "abc--"},
        {"field wider than width",
         [](file_stream& s) { return text_file__write_field(s, "abcdef", 4, 2, ' ', true); },
         "\"abcdef\""},
        {"no field text",
         [](file_stream& s) { return text_file__write_field(s, std::nullopt, 4, 0, ' ', false); },
         ""},
        {"line", [](file_stream& s) { return text_file__write_line(s, "text"); }, "text" + crlf},
        {"no line text", [](file_stream& s) { return text_file__write_line(s, std::nullopt); }, ""},
        {"empty line", [](file_stream& s) { return text_file__write_line(s, ""); }, crlf},
        {"line ends", [](file_stream& s) { return text_file__write_line_ends(s, 2); }, crlf + crlf},
        {"no line ends", [](file_stream& s) { return text_file__write_line_ends(s, -1); }, ""},
        {"text", [](file_stream& s) { return text_file__write_text(s, "as is\n"); }, "as is\n"},
        {"char", [](file_stream& s) { return text_file__write_char(s, 'x'); }, "x"},
    };
    // written() recreates the file for every case, so each expectation is exactly the bytes of one
    // call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.write), c.expected);
    }
}

TEST_F(TextFile, TheTerminatorCanBeACarriageReturnAlone) {
    // The fixture has just reset the terminator to CR LF. After the switch, every writer that ends
    // a line emits a lone carriage return.
    EXPECT_TRUE(text_file__line_terminator_is_crlf());
    text_file__set_line_terminator(false);
    EXPECT_FALSE(text_file__line_terminator_is_crlf());
    EXPECT_EQ(written([](file_stream& s) {
                  return text_file__write_key_integer(s, "K", 2) && text_file__write_line(s, "x") &&
                         text_file__write_line_ends(s, 1);
              }),
              "K" + std::string(19, ' ') + "2 \rx\r\r");
}

TEST_F(TextFile, WrittenKeysReadBack) {
    // The file mixes a comment line, key-value pairs and a padded quoted field. The readers must
    // skip the comment, the padding and the quotes to get the values back.
    const std::string path = (home() / "settings.txt").string();
    {
        file_stream stream = file__create(path);
        ASSERT_TRUE(text_file__write_line(stream, "// settings"));
        ASSERT_TRUE(text_file__write_key_integer(stream, "VERSION", 4));
        ASSERT_TRUE(text_file__write_text(stream, "GAMMA"));
        ASSERT_TRUE(text_file__write_number_field(stream, 2.2f, 8, 3));
        ASSERT_TRUE(text_file__write_line_ends(stream, 1));
        ASSERT_TRUE(text_file__write_text(stream, "NAME "));
        ASSERT_TRUE(text_file__write_field(stream, "sRGB monitor", 20, 0, ' ', true));
    }
    file_stream stream = file__open(path);
    std::int32_t version = 0;
    std::string name;
    EXPECT_TRUE(text_file__read_key_integer(stream, "VERSION", version));
    EXPECT_EQ(version, 4);
    EXPECT_TRUE(text_file__find_key(stream, "GAMMA"));
    // The value was written from a float with three decimals, so casting the read number to float
    // checks that 2.200 comes back as the same float.
    EXPECT_DOUBLE_EQ(static_cast<float>(text_file__read_number(stream)), 2.2f);
    EXPECT_TRUE(text_file__read_key_text(stream, "NAME", name));
    EXPECT_EQ(name, "sRGB monitor");
}

} // namespace
