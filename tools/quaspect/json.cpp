/*
 * Builds JSON text by string concatenation. json__quote escapes a string, json__number formats a
 * float, and json__array and json__object join values their callers have already encoded. Nesting
 * works by passing the output of one function as an item of another.
 */
#include "tools/quaspect/json.h"

#include <cmath>
#include <cstdio>

std::string json__quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::string json__object(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        // Keys are quoted here, but values are appended exactly as given.
        out += json__quote(members[i].first) + ':' + members[i].second;
    }
    return out + '}';
}

std::string json__number(float value) {
    // JSON has no spelling for NaN or the infinities.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // With %.6g, 0.1f prints as 0.1 and 1234567 as 1.23457e+06, and both are valid JSON numbers.
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

std::string json__array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += items[i];
    }
    return out + ']';
}
