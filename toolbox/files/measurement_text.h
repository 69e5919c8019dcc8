#pragma once

// Recognisers that fill a measured colour's details from the free texts an instrument leaves
// (instrument type, viewing text, parameter text): each looks for fixed words inside a text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The UV code of a text that names no UV setting.
inline constexpr std::int32_t measurement_UV_unknown = 2147483647;
// The UV code of a calibrated UV setting whose value is not closed by "]".
inline constexpr std::int32_t measurement_UV_unclosed = 666;

// The instrument models a measured curve's instrument number stands for: number n is entry n, 0
// none or unknown.
extern const std::array<const char*, 8> measurement_instrument_models;

// The number of the instrument model that the text names first (leftmost); 0 when it names none.
std::uint32_t measurement_text__instrument_number(std::string_view text);

// The first of "XUSAV", "USAV", "SAV", "MAV", "XLAV", "LAV" found in the text (letter case
// compared; a longer name is tried before a shorter one it contains); empty when none occurs.
std::string measurement_text__aperture_name(std::string_view text);

// The UV setting, looked for in the upper-case text: "UV INC" or "UVINC" 100; "UV EXC" 400;
// "UV CAL" or "CALIB" the integer in the "[" "]" that follows the word (666 when no closed
// bracket follows); "UV 400" or "NONE" 400; "UV 420" or "FL420" 420; "UV 460" or "FL460" 460;
// otherwise measurement_UV_unknown.
std::int32_t measurement_text__UV(std::string_view text);
// Words that measurement_text__UV reads as the setting: "UV Inc" (100), "UV Exc" (400), "UV 420",
// "UV 460", otherwise "UV Cal [n]"; empty for measurement_UV_unknown.
std::string measurement_text__UV_words(std::int32_t UV);

// "SCI" when the text contains "SCI", else "SCE" when it contains "SCE", else empty.
std::string measurement_text__specular(std::string_view text);

// The geometry: from the first "d" that a degree sign (the byte 0xB0) follows, "d", the bytes
// between and the degree sign; else the same from a "D" (the result still starts with "d"); else
// "d/8°" when the text contains "d/8" or "D/8"; else empty. A UTF-8 degree sign ends in 0xB0, so
// texts in either encoding keep theirs; the "d/8°" written here is UTF-8, this platform's 8-bit
// text.
std::string measurement_text__geometry(std::string_view text);
