#pragma once

#include <optional>
#include <string>
#include <string_view>

// The directory `$QUASPECT_HOME/<product>/<kind>/` for a product name, with the name made safe
// for a path (separators and characters that file systems refuse become "_"). No answer for a
// name without text or one that names a relative directory ("." or "..").
std::optional<std::string> locations__product_directory(std::string_view product,
                                                        std::string_view kind);
