#pragma once

#include <cstdint>

// The component's methods take an illuminant or observer code they do not know for the first one
// without a word, so a command checks the codes with the Framework before it calls them.

// Whether the Framework knows both codes; false after telling on standard error which code is
// unknown and which codes are known.
bool pair_check__known(std::uint32_t illuminant, std::uint32_t observer);
