/*
 * Gives the library's 8-bit texts small conversions: copying, comparing, shaping to a width,
 * hexadecimal and decimal reading and writing, local dates, and joining. Every function checks a
 * null `const char*` before reading a byte, answering an empty optional, an empty text, 0 or the
 * "<NONE>" placeholder. Integer reading scans leniently and saturates instead of wrapping. Float
 * reading goes through one process-wide "C" locale, made on first use, so the process's locale
 * never changes the result.
 */
#include "toolbox/foundation/text.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <locale.h>
#include <string_view>
#include <time.h>

namespace {

constexpr const char* none_placeholder = "<NONE>";

// Only the ASCII letters a to z change; every other byte, including those above 127, passes
// through as it is.
char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// -1 marks a byte that is not a hexadecimal digit; parse_hex relies on it both to skip leading
// text and to stop reading.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips every non-digit byte, then reads at most max_digits digits, so "x1A2B" with 2 digits gives
// 0x1A. A longer run is cut rather than rejected, and 16 digits fill exactly 64 bits, so the sum
// cannot overflow.
std::uint64_t parse_hex(const char* text, unsigned max_digits) {
    if (!text)
        return 0;
    while (*text && hex_value(*text) < 0)
        ++text;
    std::uint64_t value = 0;
    for (unsigned n = 0; n < max_digits && hex_value(*text) >= 0; ++n, ++text)
        value = value * 16 + static_cast<unsigned>(hex_value(*text));
    return value;
}

// Null parts are skipped and add nothing to the joined text.
std::string concat_all(std::initializer_list<const char*> parts) {
    std::string joined;
    for (const char* part : parts) {
        if (part)
            joined += part;
    }
    return joined;
}

// The "C" locale, so that a decimal comma set by the process's locale never changes a number.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::optional<std::string> text__copy(const char* text) {
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::size_t text__length(const char* text) {
    return text ? std::char_traits<char>::length(text) : 0;
}

bool text__equal(const char* a, const char* b) {
    if (!a || !b)
        return !a && !b;
    return std::string_view(a) == std::string_view(b);
}

bool text__equal_case(const char* a, const char* b, bool ignore_case) {
    if (!ignore_case || !a || !b)
        return text__equal(a, b);
    // Both inputs are non-null here, so both optionals hold a value and dereferencing them is
    // defined.
    return *text__upper(a) == *text__upper(b);
}

std::optional<std::string> text__upper(const char* text) {
    if (!text)
        return std::nullopt;
    std::string upper(text);
    for (char& c : upper)
        c = upper_ascii(c);
    return upper;
}

std::optional<std::string> text__fit(const char* text, unsigned mode, std::uint32_t width) {
    if (!text)
        text = none_placeholder;
    const std::size_t length = text__length(text);
    switch (mode) {
    case 0:
        return std::string(text);
    // Only a text longer than the width goes through text__pad, whose resize then cuts it; a
    // shorter text stays as it is.
    case 1:
        return length > width ? text__pad(text, width, ' ') : std::string(text);
    // Only a shorter text is padded, so a text at or above the width is returned whole.
    case 2:
        return length >= width ? std::string(text) : text__pad(text, width, ' ');
    case 3:
        return text__pad(text, width, ' ');
    default:
        return std::nullopt;
    }
}

// The resize both cuts and fills: "abc" with '.' gives "abc.." at width 5 and "ab" at width 2.
std::string text__pad(const char* text, std::uint32_t width, char fill) {
    std::string padded(text ? text : "");
    padded.resize(width, fill);
    return padded;
}

std::string text__from_unsigned(std::uint32_t value) {
    return std::to_string(value);
}

std::string text__from_integer(std::int32_t value) {
    return std::to_string(value);
}

std::string text__hex8(std::uint8_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(value));
    return buffer;
}

std::string text__hex16(std::uint16_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(value));
    return buffer;
}

// Printed as two 8-digit halves of 32 bits each, so 0x1234 gives "0000000000001234".
std::string text__hex64(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%08X%08X", static_cast<unsigned>(value >> 32),
                  static_cast<unsigned>(value & 0xFFFFFFFFu));
    return buffer;
}

// Two digits never exceed 0xFF, so the narrowing cast loses nothing; the same holds for four
// digits and 16 bits.
std::uint8_t text__parse_hex8(const char* text) {
    return static_cast<std::uint8_t>(parse_hex(text, 2));
}

std::uint16_t text__parse_hex16(const char* text) {
    return static_cast<std::uint16_t>(parse_hex(text, 4));
}

std::uint64_t text__parse_hex64(const char* text) {
    return parse_hex(text, 16);
}

std::int64_t text__to_integer_64(const char* text) {
    if (!text)
        return 0;
    while (*text && !is_digit(*text) && *text != '+' && *text != '-')
        ++text;
    if (!*text)
        return 0;
    bool negative = false;
    if (!is_digit(*text)) {
        negative = *text == '-';
        ++text;
        // For "- -3", the first '-' sets negative, the blank is skipped and the second '-' flips
        // it back, leaving 3.
        for (; *text == '+' || *text == '-' || is_blank(*text); ++text) {
            if (*text == '-')
                negative = !negative;
        }
        if (!is_digit(*text))
            return 0;
    }
    // Accumulated without overflow so that an overlong number saturates instead of wrapping.
    constexpr std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1;
    std::uint64_t magnitude = 0;
    for (; is_digit(*text); ++text) {
        const auto digit = static_cast<std::uint64_t>(*text - '0');
        // With limit at 2^63, a digit that would carry magnitude past it pins magnitude at limit,
        // and every later digit keeps it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // Only -2^63 has no positive counterpart, so the pinned limit maps straight to the minimum; on
    // the positive side it is cut to 2^63-1 below.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(magnitude, std::numeric_limits<std::int64_t>::max()));
}

// Clamping the 64-bit reading gives the 32-bit saturation: "99999999999" becomes 2147483647 and
// "-99999999999" becomes -2147483648.
std::int32_t text__to_integer(const char* text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        text__to_integer_64(text), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

float text__to_float(const char* text) {
    if (!text)
        return 0.0f;
    // strtod_l answers 0 when no number can be read, and its double is then narrowed to float.
    return static_cast<float>(strtod_l(text, nullptr, c_locale()));
}

std::string text__date(std::time_t time, bool date_only) {
    // Picks up the process's current time zone, which localtime_r alone need not do.
    tzset();
    std::tm local{};
    // On a failed conversion every field stays zero except the day, so the text reads 1 Jan 1900
    // 00:00:00.
    if (!localtime_r(&time, &local)) {
        local = std::tm{};
        local.tm_mday = 1;
    }
    // Keeps the table lookup inside the twelve names whatever month index the conversion left.
    const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
    char buffer[128];
    if (date_only) {
        std::snprintf(buffer, sizeof buffer, "%d %s %d", local.tm_mday, month_names[month],
                      local.tm_year + 1900);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d %s %d, %02d:%02d:%02d", local.tm_mday,
                      month_names[month], local.tm_year + 1900, local.tm_hour, local.tm_min,
                      local.tm_sec);
    }
    return buffer;
}

std::string text__now() {
    return text__date(std::time(nullptr), false);
}

std::int32_t text__truncate(float value) {
    if (std::isnan(value))
        return 0;
    // 2^31 is exact in float; every float below it truncates into range.
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Only the two-part form can answer none; the longer forms answer an empty text when every part is
// null.
std::optional<std::string> text__concat(const char* a, const char* b) {
    if (!a && !b)
        return std::nullopt;
    return concat_all({a, b});
}

std::string text__concat(const char* a, const char* b, const char* c) {
    return concat_all({a, b, c});
}

std::string text__concat(const char* a, const char* b, const char* c, const char* d) {
    return concat_all({a, b, c, d});
}

std::string text__concat(const char* a, const char* b, const char* c, const char* d,
                         const char* e) {
    return concat_all({a, b, c, d, e});
}

std::string text__concat(const char* a, const char* b, const char* c, const char* d, const char* e,
                         const char* f) {
    return concat_all({a, b, c, d, e, f});
}

std::string text__concat(const char* a, const char* b, const char* c, const char* d, const char* e,
                         const char* f, const char* g) {
    return concat_all({a, b, c, d, e, f, g});
}

std::string text__concat_number(std::int32_t number, const char* text) {
    return text__from_integer(number) + (text ? text : "");
}

std::string text__concat_number(const char* text, std::int32_t number) {
    return (text ? text : "") + text__from_integer(number);
}

// Joins the two pairs in order, so ("x=", 3, ", y=", -4) gives "x=3, y=-4".
std::string text__concat_number(const char* text1, std::int32_t number1, const char* text2,
                                std::int32_t number2) {
    return text__concat_number(text1, number1) + text__concat_number(text2, number2);
}
