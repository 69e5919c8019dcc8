#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON string literal for the text, with the escapes JSON requires.
std::string json__quote(std::string_view text);

// A number as JSON (six significant digits, as the library's floats carry); null for a value
// that is not finite, which JSON cannot spell.
std::string json__number(float value);

// A JSON array from already-encoded values.
std::string json__array(const std::vector<std::string>& items);

// A flat JSON object from already-encoded values, keys in the given order.
std::string json__object(const std::vector<std::pair<std::string, std::string>>& members);
