#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A list of texts in numbered slots. A list made with a slot length gives each of its first
// slots a fixed buffer of that many bytes (terminating zero included), so texts stored there are
// cut to slot length - 1 characters; slots added when the list grows hold texts of any length.
// Use the common__strings_* functions rather than the fields.
struct common_strings {
    std::uint32_t count = 0;
    std::uint32_t slot_length = 0;
    // How many of the first slots have a fixed buffer of slot_length bytes.
    std::uint32_t fixed_slots = 0;
    // One entry per slot (the capacity); a slot is empty until it is first filled, except that a
    // fixed buffer starts with an empty text.
    std::vector<std::optional<std::string>> slots;
};

// An empty list with no slots and no slot length.
void common__strings_init(common_strings& list);
// A list of `capacity` slots, each with a buffer of `slot_length` bytes (none when 0); count 0.
void common__strings_create(common_strings& list, std::uint32_t capacity,
                            std::uint32_t slot_length);
// Stores `text` (a null text as "<Empty>") in the next slot, growing the list by 10 slots when it
// is full; answers the new count.
std::uint32_t common__strings_append(common_strings& list, const char* text);
// Replaces the text of slot `index` (a null text as "<Empty>"); the count does not change.
// Raises "insuficcient space for new string" when index is not below the capacity.
void common__strings_set(common_strings& list, std::uint32_t index, const char* text);
// A copy of slot `index`'s text; none when index is not below the capacity or the slot is empty.
std::optional<std::string> common__strings_get(const common_strings& list, std::uint32_t index);
// The slot's own text; null when index is not below the capacity or the slot is empty.
const std::string* common__strings_at(const common_strings& list, std::uint32_t index);
std::uint32_t common__strings_count(const common_strings& list);
std::uint32_t common__strings_capacity(const common_strings& list);
// A new list holding a's texts and then b's, in order; a and/or b are freed afterwards when the
// flags say so.
common_strings common__strings_join(common_strings& a, common_strings& b, bool free_a, bool free_b);
// Frees every slot; capacity and count become 0, the slot length stays.
void common__strings_free(common_strings& list);
