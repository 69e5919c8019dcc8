/*
 * Reads and writes keyed text files through file_stream, one character at a time with std::getc
 * and a single step of look-ahead that is handed back with ungetc or a two-byte seek. Most readers
 * fetch characters through next, which first calls text_file__skip_comments, so comments vanish
 * even inside keys and numbers; the line readers, find_string's value loop and the token loop use
 * get and see comments as plain text. The writers build each field in a std::string and hand it to
 * file__write_bytes once. The one line-terminator setting in state is shared by every stream and
 * every writer.
 */
#include "toolbox/foundation/text_file.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/types.h>

namespace {

// Settings shared by every stream; only the line-terminator choice is kept.
struct text_file_state {
    bool crlf = true;
};
text_file_state state;

// Digits kept of each part of a decimal number; more would not change a double.
constexpr std::size_t kept_digits = 40;
// Room of the token buffers used by the word readers (199 characters and the zero byte).
constexpr std::size_t token_room = 200;

std::string_view terminator() {
    // The choice is read at each call, so a change takes effect with the next line written.
    return state.crlf ? std::string_view("\r\n") : std::string_view("\r");
}

// One character, or EOF. The end-of-file indicator is cleared again: the stream stays at the
// end, and a later write is not mistaken for a write at end of file.
int get(file_stream& stream) {
    if (!stream.is_open())
        return EOF;
    // A stream that is not open reads as an immediate end of file.
    const int c = std::getc(stream.handle());
    if (c == EOF)
        std::clearerr(stream.handle());
    return c;
}

// Steps back over the character just read.
void back(file_stream& stream, int c) {
    // EOF is never pushed back, so a reader that hit the end leaves the stream there.
    if (c != EOF && stream.is_open())
        std::ungetc(c, stream.handle());
}

// Steps back over the two characters just read.
void back_two(file_stream& stream) {
    // A seek drops any pushed-back character, so this is only used when both characters came
    // straight from the file.
    if (stream.is_open())
        ::fseeko(stream.handle(), -2, SEEK_CUR);
}

// The next character after any comments.
int next(file_stream& stream) {
    text_file__skip_comments(stream);
    return get(stream);
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_separator(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ',' ||
           c == ';';
}

bool is_token_char(int c) {
    return is_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '_' || c == '.';
}

char fold_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_upper(a[i]) != fold_upper(b[i]))
            return false;
    return true;
}

bool write(file_stream& stream, std::string_view text) {
    return text.empty() || file__write_bytes(stream, text);
}

// The forward search shared by text_file__find_key and text_file__find_text.
bool search(file_stream& stream, std::string_view key, bool stop_at_zero) {
    // An empty key matches at once without moving the stream.
    if (key.empty())
        return true;
    for (;;) {
        int c;
        do {
            c = next(stream);
            if (c == EOF || (stop_at_zero && c == 0))
                return false;
        } while (c != static_cast<unsigned char>(key[0]));
        // The first character is handed back so that the matching loop below checks the whole key,
        // key[0] included.
        back(stream, c);

        bool matched = true;
        for (const char wanted : key) {
            c = next(stream);
            if (c == EOF || (stop_at_zero && c == 0))
                return false;
            if (c != static_cast<unsigned char>(wanted)) {
                // The search resumes at the character that broke the match.
                back(stream, c);
                matched = false;
                break;
            }
        }
        if (matched)
            return true;
    }
}

// Reads the digits of an integer (Algorithms: negative flag and digits); answers the magnitude,
// capped just above the 32-bit range, and whether a "-" was seen.
std::uint64_t read_magnitude(file_stream& stream, bool& negative) {
    // 2^33 sits above both 32-bit ranges, so any longer run of digits still clamps correctly later
    // and the product never overflows.
    constexpr std::uint64_t cap = std::uint64_t{1} << 33;
    negative = false;
    int c;
    for (;;) {
        c = next(stream);
        if (c == EOF)
            return 0;
        if (is_digit(c))
            break;
        if (c == '-')
            negative = !negative;
    }
    std::uint64_t value = 0;
    while (is_digit(c)) {
        value = std::min(cap, value * 10 + static_cast<std::uint64_t>(c - '0'));
        c = next(stream);
    }
    // The character that ended the digits is handed back for the next reader.
    back(stream, c);
    return value;
}

} // namespace

// ---- Line terminator --------------------------------------------------------------------------

void text_file__set_line_terminator(bool crlf) {
    state.crlf = crlf;
}

bool text_file__line_terminator_is_crlf() {
    return state.crlf;
}

// ---- Writers ----------------------------------------------------------------------------------

bool text_file__write_text(file_stream& stream, std::optional<std::string_view> text) {
    // std::nullopt writes nothing and answers true, as does an empty text through write.
    return !text || write(stream, *text);
}

bool text_file__write_line(file_stream& stream, std::optional<std::string_view> text) {
    if (!text)
        return true;
    // Text and terminator go out in a single write.
    return write(stream, std::string(*text).append(terminator()));
}

bool text_file__write_line_ends(file_stream& stream, int count) {
    std::string ends;
    // A count of zero or less leaves ends empty, and write answers true without writing.
    for (int i = 0; i < count; ++i)
        ends.append(terminator());
    return write(stream, ends);
}

bool text_file__write_char(file_stream& stream, char c) {
    return file__write_bytes(stream, std::string_view(&c, 1));
}

bool text_file__write_integer(file_stream& stream, std::int32_t value) {
    return write(stream, std::to_string(value) + ' ');
}

bool text_file__write_key_integer(file_stream& stream, std::string_view key, std::int32_t value) {
    // For key "Width" and 7 this is "Width", 19 blanks, "7 " and the terminator.
    std::string line(key);
    line.append(19, ' ');
    line += std::to_string(value);
    line += ' ';
    line.append(terminator());
    return write(stream, line);
}

bool text_file__write_integer_field(file_stream& stream, std::int32_t value, unsigned width) {
    const std::string digits = std::to_string(value);
    std::string field;
    // Width -42 with width 5: "-42" is 3 long, so 2 blanks give "  -42 "; a value wider than width
    // gets no padding and is never cut.
    if (width > digits.size())
        field.append(width - digits.size(), ' ');
    field += digits;
    field += ' ';
    return write(stream, field);
}

bool text_file__write_number_field(file_stream& stream, float value, unsigned width,
                                   unsigned decimals) {
    // The padding is counted from the truncated integer text only, so width governs the integer
    // part and the decimals run past it.
    const std::string integer_part = std::to_string(text__truncate(value));
    std::string field;
    if (width > integer_part.size())
        field.append(width - integer_part.size(), ' ');
    field += number__format(value, decimals, decimals, true);
    if (!write(stream, field))
        return false;
    return text_file__write_char(stream, ' ');
}

bool text_file__write_field(file_stream& stream, std::optional<std::string_view> text,
                            unsigned width, int alignment, char fill, bool quoted) {
    if (!text)
        return true;
    // The quotes count towards the width. Text longer than the width is written whole with no
    // padding.
    const std::size_t length = text->size() + (quoted ? 2 : 0);
    const std::size_t padding = width > length ? width - length : 0;
    std::size_t before = 0;
    if (alignment == 1)
        before = padding;
    else if (alignment == 2)
        before = padding - padding / 2;
    std::string field(before, fill);
    if (quoted)
        field += '"';
    field += *text;
    if (quoted)
        field += '"';
    field.append(padding - before, fill);
    return write(stream, field);
}

// ---- Readers ----------------------------------------------------------------------------------

void text_file__skip_comments(file_stream& stream) {
    for (;;) {
        const int c = get(stream);
        if (c == EOF)
            return;
        // Anything other than "/" ends the skipping and is handed back.
        if (c != '/') {
            back(stream, c);
            return;
        }
        const int d = get(stream);
        if (d == '/') {
            int e;
            do
                e = get(stream);
            while (e != EOF && e != '\n');
        } else if (d == '*') {
            int e = get(stream);
            for (;;) {
                if (e == EOF)
                    break;
                if (e != '*') {
                    e = get(stream);
                    continue;
                }
                // A "*" followed by another "*" is looked at again, so "**/" ends the comment.
                e = get(stream);
                if (e == '/')
                    break;
            }
        } else {
            // A lone "/" at the end of the file is handed back by itself; otherwise both
            // characters go back, so "/x" reads as ordinary text.
            if (d == EOF)
                back(stream, c);
            else
                back_two(stream);
            return;
        }
    }
}

bool text_file__find_key(file_stream& stream, std::string_view key) {
    return search(stream, key, false);
}

bool text_file__read_key_integer(file_stream& stream, std::string_view key, std::int32_t& value) {
    if (!text_file__find_key(stream, key))
        return false;
    // The value is read only after the key is found, so a key that is not found leaves value
    // untouched.
    value = text_file__read_integer(stream);
    return true;
}

bool text_file__read_key_unsigned(file_stream& stream, std::string_view key, std::uint32_t& value) {
    if (!text_file__find_key(stream, key))
        return false;
    value = text_file__read_unsigned(stream);
    return true;
}

bool text_file__read_key_text(file_stream& stream, std::string_view key, std::string& value) {
    if (!text_file__find_key(stream, key))
        return false;
    // Whatever follows the key is taken as text, quoted or not.
    value = find_string(stream);
    return true;
}

std::int32_t text_file__read_integer(file_stream& stream) {
    bool negative = false;
    const std::uint64_t magnitude = read_magnitude(stream, negative);
    if (negative)
        return magnitude >= std::uint64_t{1} << 31 ? std::numeric_limits<std::int32_t>::min()
                                                   : -static_cast<std::int32_t>(magnitude);
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t text_file__read_unsigned(file_stream& stream) {
    bool negative = false;
    const std::uint64_t magnitude = read_magnitude(stream, negative);
    // The sign read_magnitude reports is dropped here, so "-5" reads as 5.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(magnitude, std::numeric_limits<std::uint32_t>::max()));
}

double text_file__read_number(file_stream& stream) {
    bool negative = false;
    std::string integer_digits, fraction_digits;
    long dropped_integer_digits = 0;
    int dots = 0;
    auto add = [&](int c) {
        if (c == '.') {
            ++dots;
        } else if (dots == 0) {
            // Leading zeros of the integer part are dropped so that they do not use up the 40 kept
            // places: "007.50" keeps "7" and "50".
            if (integer_digits.empty() && c == '0')
                return;
            if (integer_digits.size() < kept_digits)
                integer_digits += static_cast<char>(c);
            else
                ++dropped_integer_digits;
        } else if (dots == 1 && fraction_digits.size() < kept_digits) {
            fraction_digits += static_cast<char>(c);
        }
        // Digits after a second "." are read but do not count.
    };

    int c;
    for (;;) {
        c = next(stream);
        if (c == EOF)
            return 0.0;
        if (is_digit(c))
            break;
        if (c == '.') {
            // ".5" is a number: a "." directly followed by a digit starts it.
            const int d = get(stream);
            // A "." followed by something other than a digit is passed over like any other
            // character.
            if (is_digit(d)) {
                add('.');
                c = d;
                break;
            }
            back(stream, d);
        } else if (c == '-') {
            negative = !negative;
        }
    }
    while (is_digit(c) || c == '.') {
        add(c);
        c = next(stream);
    }
    back(stream, c);

    // The parts are put back together as "integer.fractionEcount" for std::from_chars: 45 integer
    // digits give the first 40 and "e5", and ".5" gives "0.5e0".
    std::string text = integer_digits.empty() ? std::string("0") : integer_digits;
    text += '.';
    text += fraction_digits;
    text += 'e';
    text += std::to_string(dropped_integer_digits);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too large for a double becomes infinity, keeping the sign read above.
    if (result.ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

bool text_file__next_unsigned(file_stream& stream, std::uint32_t& value) {
    int c;
    do {
        c = next(stream);
        if (c == EOF)
            return false;
    } while (!is_digit(c));
    back(stream, c);
    value = text_file__read_unsigned(stream);
    return true;
}

bool text_file__next_number(file_stream& stream, double& value) {
    int c;
    do {
        c = next(stream);
        if (c == EOF)
            return false;
    } while (!is_digit(c) && c != '+' && c != '-' && c != '.');
    // The sign or dot is handed back so that text_file__read_number sees it: "-" flips the sign,
    // while "+" or a "." with no digit after it is passed over there.
    back(stream, c);
    value = text_file__read_number(stream);
    return true;
}

std::string find_string(file_stream& stream) {
    int c;
    do {
        c = next(stream);
        if (c == EOF)
            return {};
    } while (c != '"' && is_separator(c));

    std::string value;
    if (c == '"') {
        for (;;) {
            c = get(stream);
            if (c == EOF) {
                warning__report("find_string", "Missing end quotation mark");
                return value;
            }
            if (c == '"')
                return value;
            value += static_cast<char>(c);
        }
    }
    while (c != EOF && !is_separator(c)) {
        value += static_cast<char>(c);
        // The separator that ends an unquoted value is consumed, not handed back.
        c = get(stream);
    }
    return value;
}

bool text_file__read_token(file_stream& stream, std::string& token, std::size_t size) {
    token.clear();
    if (size == 0)
        return false;
    int c;
    do {
        c = next(stream);
        if (c == EOF)
            return false;
    } while (!is_token_char(c));
    for (;;) {
        // The room is checked before each character is added: with size 200 at most 199 are kept,
        // and the character that did not fit is handed back. A size of 1 fails at once.
        if (token.size() + 1 >= size) {
            back(stream, c);
            return false;
        }
        token += static_cast<char>(c);
        // The character that ends the token is read with get and not handed back.
        c = get(stream);
        if (!is_token_char(c))
            return true;
    }
}

bool text_file__find_word(file_stream& stream, std::string_view word) {
    std::string token;
    for (;;) {
        // A token that ended naturally at exactly 199 characters still counts as too long, so
        // every token of 199 or more characters gives false, whichever way it ended.
        if (!text_file__read_token(stream, token, token_room) || token.size() >= token_room - 1)
            return false;
        if (equal_folded(token, word))
            return true;
    }
}

bool text_file__read_word_integer(file_stream& stream, std::string_view word, std::int32_t& value) {
    std::string token;
    if (!text_file__find_word(stream, word) || !text_file__read_token(stream, token, token_room))
        return false;
    // The token is converted only after the word has been found, so value stays as it was on
    // failure.
    value = text__to_integer(token.c_str());
    return true;
}

bool text_file__read_word_unsigned(file_stream& stream, std::string_view word,
                                   std::uint32_t& value) {
    std::int32_t signed_value = 0;
    if (!text_file__read_word_integer(stream, word, signed_value))
        return false;
    // The absolute value is taken in unsigned arithmetic, so INT32_MIN gives 2147483648 without
    // overflow.
    value = signed_value < 0 ? 0u - static_cast<std::uint32_t>(signed_value)
                             : static_cast<std::uint32_t>(signed_value);
    return true;
}

bool text_file__find_text(file_stream& stream, std::string_view text) {
    return search(stream, text, true);
}

bool text_file__skip_to_char(file_stream& stream, char c) {
    for (;;) {
        // Through next, a c inside a comment is not taken as a match.
        const int read = next(stream);
        if (read == EOF || read == 0)
            return false;
        if (read == static_cast<unsigned char>(c))
            return true;
    }
}

bool text_file__next_number_on_line(file_stream& stream, float& value) {
    int c;
    do
        c = next(stream);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (!is_digit(c) && c != '+' && c != '-' && c != '.') {
        back(stream, c);
        return false;
    }
    std::string token;
    // Collecting stops at 199 characters, and anything left of the token stays unread.
    while (is_token_char(c) && token.size() + 1 < token_room) {
        token += static_cast<char>(c);
        c = get(stream);
    }
    back(stream, c);
    value = text__to_float(token.c_str());
    return true;
}

std::string text_file__read_line(file_stream& stream) {
    std::string line;
    // get is used, so comments are part of the line.
    for (int c = get(stream); c != EOF && c != '\n'; c = get(stream))
        line += static_cast<char>(c);
    return line;
}

bool text_file__read_line_into(file_stream& stream, std::string& line, std::size_t size) {
    line.clear();
    int c = get(stream);
    if (c == EOF)
        return false;
    bool ended_by_line_feed = false;
    std::string read;
    // The whole line is read even when it is longer than size, so the stream always ends up past
    // the line feed.
    for (; c != EOF; c = get(stream)) {
        if (c == '\n') {
            ended_by_line_feed = true;
            break;
        }
        read += static_cast<char>(c);
    }
    // The carriage return is dropped only when a line feed follows it.
    if (ended_by_line_feed && !read.empty() && read.back() == '\r')
        read.pop_back();
    // A size of 0 keeps nothing and still answers true.
    line = read.substr(0, size == 0 ? 0 : size - 1);
    return true;
}

std::string text_file__read_until(file_stream& stream, char delimiter) {
    std::string text;
    for (int c = get(stream); c != EOF && c != '\n' && c != static_cast<unsigned char>(delimiter);
         c = get(stream))
        text += static_cast<char>(c);
    return text;
}

void text_file__skip_line(file_stream& stream) {
    int c;
    do
        c = get(stream);
    while (c != EOF && c != '\n');
}

std::uint32_t text_file__count_lines(file_stream& stream) {
    // Counting starts at 1, so an empty rest of file gives 1 and a final line feed adds one more
    // line.
    std::uint32_t lines = 1;
    for (int c = get(stream); c != EOF; c = get(stream))
        if (c == '\n')
            ++lines;
    return lines;
}

void text_file__line_start(file_stream& stream) {
    if (!stream.is_open())
        return;
    std::FILE* file = stream.handle();
    const off_t position = ::ftello(file);
    // Position 10 checks 7, 6 and so on; the getc that finds the break leaves the stream at the
    // byte after it.
    for (off_t i = position - 3; i >= 0; --i) {
        if (::fseeko(file, i, SEEK_SET) != 0)
            break;
        const int c = std::getc(file);
        if (c == '\n' || c == '\r')
            return; // the stream now stands just after the line break
    }
    ::fseeko(file, 0, SEEK_SET);
}
