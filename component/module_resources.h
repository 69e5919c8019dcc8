#pragma once

#include <optional>
#include <string>

// The component's compiled-in resources: its string table and its version text.

inline constexpr unsigned IDS_PROJNAME = 100;
inline constexpr const char* component_version_text = "12,0,0,2";

// The string resource with the given identifier, cut to fit `buffer_size` bytes with its
// terminating zero; nothing when the table has no such string.
std::optional<std::string> module__load_string(unsigned id, std::size_t buffer_size);

// The version text before its last comma ("12,0,0"), and after it ("2"). A text without a comma
// yields the whole text for both.
std::string module__release_version(const std::string& version_text);
std::string module__build(const std::string& version_text);

// The fixed copyright text of the About interface.
const char* module__copyright();
