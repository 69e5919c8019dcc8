/*
 * Builds the directory of one kind for a product under the home directory. Each character that
 * file systems refuse in a name, and each control character, becomes "_", so "a/b:c" becomes
 * "a_b_c". A name that is empty or all spaces, or is exactly "." or "..", gets no answer.
 */
#include "services/locations/product_directory.h"

#include "platform/home.h"

std::optional<std::string> locations__product_directory(std::string_view product,
                                                        std::string_view kind) {
    std::string safe;
    for (const char c : product) {
        const bool refused = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                             c == '"' || c == '<' || c == '>' || c == '|' ||
                             static_cast<unsigned char>(c) < 0x20;
        safe += refused ? '_' : c;
    }
    // An empty or all-space name has no non-space character, so npos refuses it.
    const auto first = safe.find_first_not_of(' ');
    if (first == std::string::npos || safe == "." || safe == "..")
        return std::nullopt;
    return (quaspect_home_directory() / safe / kind).string() + "/";
}
