#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// Small helpers over the library's 8-bit texts. A null `const char*` stands for "no text"; where
// the result may be "no text" it is an empty optional.

std::optional<std::string> text__copy(const char* text);
// Bytes before the terminating zero; 0 for null.
std::size_t text__length(const char* text);
// True when both are null or both hold the same bytes.
bool text__equal(const char* a, const char* b);
// As text__equal, comparing the letters a to z as upper case when `ignore_case` is set.
bool text__equal_case(const char* a, const char* b, bool ignore_case);
// A copy with the letters a to z in upper case.
std::optional<std::string> text__upper(const char* text);

// Shapes a text (null reads as "<NONE>") to `width`: mode 0 unchanged, 1 at most width (cut),
// 2 at least width (blank-padded), 3 exactly width. None for a mode above 3.
std::optional<std::string> text__fit(const char* text, unsigned mode, std::uint32_t width);
// Exactly `width` characters: the start of the text, then `fill` up to the width.
std::string text__pad(const char* text, std::uint32_t width, char fill);

std::string text__from_unsigned(std::uint32_t value);
std::string text__from_integer(std::int32_t value);

// Exactly 2, 4 and 16 upper-case hexadecimal digits.
std::string text__hex8(std::uint8_t value);
std::string text__hex16(std::uint16_t value);
std::string text__hex64(std::uint64_t value);
// The value of the first run of at most 2, 4 or 16 hexadecimal digits in the text, anything
// before it skipped; 0 when there is none.
std::uint8_t text__parse_hex8(const char* text);
std::uint16_t text__parse_hex16(const char* text);
std::uint64_t text__parse_hex64(const char* text);

// Lenient integer reading: skips to the first digit, "+" or "-"; signs and blanks between it and
// the digits each flip the sign for a "-"; then reads the digits ("x -12.5" gives -12, "- -3"
// gives 3). 0 when no digits follow. Values beyond 32 bits saturate.
std::int32_t text__to_integer(const char* text);
// The same reading over 64 bits: values beyond them saturate.
std::int64_t text__to_integer_64(const char* text);
// The C library's text-to-number conversion in the "C" locale, rounded to single precision;
// 0 for null or for a text without a number.
float text__to_float(const char* text);

// The local date ("7 Mar 2024"), or date and time ("7 Mar 2024, 09:05:00"), of a calendar time;
// 1 Jan 1900 00:00:00 when the time cannot be converted.
std::string text__date(std::time_t time, bool date_only);
// text__date of the current moment, with the time.
std::string text__now();

// Truncated towards zero; NaN gives 0 and values beyond 32 bits saturate.
std::int32_t text__truncate(float value);

// The parts in order, a null part counting as empty. The two-part form answers a copy of the
// other part when one is null, and none when both are.
std::optional<std::string> text__concat(const char* a, const char* b);
std::string text__concat(const char* a, const char* b, const char* c);
std::string text__concat(const char* a, const char* b, const char* c, const char* d);
std::string text__concat(const char* a, const char* b, const char* c, const char* d, const char* e);
std::string text__concat(const char* a, const char* b, const char* c, const char* d, const char* e,
                         const char* f);
std::string text__concat(const char* a, const char* b, const char* c, const char* d, const char* e,
                         const char* f, const char* g);

// Texts and integers in order, integers in decimal, a null text counting as empty.
std::string text__concat_number(std::int32_t number, const char* text);
std::string text__concat_number(const char* text, std::int32_t number);
std::string text__concat_number(const char* text1, std::int32_t number1, const char* text2,
                                std::int32_t number2);
