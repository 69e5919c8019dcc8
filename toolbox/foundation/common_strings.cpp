/*
 * Keeps texts in numbered slots backed by a vector of optional strings: the first fixed_slots
 * slots cut stored texts to slot_length - 1 characters, and later slots keep them whole. Append
 * fills slot count and grows the vector ten slots at a time. Set overwrites any slot below the
 * capacity without changing the count. Get, at and join read slots back, and an unfilled slot
 * reads as none or null.
 */
#include "toolbox/foundation/common_strings.h"

#include "toolbox/foundation/error.h"

#include <limits>

namespace {

constexpr const char* empty_placeholder = "<Empty>";
constexpr std::uint32_t growth = 10;

// Fixed buffers keep at most slot_length - 1 characters; other slots take the whole text.
void store(common_strings& list, std::uint32_t index, const char* text) {
    std::string value = text ? text : empty_placeholder;
    // For example, with slot_length 8 the text "ABCDEFGHIJ" has 10 >= 8 characters and is kept as
    // "ABCDEFG". fixed_slots is non-zero only when slot_length > 0, so slot_length - 1 cannot
    // wrap.
    if (index < list.fixed_slots && value.size() >= list.slot_length)
        value.resize(list.slot_length - 1);
    list.slots[index] = std::move(value);
}

} // namespace

void common__strings_init(common_strings& list) {
    list = common_strings{};
}

void common__strings_create(common_strings& list, std::uint32_t capacity,
                            std::uint32_t slot_length) {
    list = common_strings{};
    list.slot_length = slot_length;
    if (slot_length > 0) {
        list.fixed_slots = capacity;
        list.slots.assign(capacity, std::string());
    } else {
        list.slots.assign(capacity, std::nullopt);
    }
}

std::uint32_t common__strings_append(common_strings& list, const char* text) {
    // A list created with capacity 5 takes its sixth append at count 5, grows to 15 slots and
    // stores in slot 5, which is past the fixed buffers, so that text is kept whole.
    if (list.count >= list.slots.size()) {
        if (list.slots.size() > std::numeric_limits<std::uint32_t>::max() - growth)
            error__report("common__strings_append", "insuficcient space for new string");
        list.slots.resize(list.slots.size() + growth);
    }
    store(list, list.count, text);
    return ++list.count;
}

void common__strings_set(common_strings& list, std::uint32_t index, const char* text) {
    if (index >= list.slots.size())
        error__report("common__strings_set", "insuficcient space for new string");
    store(list, index, text);
}

std::optional<std::string> common__strings_get(const common_strings& list, std::uint32_t index) {
    if (index >= list.slots.size())
        return std::nullopt;
    return list.slots[index];
}

const std::string* common__strings_at(const common_strings& list, std::uint32_t index) {
    if (index >= list.slots.size() || !list.slots[index])
        return nullptr;
    return &*list.slots[index];
}

std::uint32_t common__strings_count(const common_strings& list) {
    return list.count;
}

std::uint32_t common__strings_capacity(const common_strings& list) {
    return static_cast<std::uint32_t>(list.slots.size());
}

common_strings common__strings_join(common_strings& a, common_strings& b, bool free_a,
                                    bool free_b) {
    common_strings joined;
    for (const common_strings* part : {&a, &b}) {
        // joined has no slot length, so no text is cut. An unfilled slot of a or b gives null here
        // and is stored as "<Empty>". Only the first count slots of each list are copied.
        for (std::uint32_t i = 0; i < part->count; ++i) {
            const std::string* text = common__strings_at(*part, i);
            common__strings_append(joined, text ? text->c_str() : nullptr);
        }
    }
    if (free_a)
        common__strings_free(a);
    if (free_b)
        common__strings_free(b);
    return joined;
}

void common__strings_free(common_strings& list) {
    list.slots.clear();
    list.slots.shrink_to_fit();
    list.count = 0;
    list.fixed_slots = 0;
}
