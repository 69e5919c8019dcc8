#pragma once

// Synthetic reflectance: a spectral curve made up so that, integrated under an illuminant and
// observer, it has given tristimulus values. Generation runs through one current method out of
// a registry of interchangeable methods; the library registers "Adjusting Standard" (15),
// "Using Database" (16) and "Using Generic Primaries" (18) at its start. The last two keep their
// curves within the reflectance limits: a curve that leaves them is made again from other
// starting curves, and at last corrected with the limits as bounds; only a colour that no curve
// within the limits has keeps a curve outside them, with a warning.

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/colour/curve.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

inline constexpr std::uint32_t synthetic_adjusting_standard = 15;
inline constexpr std::uint32_t synthetic_using_database = 16;
inline constexpr std::uint32_t synthetic_generic_primaries = 18;

// (X, Y, Z, illuminant, observer, points) -> a new synthetic curve.
using synthetic_generate_operation = spectral_curve (*)(float X, float Y, float Z,
                                                        std::uint32_t illuminant,
                                                        std::uint32_t observer,
                                                        std::uint32_t points);
using synthetic_life_operation = void (*)();
// Makes its method current through synthetic__install_method.
using synthetic_installer = void (*)();

// The current method. The start and release operations are kept for the method's owner and not
// called through the record; they may be null.
struct synthetic_method {
    std::uint32_t code = 0;
    bool available = false;
    std::string name;
    synthetic_life_operation start = nullptr;
    synthetic_life_operation release = nullptr;
    synthetic_generate_operation generate = nullptr;
};

struct synthetic_registry_entry {
    std::uint32_t code = 0;
    std::string name;
    std::string description;
    synthetic_installer installer = nullptr;
};

// ---- Generation -------------------------------------------------------------------------------

// A curve of N points (the synthetic curve precision setting) for the XYZ under the pair.
spectral_curve synthetic__reflectance_from_XYZ(const colour_coordinates& XYZ,
                                               std::uint32_t illuminant, std::uint32_t observer);
// A curve of `points` points by the current method; an empty curve when no method is current.
// With the fallback setting on, a curve outside the reflectance limits makes every other
// registered method try in turn; the within-limits curve of the last one in registry order that
// made one is returned (else the current method's curve), and the current method stays current.
spectral_curve synthetic__generate(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                   std::uint32_t observer, std::uint32_t points);

// ---- Method framework -------------------------------------------------------------------------

// Makes the method current (the single current record is reused).
void synthetic__install_method(std::uint32_t code, bool available, std::string_view name,
                               synthetic_life_operation start, synthetic_life_operation release,
                               synthetic_generate_operation generate);
// Puts a new entry at the front of the registry; the first registration becomes current at once.
void synthetic__register_method(std::uint32_t code, std::string_view name,
                                std::string_view description, synthetic_installer installer);
// Runs the installer of the first registry entry with the code; false when none has it.
bool synthetic__set_current_method(std::uint32_t code);
// Whether the registered method can do its full work (false when not registered). The current
// method stays current.
bool synthetic__method_available(std::uint32_t code);
// The current method's code, 0 when none; its name, "None" when none.
std::uint32_t synthetic__current_method();
std::string synthetic__current_method_name();
// The code of the first registry entry whose name or description equals the text, letter case
// ignored; the current method's code when none does.
std::uint32_t synthetic__method_of_name(std::string_view text);
// The registered name of the code, else its fixed name ("Vessik A" ... "Using Generic
// Primaries"), "Unknown" outside 2 .. 18.
std::string synthetic__method_name(std::uint32_t code);
// The registry, newest registration first, and its number of entries.
const std::list<synthetic_registry_entry>& synthetic__registry();
std::uint32_t synthetic__registry_count();

// ---- Module life ------------------------------------------------------------------------------

// Registers the library's three methods, installing the primaries database before "Using
// Database" (registered as "Using Database (Database not found)" while the database is empty),
// and makes "Using Database" current. Called by the library start after the Framework's
// translation interfaces are connected; a second call while started does nothing.
void synthetic__start();
// Releases the primaries database, frees the basis sets and compiled primaries, drops the current
// method, empties the registry and drops the standard curve.
void synthetic__stop();
