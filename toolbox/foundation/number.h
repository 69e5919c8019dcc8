#pragma once

#include <string>

// The library's number formatter, used for every number it writes as text.
//
// `value` is first rendered with six significant digits (as "%g"; "%f" when that needs an
// exponent) and that text is then rounded half up to `decimals` digits, so a value can be
// rounded twice (0.1234449 with 5 decimals gives "0.12345"). A value that rounds to zero has no
// sign. The text is padded on the left with blanks to at least `width` characters; unless
// `keep_trailing_zeros` is set, trailing zeros of the fraction, and then a bare ".", are turned
// into blanks (the length stays). Infinities and NaN are written as "inf", "-inf" and "nan".
std::string number__format(double value, unsigned decimals, unsigned width,
                           bool keep_trailing_zeros);
