#pragma once

// The primaries database of "Using Database": reflectance colours gathered from the colour files
// of the primaries directory into "Master_Database.col", and the search for the database curve
// nearest in CIE Lab to a target colour, which the method then adjusts to the target exactly.
//
// Installation at every library start: the master file is read in place; every other colour file
// of the directory (sorted by name) is read once, its reflectance colours are merged into the
// database without duplicates (same time and equal named colour), the new master is written
// through a temporary file renamed over the old one, and only then are the files renamed with the
// suffix ".installed". A crash at any point loses no colour. Writers hold an advisory lock on a
// lock file in the directory, so that two processes starting at once install one after the
// other.

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/colour/curve.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* primaries_directory_name = "Primaries.res";
inline constexpr const char* primaries_master_name = "Master_Database.col";
inline constexpr const char* primaries_installed_suffix = ".installed";
inline constexpr const char* primaries_lock_name = "Master_Database.lock";

// Installs the primaries of the synthetic-curve data location's "Primaries.res" directory
// (replacing any database held before); an empty database when that location does not exist.
// Called by synthetic__start before "Using Database" is registered.
void synthetic__install_primaries();
// The same for a given primaries directory. A missing directory gives an empty database. An
// unreadable master is left as it is with a warning, and this start then neither saves nor
// renames anything; an unreadable primaries file is warned about, named, and renamed aside; a
// master that cannot be written leaves every file in place for the next start (with a warning).
// Colours that are not reflectance curves are skipped with a warning.
void synthetic__install_primaries_from(std::string_view directory);

// The primaries directory the last installation used ("" before any).
const std::string& synthetic__database_directory();
// The number of colours in the database.
std::uint32_t synthetic__database_size();

// The starting curve for `target` under the pair on the grid of `points` points: the database
// curve whose Lab is nearest to the target's, or a neutral grey of the target's Y (the flat work
// curve) when no database curve is nearer than that grey by more than the tolerance; the search
// stops at the first curve within the tolerance. The curve is owned by the database caches and
// stays valid until synthetic__release_database. A point count below 1 or above
// synthetic_max_points raises "value out of range" under "synthetic__nearest_database_curve".
const spectral_curve& synthetic__nearest_database_curve(const colour_coordinates& target,
                                                        std::uint32_t illuminant,
                                                        std::uint32_t observer,
                                                        std::int32_t points);

// What the last search chose: the position of the database colour (none for the flat work
// curve), its name ("" when unnamed) and the CIE 1976 colour difference between the chosen curve
// and the target under the pair.
struct synthetic_database_choice {
    std::optional<std::uint32_t> index;
    std::string name;
    float delta_E = 0;
};
std::optional<synthetic_database_choice> synthetic__last_database_choice();
// Records what "Using Database" finally started from, when that is not the search's choice.
void synthetic__set_last_database_choice(const synthetic_database_choice& choice);
// The name a choice answers to: the colour's name, "colour <position>" (counted from 1) when it
// has none, "flat" for the neutral grey of the target's Y.
std::string synthetic__database_choice_name(const synthetic_database_choice& choice);

// A database curve on the grid of a point count, with its choice.
struct synthetic_database_candidate {
    const spectral_curve* curve = nullptr; // owned by the database caches
    synthetic_database_choice choice;
};
// The `count` database curves nearest in CIE Lab to the target under the pair (all of them when
// the database holds fewer), nearest first, on the grid of `points` points, with the same caches
// and the same point-count check as synthetic__nearest_database_curve; the last choice is left
// as it is.
std::vector<synthetic_database_candidate>
synthetic__nearest_database_curves(const colour_coordinates& target, std::uint32_t illuminant,
                                   std::uint32_t observer, std::int32_t points, std::size_t count);
// The neutral grey of the target's Y as a choice: no position, its difference to the target.
synthetic_database_choice synthetic__grey_choice(const colour_coordinates& target,
                                                 std::uint32_t illuminant, std::uint32_t observer,
                                                 std::int32_t points);

// Forgets the last choice and disposes of the database and its caches.
void synthetic__release_database();
