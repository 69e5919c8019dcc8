/*
 * Keeps the four quick-select illuminant codes in one file-level state: an array indexed by slot
 * minus one and a code-to-slot index rebuilt from it after every change. The setter checks the
 * slot and the code before storing; getters answer 0 outside slots 1..4. The key file is read as a
 * reset followed by keyed values, and written through a replacement file that is committed only
 * when every line was written.
 */
#include "toolbox/colour/illuminant_keys.h"

#include "toolbox/colour/illuminant.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// In slot order F1..F4; reset copies this array, and a key file that stops early leaves the
// remaining slots at these values.
constexpr std::array<std::uint32_t, illuminant_key_slots> default_codes{20, 1, 4, 3};
constexpr std::array<std::string_view, illuminant_key_slots> slot_keys{"F1", "F2", "F3", "F4"};
constexpr std::string_view key_file_name = "ill_keys.txt";
constexpr std::uint32_t key_file_version = 1;

struct illuminant_keys_state {
    std::array<std::uint32_t, illuminant_key_slots> codes = default_codes;
    // (code, slot) for every filled slot, in slot order: maps a code back to its slot.
    std::vector<std::pair<std::uint32_t, int>> by_code;
};

illuminant_keys_state state;

void rebuild_index() {
    state.by_code.clear();
    // Empty slots are skipped, so 0 never enters the index; a code held by two slots appears
    // twice, the lower slot first.
    for (int slot = 1; slot <= illuminant_key_slots; ++slot)
        if (const std::uint32_t code = state.codes[slot - 1]; code != 0)
            state.by_code.emplace_back(code, slot);
}

bool in_range(int slot) {
    return slot >= 1 && slot <= illuminant_key_slots;
}

bool write_key(file_stream& stream, std::string_view key, std::uint32_t value) {
    std::string line(key);
    // For F1 holding 20 the line is "F1", 19 blanks, then "20 ".
    line.append(19, ' ');
    line += std::to_string(value);
    line += ' ';
    return text_file__write_line(stream, line);
}

} // namespace

void illuminant_keys__reset() {
    state.codes = default_codes;
    rebuild_index();
}

void illuminant_keys__set(int slot, std::uint32_t illuminant) {
    if (!in_range(slot))
        return;
    // 0 is stored without asking the Framework because it means an empty slot.
    if (illuminant != 0 && !illuminant__is_valid(illuminant))
        return;
    // The index is rebuilt right after, so slot_of sees the change at once.
    state.codes[slot - 1] = illuminant;
    rebuild_index();
}

std::uint32_t illuminant_keys__get(int slot) {
    return in_range(slot) ? state.codes[slot - 1] : 0;
}

bool illuminant_keys__is(int slot, std::uint32_t illuminant) {
    return illuminant != 0 && illuminant_keys__get(slot) == illuminant;
}

int illuminant_keys__slot_of(std::uint32_t illuminant) {
    const auto found = std::find_if(state.by_code.begin(), state.by_code.end(),
                                    [&](const auto& entry) { return entry.first == illuminant; });
    // find_if stops at the first entry and the index is in slot order, so a code held by F2 and F4
    // answers 2.
    return found == state.by_code.end() || illuminant == 0 ? 0 : found->second;
}

bool illuminant_keys__read_file(std::string_view path) {
    // Reset first, so a missing or partial file leaves the defaults in every slot it did not
    // supply.
    illuminant_keys__reset();
    if (!file__exists(path))
        return false;
    file_stream stream = file__open(path);
    std::uint32_t version = 0;
    if (!text_file__read_key_unsigned(stream, "VERSION", version))
        return false;
    for (int slot = 1; slot <= illuminant_key_slots; ++slot) {
        std::uint32_t code = 0;
        // A missing key ends the loop; slots already read keep their values, the rest keep the
        // defaults from the reset.
        if (!text_file__read_key_unsigned(stream, slot_keys[slot - 1], code))
            break;
        state.codes[slot - 1] = code;
    }
    rebuild_index();
    return true;
}

bool illuminant_keys__write_file(std::string_view path) {
    if (!file__is_writable(path))
        return false;
    // The replacement is committed only when every line was written, so a failed write leaves the
    // old file as it was.
    file_replacement out(path);
    bool written = write_key(out.stream(), "VERSION", key_file_version);
    for (int slot = 1; written && slot <= illuminant_key_slots; ++slot)
        written = write_key(out.stream(), slot_keys[slot - 1], state.codes[slot - 1]);
    return written && out.commit();
}

bool illuminant_keys__read() {
    return illuminant_keys__read_file(sys_clr_env__file(location_illuminant_tables, key_file_name));
}

bool illuminant_keys__write() {
    return illuminant_keys__write_file(
        sys_clr_env__file(location_illuminant_tables, key_file_name));
}
