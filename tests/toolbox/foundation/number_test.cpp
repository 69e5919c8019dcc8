/*
 * Checks the number formatter against a table of values, decimal counts, widths and trailing-zero
 * choices, and against the largest finite double. The cases fix several rules: halves round away
 * from zero after a first pass to six significant digits, and a result that rounds to zero loses
 * its minus sign. Text shorter than the width is padded on the left but never truncated, and
 * trailing zeros can be turned into spaces.
 */
#include "toolbox/foundation/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One table row: the arguments passed to number__format and the exact text it must return.
struct number_case {
    double value;
    unsigned decimals;
    unsigned width;
    bool keep_trailing_zeros;
    const char* expected;
};

TEST(NumberFormat, RoundsPadsAndBlanksAsTheLibraryWritesNumbers) {
    // With keep_trailing_zeros false, trailing zeros and a bare point become spaces so the length
    // is kept. For example, 2.0 at two decimals is "2.00" and is written "2   ", while 1.5 at
    // three decimals is "1.500", becomes "1.5  " and is left-padded to width eight as "   1.5  ".
    const number_case cases[] = {
        {2.0 / 3.0, 2, 0, true, "0.67"},
        // The six-digit rendering "0.995" rounds up although the double is below 0.995.
        {0.995, 2, 0, true, "1.00"},
        {9.96, 0, 0, true, "10"},
        // The general rendering needs an exponent, so the fixed rendering is rounded.
        {1234567.0, 2, 0, true, "1234567.00"},
        {-0.0004, 3, 0, true, "0.000"},
        {-0.5, 1, 0, true, "-0.5"},
        {1.5, 3, 8, false, "   1.5  "},
        {2.0, 2, 0, false, "2   "},
        // Rounded twice: first to six significant digits (0.123445), then to five decimals.
        {0.1234449, 5, 0, true, "0.12345"},
        {1234.5678, 3, 0, true, "1234.570"},
        // A carry through every digit and the point.
        {99.96, 1, 0, true, "100.0"},
        {-99.96, 1, 0, true, "-100.0"},
        {-0.5, 0, 0, true, "-1"},
        {-0.4, 0, 0, true, "0"},
        {-0.0, 2, 0, true, "0.00"},
        {0.0, 0, 4, false, "   0"},
        {0.0, 2, 0, false, "0   "},
        {100.0, 2, 0, false, "100   "},
        {12.5, 0, 0, true, "13"},
        {12.34, 2, 3, true, "12.34"},
        {7.0, 0, 0, true, "7"},
        {1e-5, 3, 0, true, "0.000"},
        {0.00012345, 6, 0, true, "0.000123"},
        {25.0, 2, 3, true, "25.00"},
        {std::numeric_limits<double>::infinity(), 2, 6, true, "   inf"},
        {-std::numeric_limits<double>::infinity(), 2, 0, true, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 2, 0, false, "nan"},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " decimals " << c.decimals << " width "
                                        << c.width << " keep " << c.keep_trailing_zeros);
        EXPECT_EQ(number__format(c.value, c.decimals, c.width, c.keep_trailing_zeros), c.expected);
    }
}

TEST(NumberFormat, LargestDoubleIsWrittenInFull) {
    const std::string text = number__format(std::numeric_limits<double>::max(), 1, 0, true);
    // The integer part of the largest double has 309 digits, and one decimal adds the point and a
    // zero, giving 311 characters with no exponent form.
    EXPECT_EQ(text.size(), 309u + 2u);
    EXPECT_EQ(text.substr(0, 6), "179769");
    EXPECT_EQ(text.substr(text.size() - 2), ".0");
}

} // namespace
