/*
 * Supplies the text routines that the attribute readers and writers rely on. Stored texts lose
 * their double quotes, so a double quote can delimit them. The group scanner passes over such
 * quoted stretches when it balances brackets, and the lenient word reader turns the payloads it
 * finds into 32-bit counts. The nesting counter is a per-thread total that each guard's
 * constructor raises and its destructor lowers, so guards must be created and destroyed in nested
 * order on one thread.
 */
#include "toolbox/attributes/attribute_text.h"

#include "toolbox/foundation/text.h"

#include <ctime>

std::string attribute_text__replace_quotes(std::string_view text) {
    std::string result;
    // The reserve is only a lower bound, since each quote adds one character: `a"b` grows to
    // `a''b`.
    result.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            result += "''";
        else
            result += c;
    }
    return result;
}

std::string attribute_text__key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

std::optional<attribute_group> attribute_text__extract_group(std::string_view text,
                                                             std::size_t start, char open,
                                                             char close, bool with_delimiters,
                                                             char barrier) {
    std::size_t first = start;
    for (; first < text.size(); ++first) {
        if (text[first] == open)
            break;
        if (barrier != '\0' && text[first] == barrier)
            return std::nullopt;
    }
    if (first >= text.size())
        return std::nullopt;

    std::size_t depth = 1;
    std::size_t i = first + 1;
    while (i < text.size()) {
        const char c = text[i];
        // A quoted stretch is jumped over whole, so brackets inside it never count, and a quote
        // with no partner means there is no group.
        if (c == '"') {
            const std::size_t quote = text.find('"', i + 1);
            if (quote == std::string_view::npos)
                return std::nullopt;
            i = quote + 1;
            continue;
        }
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            const std::size_t end = i + 1;
            // For "x[ab[c]]" from 0, first is 1, depth reaches 2 at 4 and 0 at 7, and end is 8;
            // the group is "[ab[c]]" with delimiters or "ab[c]" without.
            if (with_delimiters)
                return attribute_group{text.substr(first, end - first), end};
            return attribute_group{text.substr(first + 1, i - first - 1), end};
        }
        ++i;
    }
    return std::nullopt;
}

std::uint32_t attribute_text__to_word(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9') && text[i] != '+' &&
           text[i] != '-')
        ++i;
    bool negative = false;
    // Each '-' flips the sign: "--5" reads 5, and "- 5" reads as minus 5.
    while (i < text.size() && (text[i] == '+' || text[i] == '-' || text[i] == ' ')) {
        if (text[i] == '-')
            negative = !negative;
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // Negation is modulo 2^32, so "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

std::string attribute_text__date(std::uint32_t seconds) {
    return text__date(static_cast<std::time_t>(seconds), false);
}

std::uint32_t attribute_text__now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

namespace {
// There is one count per thread, so readers on different threads do not see each other's nesting.
thread_local unsigned nesting_depth = 0;
}

list_nesting_level::list_nesting_level() {
    ++nesting_depth;
}

list_nesting_level::~list_nesting_level() {
    --nesting_depth;
}

unsigned list_nesting_level::depth() {
    return nesting_depth;
}
