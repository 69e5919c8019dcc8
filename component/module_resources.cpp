#include "component/module_resources.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<unsigned, const char*>, 1> string_table{{
    {IDS_PROJNAME, "CorvantixQUASPECT_image_support"},
}};

} // namespace

// A zero-size buffer cannot hold even the terminating zero, so it yields nothing. With a buffer of
// 10, the project name is cut to its first 9 characters, "Corvantix".
std::optional<std::string> module__load_string(unsigned id, std::size_t buffer_size) {
    if (buffer_size == 0)
        return std::nullopt;
    for (const auto& [key, text] : string_table)
        if (key == id)
            return std::string(text).substr(0, buffer_size - 1);
    return std::nullopt;
}

std::string module__release_version(const std::string& version_text) {
    const auto comma = version_text.rfind(',');
    return comma == std::string::npos ? version_text : version_text.substr(0, comma);
}

std::string module__build(const std::string& version_text) {
    const auto comma = version_text.rfind(',');
    return comma == std::string::npos ? version_text : version_text.substr(comma + 1);
}

const char* module__copyright() {
    return "Copyright (c) Corvantix. All rights reserved.";
}
