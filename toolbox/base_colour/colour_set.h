#pragma once

// The colour set: the library's ordered working collection of colours, each with a time stamp,
// two notes and an identity number, plus the set's file name, description, time of last saving
// and a changed flag. Every colour-file reader builds one; merging, sorting, selecting and the
// split into a standard and its batches work on it. Its file form is in
// toolbox/files/colour_set_file.h.
//
// Texts are plain strings; an empty text means "none" (the file form cannot tell the two apart).

#include "toolbox/colour/colour.h"
#include "toolbox/files/standard_and_batches.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>

struct base_colour;

struct colour_set_entry {
    colour value; // an owned named copy
    std::uint32_t time = 0;
    std::string note_1, note_2;
    std::uint32_t id = 0; // unique within the set, never 0
    // Transient texts set by the selections; not kept in the file.
    std::string annotation_1, annotation_2;
};

// A value type: copying copies every entry. The list keeps its elements in place, so a pointer to
// an entry stays valid until that entry is removed.
struct colour_set {
    std::list<colour_set_entry> entries;
    bool changed = false;
    bool allow_duplicates = true;
    std::uint32_t next_id = 1; // only grows; the last id a set can hand out is 0xFFFFFFFE
    std::string file_path;
    std::string description;
    std::string last_saved; // "7 Mar 2024, 09:05:00"
};

// ---- Life ---------------------------------------------------------------------------------------

colour_set colour_set__create();
// Frees every entry and text; the set is as created.
void colour_set__dispose(colour_set& set);
// A new set with the texts, the flags and copies of the entries, added in order (so numbered
// from 1 again, without their annotations).
colour_set colour_set__copy(const colour_set& source);

// ---- Adding -------------------------------------------------------------------------------------
// Each answers the new entry's id, or 0 when nothing was added: a colour of kind 0, a duplicate
// (same time and an equal colour, names and letter case counting) while duplicates are not
// allowed, or a set whose ids are used up.

std::uint32_t colour_set__add(colour_set& set, const colour& c, std::uint32_t time,
                              std::string_view note_1, std::string_view note_2,
                              bool allow_duplicates);
// With the set's own allow_duplicates flag.
std::uint32_t colour_set__add(colour_set& set, const colour& c, std::uint32_t time,
                              std::string_view note_1 = {}, std::string_view note_2 = {});
// With the time now.
std::uint32_t colour_set__add_now(colour_set& set, const colour& c, std::string_view note_1 = {},
                                  std::string_view note_2 = {});
// The copy takes `name` in place of the colour's own.
std::uint32_t colour_set__add_named(colour_set& set, const colour& c, std::string_view name,
                                    std::uint32_t time, std::string_view note_1 = {},
                                    std::string_view note_2 = {});
// With both notes and both annotations.
std::uint32_t colour_set__add_annotated(colour_set& set, const colour& c, std::uint32_t time,
                                        std::string_view note_1, std::string_view note_2,
                                        std::string_view annotation_1,
                                        std::string_view annotation_2);
// The base colour's reflectance and time, with its texts D and E as the notes.
std::uint32_t colour_set__add_base_colour(colour_set& set, const base_colour& base);

// Adds every entry of `source` with its time and notes under the target's allow_duplicates flag,
// in a progress titled "Adding all colours" or "Adding unique colours". With `dispose_source`
// the entries move and the emptied source is disposed of. Merging a set into itself changes
// nothing. Answers the number of entries added.
std::uint32_t colour_set__merge(colour_set& target, colour_set& source, bool dispose_source);

// False when no entry has that id.
bool colour_set__remove(colour_set& set, std::uint32_t id);
bool colour_set__remove(colour_set& set, const colour_set_entry* entry);

// ---- Access -------------------------------------------------------------------------------------

std::int32_t colour_set__count(const colour_set& set);
// Null past the end, for an empty set or for an entry that is not in the set.
const colour_set_entry* colour_set__first(const colour_set& set);
const colour_set_entry* colour_set__next(const colour_set& set, const colour_set_entry* entry);
const colour_set_entry* colour_set__entry(const colour_set& set, std::uint32_t id);
// 0-based; null when the index is not below the count.
const colour_set_entry* colour_set__entry_at(const colour_set& set, std::int32_t index);
// 1-based; 0 when no entry has the id.
std::int32_t colour_set__position(const colour_set& set, std::uint32_t id);
// A named copy of the entry's colour; none when no entry has the id.
std::optional<colour> colour_set__colour(const colour_set& set, std::uint32_t id);
std::optional<std::uint32_t> colour_set__time(const colour_set& set, std::uint32_t id);
std::optional<std::string> colour_set__note_1(const colour_set& set, std::uint32_t id);
std::optional<std::string> colour_set__note_2(const colour_set& set, std::uint32_t id);
bool colour_set__is_named(const colour_set& set, std::uint32_t id);
std::optional<std::string> colour_set__name(const colour_set& set, std::uint32_t id);

// Each marks the set changed.
void colour_set__set_file_path(colour_set& set, std::string_view path);
void colour_set__set_description(colour_set& set, std::string_view description);
void colour_set__set_last_saved(colour_set& set, std::string_view last_saved);
void colour_set__set_allow_duplicates(colour_set& set, bool allow);

// "Local File Name : [name]  Last Saved : <text>  [ Changed  ]  Colours : <count>" in the
// library's exact spacing, line feeds turned into blanks.
std::string colour_set__describe(const colour_set& set);

// ---- Finding and selecting ----------------------------------------------------------------------

// The first entry, from the entry with id `from_id` (inclusive; 0 means from the start), whose
// name equals `name` (letter case ignored) or, in prefix mode, whose non-empty name agrees with
// `name` over the shorter of the two lengths. Unnamed entries never match.
const colour_set_entry* colour_set__find_by_name(const colour_set& set, std::string_view name,
                                                 bool prefix, std::uint32_t from_id = 0);

// The selections append copies of the matching entries of `source` to `target` (time and notes
// kept, annotation_2 set to `annotation`, the target's allow_duplicates flag applied) and answer
// whether anything was added.
bool colour_set__select_by_name(const colour_set& source, colour_set& target, std::string_view name,
                                bool prefix, std::string_view annotation);
// Named equality with letter case counting.
bool colour_set__select_equal(const colour_set& source, colour_set& target, const colour& c,
                              std::string_view annotation);
// Entries whose difference from `reference` by `method` is at most `within` (0.000499 of
// slack); annotation_1 holds the difference with 3 decimals, trailing zeros blanked.
bool colour_set__select_by_difference(const colour_set& source, colour_set& target,
                                      const colour& reference, float within, std::uint32_t method,
                                      std::uint32_t illuminant, std::uint32_t observer,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2, std::string_view annotation);

// ---- Ordering -----------------------------------------------------------------------------------

// The process-wide L, C and h tolerances of the LCh sort (0 until set).
void colour_set__set_sort_tolerances(float L, float C, float h);
// The library's start and shutdown: both set the tolerances back to 0.
void colour_set__start();
void colour_set__stop();

// Stable sorts of the entries in a progress titled "Sorting Colours ... ". By CIE LCh under the
// pair with the order code 0 .. 5 (which of L, C and h decides first); by the difference from
// `reference`, nearest first, differences within 0.000499 counting as equal.
void colour_set__sort_LCh(colour_set& set, std::uint32_t order, std::uint32_t illuminant,
                          std::uint32_t observer, std::int32_t device_argument_1,
                          std::int32_t device_argument_2);
void colour_set__sort_by_difference(colour_set& set, const colour& reference, std::uint32_t method,
                                    std::uint32_t illuminant, std::uint32_t observer,
                                    std::int32_t device_argument_1, std::int32_t device_argument_2);

// ---- Derived sets -------------------------------------------------------------------------------

// The first colour, `n` colours evenly spaced in CIE XYZ under the pair and translated back to
// the first colour's kind, then the last colour; each added with the time now.
colour_set colour_set__intermediate_colours(const colour& first, const colour& last,
                                            std::uint32_t n, std::uint32_t illuminant,
                                            std::uint32_t observer, std::int32_t device_argument_1,
                                            std::int32_t device_argument_2);

// The first entry as the standard (named "standard" when unnamed) and every further entry as a
// batch (named "batch <k>", k from 0, when unnamed), each with its time; none for an empty set.
std::optional<standard_and_batches> colour_set__standard_and_batches(const colour_set& set);
