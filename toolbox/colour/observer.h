#pragma once

// Observers as the Framework's observer service knows them: 1 is the CIE 1931 2 degree
// observer, 2 the CIE 1964 10 degree observer; other codes are the Framework's to define.

#include <cstdint>
#include <string>
#include <vector>

// The substitute for a code the Framework rejects.
inline constexpr std::uint32_t observer_default = 1;

// Whether the Framework knows the code; a failed call counts as "not known".
bool observer__is_valid(std::uint32_t observer);

// The Framework's name of the observer ("2", "10"...); "Unknown" when the call fails.
std::string observer__name(std::uint32_t observer);
// The observer as reports show it: "Observer:  " + name + " degree".
std::string observer__description(std::uint32_t observer);

std::uint32_t observer__count();
std::vector<std::uint32_t> observer__list();

// The code to use for a caller's code: the code itself when the Framework knows it, else 1.
std::uint32_t observer__or_default(std::uint32_t observer);
