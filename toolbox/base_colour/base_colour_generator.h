#pragma once

// Base-colour generators: the methods that reduce the colours of an image object to the one
// representative colour from which its pixels are stored as offsets. Methods are registered
// under a number and a name; one is current at a time, and a calculation runs as begin, any
// number of includes, end. The framework guards that sequence (misuse is a warning and leaves
// the state as it was) and hands each step to the current method.
//
// Colours are CIE LCh triples, hue in radians. The framework, its registry and every method's
// working state are library-wide and unguarded: one calculation at a time.

#include "toolbox/colour/colour_coordinates.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>

// The methods of the library, by number.
enum base_colour_method : std::uint32_t {
    base_colour_arithmetic_mode = 1,
    base_colour_highest_chroma = 2,
    base_colour_arithmetic_mean = 3,
    base_colour_histogram_independent = 4,
};

using base_colour_life_operation = void (*)();
using base_colour_begin_defaults_operation = void (*)();
using base_colour_begin_range_operation = void (*)(float L_min, float L_max, float C_min,
                                                   float C_max, float h_min, float h_max);
using base_colour_include_operation = void (*)(float L, float C, float h, std::uint32_t pixels);
using base_colour_end_operation = colour_coordinates (*)();
// Makes its method current through base_colour_generator__install_method.
using base_colour_installer = void (*)();

struct base_colour_registry_entry {
    std::uint32_t id = 0;
    std::string name;
    std::string description; // kept with the entry; nothing reads it
    base_colour_installer installer = nullptr;
};

// The default CIE LCh range of a calculation begun without one.
inline constexpr float base_colour_default_L_min = 0.0f;
inline constexpr float base_colour_default_L_max = 110.0f;
inline constexpr float base_colour_default_C_min = 0.0f;
inline constexpr float base_colour_default_C_max = 150.0f;
inline constexpr float base_colour_default_h_min = -3.14159265358979f;
inline constexpr float base_colour_default_h_max = 3.14159265358979f;

// ---- Current method ---------------------------------------------------------------------------

// Makes the method current: the previous one's on-uninstall runs first, then the new one's
// on-install. Refused with a warning while a calculation is in progress.
void base_colour_generator__install_method(std::uint32_t id, std::string_view name,
                                           base_colour_life_operation on_install,
                                           base_colour_life_operation on_uninstall,
                                           base_colour_begin_defaults_operation begin_defaults,
                                           base_colour_begin_range_operation begin_range,
                                           base_colour_include_operation include,
                                           base_colour_end_operation end);
// Runs the installer of the registered method; false when it is not registered, or (with a
// warning) while a calculation is in progress.
bool base_colour_generator__set_current_method(std::uint32_t id);
bool base_colour_generator__set_current_method(std::string_view name);

// ---- Calculation ------------------------------------------------------------------------------

// Begins over the whole CIE LCh range, or over the given range. A second begin before the end is
// refused with a warning.
void base_colour_generator__begin_calculating();
void base_colour_generator__begin_calculating(float L_min, float L_max, float C_min, float C_max,
                                              float h_min, float h_max);
// Adds a colour with its pixel count; refused with a warning outside a calculation.
void base_colour_generator__include_colour(float L, float C, float h, std::uint32_t pixels);
// The method's result with its hue normalised; outside a calculation a warning and (0, 0, 0).
colour_coordinates base_colour_generator__end_calculating();

// ---- Registry ---------------------------------------------------------------------------------

// Puts the entry at the front of the registry; the first registration while no method was ever
// installed also installs it.
void base_colour_generator__register_method(std::uint32_t id, std::string_view name,
                                            std::string_view description,
                                            base_colour_installer installer);
// The library's four methods in the order 3, 1, 2, 4, so "arithmetic_mean" is current.
void base_colour_generator__register_all();
// Uninstalls the current method and empties the registry.
void base_colour_generator__unregister_all();

// ---- Queries ----------------------------------------------------------------------------------

// 0 when none is current.
std::uint32_t base_colour_generator__current_method();
// None when none is current.
std::optional<std::string> base_colour_generator__current_method_name();
// The registered name, "Unknown" when the id is not registered.
std::string base_colour_generator__method_name(std::uint32_t id);
// The registered id, 0 when the name is not registered.
std::uint32_t base_colour_generator__method_id(std::string_view name);
bool base_colour_generator__is_installed();
const std::list<base_colour_registry_entry>& base_colour_generator__registry();
std::uint32_t base_colour_generator__registry_count();
bool base_colour_generator__in_progress();
// Sets or clears the in-progress flag without calling the method.
void base_colour_generator__set_in_progress(bool in_progress);
