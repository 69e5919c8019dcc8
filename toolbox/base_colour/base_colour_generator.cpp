/*
 * Keeps a registry of base-colour methods and one installed method, and drives a calculation
 * through that method's callbacks. The installed method is whatever
 * base_colour_generator__install_method last stored; set_current_method and registration only run
 * a registry entry's installer. A calculation is begin_calculating (defaults or an L, C, h range),
 * then include_colour for each colour with its pixel count, then end_calculating, which answers
 * LCh with the hue normalised. The in_progress flag enforces that order and refuses installing or
 * switching methods while a calculation runs.
 */
#include "toolbox/base_colour/base_colour_generator.h"

#include "toolbox/base_colour/base_colour_generator_arithmetic_mean.h"
#include "toolbox/base_colour/base_colour_generator_arithmetic_mode.h"
#include "toolbox/base_colour/base_colour_generator_base_colour_histogram_independent.h"
#include "toolbox/base_colour/base_colour_generator_highest_chroma.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"

#include <algorithm>

namespace {

// The installed method's id, name and callbacks as install_method received them; the id and name
// need not match any registry entry.
struct current_method {
    std::uint32_t id = 0;
    std::string name;
    base_colour_life_operation on_install = nullptr;
    base_colour_life_operation on_uninstall = nullptr;
    base_colour_begin_defaults_operation begin_defaults = nullptr;
    base_colour_begin_range_operation begin_range = nullptr;
    base_colour_include_operation include = nullptr;
    base_colour_end_operation end = nullptr;
};

// registry_count counts registrations, duplicates included. installed stays true once any method
// has been installed, until unregister_all.
struct generator_state {
    std::list<base_colour_registry_entry> registry;
    std::uint32_t registry_count = 0;
    std::optional<current_method> current;
    bool installed = false;
    bool in_progress = false;
};

generator_state state;

// Searches from the front, and registration pushes to the front, so with duplicate ids the latest
// registration wins.
const base_colour_registry_entry* find_entry(std::uint32_t id) {
    const auto it = std::find_if(state.registry.begin(), state.registry.end(),
                                 [id](const auto& entry) { return entry.id == id; });
    return it == state.registry.end() ? nullptr : &*it;
}

const base_colour_registry_entry* find_entry(std::string_view name) {
    const auto it = std::find_if(state.registry.begin(), state.registry.end(),
                                 [name](const auto& entry) { return entry.name == name; });
    return it == state.registry.end() ? nullptr : &*it;
}

bool run_installer(const base_colour_registry_entry* entry) {
    // Checked before the lookup, so an unknown method still warns during a calculation. Answering
    // true means only that the installer ran.
    if (state.in_progress) {
        warning__report("base_colour_generator__set_current_method",
                        "Not set...base colour calculation already in progress");
        return false;
    }
    if (entry == nullptr)
        return false;
    entry->installer();
    return true;
}

void uninstall_current() {
    if (!state.current)
        return;
    // on_uninstall may be null; clearing current leaves the installed flag set.
    if (state.current->on_uninstall != nullptr)
        state.current->on_uninstall();
    state.current.reset();
}

} // namespace

void base_colour_generator__install_method(std::uint32_t id, std::string_view name,
                                           base_colour_life_operation on_install,
                                           base_colour_life_operation on_uninstall,
                                           base_colour_begin_defaults_operation begin_defaults,
                                           base_colour_begin_range_operation begin_range,
                                           base_colour_include_operation include,
                                           base_colour_end_operation end) {
    if (state.in_progress) {
        warning__report("base_colour_generator__install_method",
                        "Not installed...base colour calculation already in progress");
        return;
    }
    // The old method is uninstalled before the new one is stored, and on_install runs after
    // storing, so it already sees itself as current.
    uninstall_current();
    state.current = current_method{
        id, std::string(name), on_install, on_uninstall, begin_defaults, begin_range, include, end};
    state.installed = true;
    if (on_install != nullptr)
        on_install();
}

bool base_colour_generator__set_current_method(std::uint32_t id) {
    return run_installer(find_entry(id));
}

bool base_colour_generator__set_current_method(std::string_view name) {
    return run_installer(find_entry(name));
}

void base_colour_generator__begin_calculating() {
    if (state.in_progress) {
        warning__report("base_colour_generator__begin_calculating",
                        "Not started...base colour calculation already in progress");
        return;
    }
    if (!state.current) {
        warning__report("base_colour_generator__begin_calculating",
                        "Not started...no base colour method installed");
        return;
    }
    // Set before the callback runs, so the callback cannot start a second calculation or switch
    // methods.
    state.in_progress = true;
    state.current->begin_defaults();
}

void base_colour_generator__begin_calculating(float L_min, float L_max, float C_min, float C_max,
                                              float h_min, float h_max) {
    if (state.in_progress) {
        warning__report("base_colour_generator__begin_calculating",
                        "Not started...base colour calculation already in progress");
        return;
    }
    if (!state.current) {
        warning__report("base_colour_generator__begin_calculating",
                        "Not started...no base colour method installed");
        return;
    }
    state.in_progress = true;
    state.current->begin_range(L_min, L_max, C_min, C_max, h_min, h_max);
}

void base_colour_generator__include_colour(float L, float C, float h, std::uint32_t pixels) {
    if (!state.in_progress || !state.current) {
        warning__report("base_colour_generator__include_colour",
                        "Not included...base colour calculation NOT in progress");
        return;
    }
    // Warns and ignores the colour when no calculation was begun.
    state.current->include(L, C, h, pixels);
}

colour_coordinates base_colour_generator__end_calculating() {
    if (!state.in_progress || !state.current) {
        warning__report("base_colour_generator__end_calculating",
                        "Not ended...base colour calculation NOT in progress");
        return {0.0f, 0.0f, 0.0f};
    }
    // Cleared before end runs, so the calculation counts as finished even if end raises. Outside a
    // calculation the answer is all zeros.
    state.in_progress = false;
    colour_coordinates LCh = state.current->end();
    LCh[2] = colour__normalise_hue_angle(LCh[2]);
    return LCh;
}

void base_colour_generator__register_method(std::uint32_t id, std::string_view name,
                                            std::string_view description,
                                            base_colour_installer installer) {
    // No duplicate check: registering an id again adds a second entry.
    state.registry.push_front(
        base_colour_registry_entry{id, std::string(name), std::string(description), installer});
    ++state.registry_count;
    // Each registration runs its installer while nothing is installed, so several may run until
    // one installs a method.
    if (!state.installed && installer != nullptr)
        installer();
}

void base_colour_generator__register_all() {
    // Because each entry goes to the front, the registry ends up listing these four in reverse
    // order, while arithmetic_mean's installer is the first offered the chance to install.
    base_colour_generator__register_method(base_colour_arithmetic_mean, "arithmetic_mean",
                                           "Pixel-weighted mean of lightness, chroma and hue",
                                           base_colour_generator_arithmetic_mean__install);
    base_colour_generator__register_method(
        base_colour_arithmetic_mode, "arithmetic_mode",
        "Most frequent colour, preferring the middle of the lightness range",
        base_colour_generator_arithmetic_mode__install);
    base_colour_generator__register_method(base_colour_highest_chroma, "highest_chroma",
                                           "Colour of the highest chroma",
                                           base_colour_generator_highest_chroma__install);
    base_colour_generator__register_method(
        base_colour_histogram_independent, "histogram_independent",
        "Fullest bins of separate lightness, chroma and hue histograms",
        base_colour_generator_base_colour_histogram_independent__install);
}

void base_colour_generator__unregister_all() {
    // Resets everything, including a calculation in progress, whose end callback is then never
    // run.
    uninstall_current();
    state.registry.clear();
    state.registry_count = 0;
    state.installed = false;
    state.in_progress = false;
}

std::uint32_t base_colour_generator__current_method() {
    // Zero when nothing is installed.
    return state.current ? state.current->id : 0;
}

std::optional<std::string> base_colour_generator__current_method_name() {
    if (!state.current)
        return std::nullopt;
    return state.current->name;
}

std::string base_colour_generator__method_name(std::uint32_t id) {
    const base_colour_registry_entry* entry = find_entry(id);
    return entry == nullptr ? std::string("Unknown") : entry->name;
}

std::uint32_t base_colour_generator__method_id(std::string_view name) {
    const base_colour_registry_entry* entry = find_entry(name);
    // Zero for an unknown name, which cannot be told apart from a method registered with id 0.
    return entry == nullptr ? 0 : entry->id;
}

bool base_colour_generator__is_installed() {
    return state.installed;
}

const std::list<base_colour_registry_entry>& base_colour_generator__registry() {
    return state.registry;
}

std::uint32_t base_colour_generator__registry_count() {
    return state.registry_count;
}

bool base_colour_generator__in_progress() {
    return state.in_progress;
}

// Sets the flag directly, bypassing the checks; clearing it this way skips the end callback.
void base_colour_generator__set_in_progress(bool in_progress) {
    state.in_progress = in_progress;
}
