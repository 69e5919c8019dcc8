#pragma once

// Illuminants as the Framework's illuminant service knows them. The library holds no spectra of
// its own: a code is only a number that the Framework interprets, compared for equality here.

#include <cstdint>
#include <string>
#include <vector>

// The substitute for a code the Framework rejects, and the pair of the library's default colour.
inline constexpr std::uint32_t illuminant_default = 1;
// The three illuminants of the M&S 89 colour-difference method, in its order.
inline constexpr std::uint32_t illuminant_MandS_1 = 41;
inline constexpr std::uint32_t illuminant_MandS_2 = 42;
inline constexpr std::uint32_t illuminant_MandS_3 = 43;

// Whether the Framework knows the code; a failed call counts as "not known".
bool illuminant__is_valid(std::uint32_t illuminant);

// The Framework's names; "Unknown" when the call fails.
std::string illuminant__name(std::uint32_t illuminant);
std::string illuminant__pair_name(std::uint32_t illuminant, std::uint32_t observer);

std::uint32_t illuminant__count();
// The known codes, with or without the three M&S 89 codes.
std::vector<std::uint32_t> illuminant__list(bool with_MandS);

// The code to use for a caller's code: the code itself when the Framework knows it, else 1.
std::uint32_t illuminant__or_default(std::uint32_t illuminant);
