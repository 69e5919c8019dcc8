#include "toolbox/foundation/number.h"

#include <charconv>
#include <cmath>

namespace {

// Six significant digits as "%g" gives them, or six decimals as "%f" when the general form needs
// an exponent. to_chars is used because it ignores the C locale's decimal point.
std::string first_rendering(double value) {
    // The fixed form of the largest double has 309 integer digits, 6 decimals and a sign.
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, result.ptr);
    if (text.find('e') != std::string::npos) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
        text.assign(buffer, result.ptr);
    }
    return text;
}

// Rounds the digits of `text` (no sign, one ".") half up to `decimals` digits after the "."; the
// decision is taken on the first dropped digit of the text, not on the value.
void round_text(std::string& text, std::size_t point, unsigned decimals) {
    const std::size_t cut = point + 1 + decimals;
    if (text.size() <= cut)
        return;
    bool carry = text[cut] >= '5';
    text.resize(cut);
    for (std::size_t i = cut; carry && i-- > 0;) {
        if (text[i] == '.')
            continue;
        if (text[i] == '9') {
            text[i] = '0';
        } else {
            ++text[i];
            carry = false;
        }
    }
    if (carry)
        text.insert(text.begin(), '1');
}

bool is_zero_text(const std::string& text) {
    return text.find_first_not_of("0.") == std::string::npos;
}

} // namespace

std::string number__format(double value, unsigned decimals, unsigned width,
                           bool keep_trailing_zeros) {
    std::string text;
    if (std::isnan(value)) {
        // The digit rules below would turn these into "inf.00" and the like.
        text = "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        text = first_rendering(value);
        const bool negative = !text.empty() && text.front() == '-';
        if (negative)
            text.erase(0, 1);

        std::size_t point = text.find('.');
        std::size_t zeros = decimals;
        if (point == std::string::npos) {
            point = text.size();
            text += '.';
        } else {
            const std::size_t present = text.size() - point - 1;
            zeros = present >= decimals ? 0 : decimals - present;
            round_text(text, point, decimals);
            // A carry past the first digit put a "1" in front and moved the point.
            point = text.find('.');
        }

        if (decimals == 0)
            text.resize(point);
        else
            text.append(zeros, '0');

        if (negative && !is_zero_text(text))
            text.insert(text.begin(), '-');
    }

    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');

    if (!keep_trailing_zeros && text.find('.') != std::string::npos) {
        std::size_t i = text.size();
        while (i > 0 && text[i - 1] == '0')
            text[--i] = ' ';
        if (i > 0 && text[i - 1] == '.')
            text[i - 1] = ' ';
    }
    return text;
}
