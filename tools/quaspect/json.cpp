#include "tools/quaspect/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

// Text that is not UTF-8 is carried with replacement characters rather than refused.
std::string dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Parsing each encoded part checks it: a part that is not JSON throws instead of corrupting
// the document. Objects keep their members in the order they were given.
nlohmann::ordered_json parsed(const std::string& encoded) {
    return nlohmann::ordered_json::parse(encoded);
}

} // namespace

std::string json__quote(std::string_view text) {
    return dump(nlohmann::ordered_json(std::string(text)));
}

std::string json__object(const std::vector<std::pair<std::string, std::string>>& members) {
    // Built by hand so that the keys keep the given order; every part is checked.
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += json__quote(members[i].first) + ':' + dump(parsed(members[i].second));
    }
    return out + '}';
}

std::string json__number(float value) {
    // JSON has no NaN or infinity.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

std::string json__array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += dump(parsed(items[i]));
    }
    return out + ']';
}
