/*
 * Checks the text__ helpers that build, compare, shape and parse strings. Most of them accept a
 * null pointer and treat it either as an empty string or as absent (std::nullopt), and the cases
 * fix which. The parsers are lenient: they skip leading junk, take the first run of digits and
 * saturate instead of overflowing. Date formatting follows the process's TZ variable, which the
 * TextDate fixture saves and restores around each test.
 */
#include "toolbox/foundation/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

TEST(Text, CopyLengthEqualityAndUpperCaseHandleNull) {
    // copy and upper keep null apart from empty by answering std::nullopt, while length counts
    // null as 0 characters.
    EXPECT_EQ(text__copy(nullptr), std::nullopt);
    EXPECT_EQ(text__copy("abc"), "abc");
    EXPECT_EQ(text__length(nullptr), 0u);
    EXPECT_EQ(text__length("abcd"), 4u);
    EXPECT_EQ(text__upper(nullptr), std::nullopt);
    // Lower-case letters are raised, while digits, punctuation, spaces and the escaped byte are
    // left as they are.
    EXPECT_EQ(text__upper("Mixed case 1, \xe9z"), "MIXED CASE 1, \xe9Z");

    // Two nulls compare equal, but null never equals the empty string. Ignoring case still keeps
    // "[" and "{" apart, even though in ASCII they differ by the same 0x20 as "a" and "A".
    const struct {
        const char* a;
        const char* b;
        bool equal;
        bool equal_ignoring_case;
    } cases[] = {
        {nullptr, nullptr, true, true}, {nullptr, "", false, false}, {"", nullptr, false, false},
        {"", "", true, true},           {"abc", "abc", true, true},  {"abc", "ABC", false, true},
        {"abc", "abcd", false, false},  {"a-z", "A-Z", false, true}, {"[", "{", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
        EXPECT_EQ(text__equal(c.a, c.b), c.equal);
        EXPECT_EQ(text__equal_case(c.a, c.b, false), c.equal);
        EXPECT_EQ(text__equal_case(c.a, c.b, true), c.equal_ignoring_case);
    }
}

TEST(Text, FitAndPadShapeToTheWidth) {
    // Mode 0 returns the text unchanged, 1 cuts it to the width, 2 pads it with spaces but never
    // cuts, and 3 does both. Mode 4 answers std::nullopt. A null text is replaced by "<NONE>"
    // before shaping, so mode 1 at width 3 gives "<NO".
    const struct {
        const char* text;
        unsigned mode;
        std::uint32_t width;
        std::optional<std::string> expected;
    } cases[] = {
        {"abcdef", 0, 2, "abcdef"},  {"abcdef", 1, 4, "abcd"},
        {"abc", 1, 4, "abc"},        {"abcdef", 2, 8, "abcdef  "},
        {"abcdef", 2, 3, "abcdef"},  {"abcdef", 3, 3, "abc"},
        {"ab", 3, 4, "ab  "},        {nullptr, 0, 0, "<NONE>"},
        {nullptr, 1, 3, "<NO"},      {"abc", 3, 0, ""},
        {"abc", 4, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.text ? c.text : "(null)") << " mode " << c.mode << " width " << c.width);
        EXPECT_EQ(text__fit(c.text, c.mode, c.width), c.expected);
    }
    // text__pad always yields exactly the width: it fills with the given character or cuts, and a
    // null text becomes all fill.
    EXPECT_EQ(text__pad("abc", 6, '.'), "abc...");
    EXPECT_EQ(text__pad("abcdef", 2, '.'), "ab");
    EXPECT_EQ(text__pad(nullptr, 3, '-'), "---");
}

TEST(Text, IntegersAndHexadecimalsBecomeText) {
    // Decimal output has no padding, and the int32 minimum comes out whole. Hex output is upper
    // case and zero-filled to 2, 4 or 16 digits.
    EXPECT_EQ(text__from_unsigned(0), "0");
    EXPECT_EQ(text__from_unsigned(4294967295u), "4294967295");
    EXPECT_EQ(text__from_integer(-5), "-5");
    EXPECT_EQ(text__from_integer(123), "123");
    EXPECT_EQ(text__from_integer(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(text__hex8(0x0A), "0A");
    EXPECT_EQ(text__hex16(0xBEEF), "BEEF");
    EXPECT_EQ(text__hex16(0x12), "0012");
    EXPECT_EQ(text__hex64(1), "0000000000000001");
    EXPECT_EQ(text__hex64(0x0123456789ABCDEFull), "0123456789ABCDEF");
    EXPECT_EQ(text__hex64(0xFFFFFFFF00000000ull), "FFFFFFFF00000000");
}

TEST(Text, HexadecimalReadingTakesTheFirstRunOfAtMostNDigits) {
    // Each parser skips to the first hexadecimal digit, in either case, and reads at most 2, 4 or
    // 16 digits of that run. Any other character ends the run. So "x1A2B3C" gives 0x1A, 0x1A2B and
    // the whole 0x1A2B3C, and the 18-digit input is cut after 16.
    const struct {
        const char* text;
        std::uint64_t hex8, hex16, hex64;
    } cases[] = {
        {"x1A2B3C", 0x1A, 0x1A2B, 0x1A2B3C},
        {nullptr, 0, 0, 0},
        {"", 0, 0, 0},
        {"ghijk: (xyz)!", 0, 0, 0}, // no letter a to f anywhere
        {"  ff", 0xFF, 0xFF, 0xFF},
        {"9z8", 0x9, 0x9, 0x9},
        {"0x1F", 0, 0, 0}, // the run is the "0" before the x
        {"fedcba9876543210ab", 0xFE, 0xFEDC, 0xFEDCBA9876543210ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(text__parse_hex8(c.text), c.hex8);
        EXPECT_EQ(text__parse_hex16(c.text), c.hex16);
        EXPECT_EQ(text__parse_hex64(c.text), c.hex64);
    }
    // A round trip through the writers.
    EXPECT_EQ(text__parse_hex64(text__hex64(0x8000000000000001ull).c_str()), 0x8000000000000001ull);
}

TEST(Text, LenientIntegerReading) {
    // Characters before the first sign or digit are skipped. After that, each minus flips the
    // sign, and spaces or tabs may sit between signs and digits: "- -3" gives 3, "--+-9" gives -9
    // and "-\t4" gives -4. Any other character after a sign gives 0. Reading stops at the first
    // non-digit, so "-12.5" gives -12, and values beyond 32 bits saturate.
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {" x -12.5", -12},
        {"- -3", 3},
        {"abc", 0},
        {nullptr, 0},
        {"", 0},
        {"42", 42},
        {"+7", 7},
        {"--+-9", -9},
        {"-\t4", -4},
        {"- x5", 0}, // a sign followed by something other than a digit
        {"-", 0},
        {"value=0012abc", 12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(text__to_integer(c.text), c.expected);
    }
    // The 64-bit reading keeps what the 32-bit one saturates.
    const struct {
        const char* text;
        std::int64_t expected;
    } wide[] = {
        {"t=3000000000,", 3000000000},
        {"- -4294967296", 4294967296},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : wide) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text__to_integer_64(c.text), c.expected);
    }
}

TEST(Text, FloatReadingIsTheStandardConversionInSinglePrecision) {
    // Leading spaces, a sign, a leading point and an exponent are accepted and trailing text is
    // ignored. Null, or text without a number, gives 0.
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"  1.5e2xyz", 150.0f}, {"-0.25", -0.25f}, {"+3", 3.0f},     {"abc", 0.0f},
        {nullptr, 0.0f},        {".5", 0.5f},      {"1e-3", 0.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(text__to_float(c.text), c.expected);
    }
    // Rounded to the nearest float, not truncated from the double.
    EXPECT_EQ(text__to_float("0.1"), 0.1f);
    // A value beyond float range becomes infinity; it does not saturate at the largest float.
    EXPECT_TRUE(std::isinf(text__to_float("1e300")));
}

TEST(Text, TruncateGoesTowardsZero) {
    // Fractions are cut towards zero, and values beyond int32 saturate at its limits. Negative
    // infinity gives the minimum and NaN gives 0. 16777216 is 2 to the 24th, a value a float holds
    // exactly, and it comes through unchanged.
    const struct {
        float value;
        std::int32_t expected;
    } cases[] = {
        {-2.7f, -2},
        {2.7f, 2},
        {-0.5f, 0},
        {0.0f, 0},
        {16777216.0f, 16777216},
        {3e9f, std::numeric_limits<std::int32_t>::max()},
        {-3e9f, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(text__truncate(c.value), c.expected);
    }
}

// Runs the date tests in a fixed time zone and puts the process's zone back afterwards.
class TextDate : public testing::Test {
protected:
    // The old value is kept only if TZ was set, so TearDown knows whether to restore the variable
    // or remove it.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_)
            old_tz_ = tz;
    }
    void TearDown() override {
        if (had_tz_)
            setenv("TZ", old_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        // tzset makes the C library reread TZ after the restore, so later tests in the process see
        // the original zone.
        tzset();
    }
    // Only sets the variable. The tests expect text__date to follow the new TZ without a tzset
    // here.
    static void use_zone(const char* zone) { setenv("TZ", zone, 1); }

private:
    bool had_tz_ = false;
    std::string old_tz_;
};

TEST_F(TextDate, DayHasNoLeadingZeroAndTimeHasTwoDigitsEach) {
    // The short form is the day without a leading zero, the three-letter month and the year. The
    // long form adds the time, with two digits for each field.
    use_zone("UTC0");
    EXPECT_EQ(text__date(0, true), "1 Jan 1970");
    EXPECT_EQ(text__date(0, false), "1 Jan 1970, 00:00:00");
    // 2024-03-07 09:05:03 UTC
    EXPECT_EQ(text__date(1709802303, false), "7 Mar 2024, 09:05:03");
    // 2023-12-25 23:59:59 UTC
    EXPECT_EQ(text__date(1703548799, true), "25 Dec 2023");
}

TEST_F(TextDate, LocalTimeZoneApplies) {
    // Ten hours east of Greenwich: the epoch is already 10 o'clock.
    use_zone("XXX-10");
    EXPECT_EQ(text__date(0, false), "1 Jan 1970, 10:00:00");
    // Five hours west: still the last day of 1969.
    use_zone("YYY+5");
    EXPECT_EQ(text__date(0, false), "31 Dec 1969, 19:00:00");
}

TEST_F(TextDate, UnconvertibleTimeFallsBackToTheStartOf1900) {
    use_zone("UTC0");
    // The largest time_t cannot be turned into a calendar time, and the expected text is the fixed
    // fallback.
    EXPECT_EQ(text__date(std::numeric_limits<std::time_t>::max(), false), "1 Jan 1900, 00:00:00");
}

TEST_F(TextDate, NowHasTheLongForm) {
    use_zone("UTC0");
    // Reading the clock before and after text__now allows for a second boundary passing during the
    // call. The result must match one of the two readings.
    const std::time_t before = std::time(nullptr);
    const std::string now = text__now();
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(now == text__date(before, false) || now == text__date(after, false)) << now;
}

TEST(Text, ConcatenationTreatsNullAsEmpty) {
    // With two arguments, two nulls answer std::nullopt, while the three-argument form answers an
    // empty string for three nulls. In every other case a null is treated as empty.
    EXPECT_EQ(text__concat(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(text__concat("a", nullptr), "a");
    EXPECT_EQ(text__concat(nullptr, "b"), "b");
    EXPECT_EQ(text__concat("a", "b"), "ab");
    EXPECT_EQ(text__concat("a", nullptr, "c"), "ac");
    EXPECT_EQ(text__concat(nullptr, nullptr, nullptr), "");
    EXPECT_EQ(text__concat("1", "2", "3", "4"), "1234");
    EXPECT_EQ(text__concat("1", "2", "3", "4", "5"), "12345");
    EXPECT_EQ(text__concat("1", "2", "3", nullptr, "5", "6"), "12356");
    EXPECT_EQ(text__concat("1", "2", "3", "4", "5", "6", "7"), "1234567");

    // The integer is written in decimal, either before or after the text, and a null text counts
    // as empty. The four-argument form alternates text and number.
    EXPECT_EQ(text__concat_number(-3, " items"), "-3 items");
    EXPECT_EQ(text__concat_number("row ", 12), "row 12");
    EXPECT_EQ(text__concat_number(nullptr, 7), "7");
    EXPECT_EQ(text__concat_number(5, nullptr), "5");
    EXPECT_EQ(text__concat_number("x=", 1, ", y=", -2), "x=1, y=-2");
    EXPECT_EQ(text__concat_number(nullptr, 1, nullptr, 2), "12");
}

} // namespace
