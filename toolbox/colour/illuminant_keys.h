#pragma once

// The four illuminant key slots "F1" to "F4": the illuminants a user picked for quick selection,
// each an illuminant code or 0 for an empty slot, kept in "ill_keys.txt" in the illuminant
// resource directory.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int illuminant_key_slots = 4;

// Sets every slot to its default: F1 = 20, F2 = 1, F3 = 4, F4 = 3.
void illuminant_keys__reset();

// Stores the code in slot 1..4 when the Framework knows it; 0 empties the slot; other slot
// numbers, and codes the Framework rejects, change nothing.
void illuminant_keys__set(int slot, std::uint32_t illuminant);

// The code of slot 1..4; 0 when the slot is empty or the number out of range.
std::uint32_t illuminant_keys__get(int slot);

// Whether slot n holds the code (an empty slot holds no code, so 0 never matches).
bool illuminant_keys__is(int slot, std::uint32_t illuminant);

// The first slot (1..4) holding the code; 0 when none does.
int illuminant_keys__slot_of(std::uint32_t illuminant);

// Reads the slots from a key file: the slots are reset first; then "VERSION" must be found and
// "F1" to "F4" are read in order, the first missing key leaving it and the later slots at their
// defaults. False when the file is missing or has no "VERSION"; the slots are then the defaults.
bool illuminant_keys__read_file(std::string_view path);
// Writes VERSION 1 and the four slots, each line the key, 19 blanks, the value and a blank. The
// file is written beside the old one and renamed over it. False when writing failed (the old
// file then stays as it was).
bool illuminant_keys__write_file(std::string_view path);

// The same on "ill_keys.txt" in the illuminant resource directory.
bool illuminant_keys__read();
bool illuminant_keys__write();
