/*
 * Manages colour sets: lists of entries that each hold a colour with a time, two notes, two
 * annotations and an id unique within the set. Every addition, whether direct, by copy, merge or
 * selection, goes through add_entry, which takes ids from the set's next_id counter, refuses some
 * colours and marks the set changed; removals, sorts and setters mark it changed too. Entries are
 * reached by id, by zero-based index or by entry pointer, each found by walking the list. The LCh
 * sort reads comparison tolerances from file-level state shared by all sets, set by
 * colour_set__set_sort_tolerances and cleared by colour_set__start and colour_set__stop.
 */
#include "toolbox/base_colour/colour_set.h"

#include "toolbox/base_colour/base_colour.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/difference.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/progress.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>
#include <limits>
#include <unordered_map>

namespace {

// The one id a set never hands out, so that next_id cannot wrap round to 0.
constexpr std::uint32_t id_limit = std::numeric_limits<std::uint32_t>::max();

// Only colour_set__sort_LCh reads these, copying them once before it sorts.
struct sort_tolerances {
    float L = 0.0f, C = 0.0f, h = 0.0f;
};
sort_tolerances tolerances;

// Only the ASCII letters a to z are folded; any other byte is compared as it is.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal over the first `length` bytes of both, the letters a to z folded to upper case.
bool same_letters(std::string_view a, std::string_view b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// Unnamed colours never match. In prefix mode the names are compared over the shorter length, so a
// colour named "Red" is matched by the search "RE" and also by "Redwood", a colour with an empty
// name never matches, and an empty search name matches any colour with a non-empty name. Otherwise
// the lengths must be equal.
bool name_matches(const colour& c, std::string_view name, bool prefix) {
    if (!c.name)
        return false;
    const std::string& own = *c.name;
    if (prefix)
        return !own.empty() && same_letters(own, name, std::min(own.size(), name.size()));
    return own.size() == name.size() && same_letters(own, name, own.size());
}

// The calendar time from std::time, narrowed to 32 bits.
std::uint32_t now() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::list<colour_set_entry>::const_iterator find_id(const colour_set& set, std::uint32_t id) {
    return std::find_if(set.entries.begin(), set.entries.end(),
                        [id](const colour_set_entry& entry) { return entry.id == id; });
}

// A duplicate has the same time and a colour that colour__equal_named, called with false, reports
// as equal; equal colours at different times are not duplicates.
bool is_duplicate(const colour_set& set, const colour& c, std::uint32_t time) {
    return std::any_of(set.entries.begin(), set.entries.end(), [&](const colour_set_entry& entry) {
        return entry.time == time && colour__equal_named(entry.value, c, false);
    });
}

// Adds a new entry holding `entry_colour` (already the copy to keep) unless the rules refuse it.
std::uint32_t add_entry(colour_set& set, colour&& entry_colour, std::uint32_t time,
                        std::string_view note_1, std::string_view note_2,
                        std::string_view annotation_1, std::string_view annotation_2,
                        bool allow_duplicates) {
    // Refusals return 0 and leave the set untouched: an undefined colour, a counter that has
    // reached id_limit, or a duplicate when duplicates are not allowed.
    if (entry_colour.kind == colour_undefined || set.next_id >= id_limit)
        return 0;
    if (!allow_duplicates && is_duplicate(set, entry_colour, time))
        return 0;
    colour_set_entry& entry = set.entries.emplace_back();
    entry.value = std::move(entry_colour);
    entry.time = time;
    entry.note_1 = note_1;
    entry.note_2 = note_2;
    entry.annotation_1 = annotation_1;
    entry.annotation_2 = annotation_2;
    // The id is the counter's value before the increment, so ids in a set rise in order of
    // addition and are not reused after a removal.
    entry.id = set.next_id++;
    set.changed = true;
    return entry.id;
}

// The entries in a new order: std::list::sort is a stable merge sort that relinks the nodes.
template <typename Less> void sort_entries(colour_set& set, Less less) {
    // The progress range has one step, taken after the whole sort.
    progress_range progress("Sorting Colours ... ", 1);
    set.entries.sort(less);
    progress__step();
    set.changed = true;
}

} // namespace

// ---- Life ---------------------------------------------------------------------------------------

colour_set colour_set__create() {
    return colour_set{};
}

// Disposing replaces the set with a fresh one, so its entries, texts and flags all go back to
// their defaults.
void colour_set__dispose(colour_set& set) {
    set = colour_set{};
}

colour_set colour_set__copy(const colour_set& source) {
    colour_set copy;
    copy.file_path = source.file_path;
    copy.description = source.description;
    copy.last_saved = source.last_saved;
    // Entries are re-added in order with duplicates allowed, so the copy's entries get ids from
    // its own counter and carry no annotations.
    for (const colour_set_entry& entry : source.entries)
        colour_set__add(copy, entry.value, entry.time, entry.note_1, entry.note_2, true);
    // These two are set after the adds, which would otherwise leave the copy marked changed.
    copy.allow_duplicates = source.allow_duplicates;
    copy.changed = source.changed;
    return copy;
}

// ---- Adding -------------------------------------------------------------------------------------

std::uint32_t colour_set__add(colour_set& set, const colour& c, std::uint32_t time,
                              std::string_view note_1, std::string_view note_2,
                              bool allow_duplicates) {
    // The colour is copied before add_entry decides, so a refused copy is simply discarded.
    return add_entry(set, colour__copy(c), time, note_1, note_2, {}, {}, allow_duplicates);
}

std::uint32_t colour_set__add(colour_set& set, const colour& c, std::uint32_t time,
                              std::string_view note_1, std::string_view note_2) {
    // Uses the set's own duplicates rule.
    return colour_set__add(set, c, time, note_1, note_2, set.allow_duplicates);
}

std::uint32_t colour_set__add_now(colour_set& set, const colour& c, std::string_view note_1,
                                  std::string_view note_2) {
    return colour_set__add(set, c, now(), note_1, note_2);
}

std::uint32_t colour_set__add_named(colour_set& set, const colour& c, std::string_view name,
                                    std::uint32_t time, std::string_view note_1,
                                    std::string_view note_2) {
    // The kept colour is the named copy built by colour__build_named.
    return add_entry(set, colour__build_named(c, name), time, note_1, note_2, {}, {},
                     set.allow_duplicates);
}

std::uint32_t colour_set__add_annotated(colour_set& set, const colour& c, std::uint32_t time,
                                        std::string_view note_1, std::string_view note_2,
                                        std::string_view annotation_1,
                                        std::string_view annotation_2) {
    return add_entry(set, colour__copy(c), time, note_1, note_2, annotation_1, annotation_2,
                     set.allow_duplicates);
}

std::uint32_t colour_set__add_base_colour(colour_set& set, const base_colour& base) {
    // The base colour's reflectance is kept, with text_D and text_E as its notes.
    return colour_set__add(set, base.reflectance, base.time, base.text_D, base.text_E);
}

std::uint32_t colour_set__merge(colour_set& target, colour_set& source, bool dispose_source) {
    // Merging a set into itself adds nothing and returns 0.
    if (&target == &source)
        return 0;
    progress_range progress(target.allow_duplicates ? "Adding all colours"
                                                    : "Adding unique colours",
                            static_cast<std::uint32_t>(source.entries.size()));
    std::uint32_t added = 0;
    for (colour_set_entry& entry : source.entries) {
        // With dispose_source the colour is moved out of the source; a colour the target refuses
        // is then dropped, and the source is emptied after the loop.
        colour value = dispose_source ? std::move(entry.value) : colour__copy(entry.value);
        // Only accepted entries are counted; annotations are not carried over.
        if (add_entry(target, std::move(value), entry.time, entry.note_1, entry.note_2, {}, {},
                      target.allow_duplicates) != 0)
            ++added;
        progress__step();
    }
    if (dispose_source)
        colour_set__dispose(source);
    return added;
}

bool colour_set__remove(colour_set& set, std::uint32_t id) {
    const auto found = find_id(set, id);
    if (found == set.entries.end())
        return false;
    set.entries.erase(found);
    set.changed = true;
    return true;
}

// The entry is found by address, so a pointer into another set finds nothing and gives false.
bool colour_set__remove(colour_set& set, const colour_set_entry* entry) {
    for (auto i = set.entries.begin(); i != set.entries.end(); ++i)
        if (&*i == entry) {
            set.entries.erase(i);
            set.changed = true;
            return true;
        }
    return false;
}

// ---- Access -------------------------------------------------------------------------------------

std::int32_t colour_set__count(const colour_set& set) {
    // The list size, narrowed to a signed 32-bit count.
    return static_cast<std::int32_t>(set.entries.size());
}

const colour_set_entry* colour_set__first(const colour_set& set) {
    return set.entries.empty() ? nullptr : &set.entries.front();
}

// Each call finds the entry by address from the front, so walking a whole set with first and next
// takes time quadratic in its size; null after the last entry or for a pointer not in this set.
const colour_set_entry* colour_set__next(const colour_set& set, const colour_set_entry* entry) {
    for (auto i = set.entries.begin(); i != set.entries.end(); ++i)
        if (&*i == entry) {
            ++i;
            return i == set.entries.end() ? nullptr : &*i;
        }
    return nullptr;
}

const colour_set_entry* colour_set__entry(const colour_set& set, std::uint32_t id) {
    const auto found = find_id(set, id);
    return found == set.entries.end() ? nullptr : &*found;
}

// index is zero-based, unlike colour_set__position.
const colour_set_entry* colour_set__entry_at(const colour_set& set, std::int32_t index) {
    if (index < 0 || index >= colour_set__count(set))
        return nullptr;
    return &*std::next(set.entries.begin(), index);
}

// One-based position, 0 when the id is absent; example: the third entry gives 3.
std::int32_t colour_set__position(const colour_set& set, std::uint32_t id) {
    const auto found = find_id(set, id);
    return found == set.entries.end()
               ? 0
               : static_cast<std::int32_t>(std::distance(set.entries.begin(), found)) + 1;
}

// Each of these id lookups gives none for an unknown id.
std::optional<colour> colour_set__colour(const colour_set& set, std::uint32_t id) {
    const colour_set_entry* entry = colour_set__entry(set, id);
    return entry ? std::optional<colour>(colour__copy(entry->value)) : std::nullopt;
}

std::optional<std::uint32_t> colour_set__time(const colour_set& set, std::uint32_t id) {
    const colour_set_entry* entry = colour_set__entry(set, id);
    return entry ? std::optional<std::uint32_t>(entry->time) : std::nullopt;
}

std::optional<std::string> colour_set__note_1(const colour_set& set, std::uint32_t id) {
    const colour_set_entry* entry = colour_set__entry(set, id);
    return entry ? std::optional<std::string>(entry->note_1) : std::nullopt;
}

std::optional<std::string> colour_set__note_2(const colour_set& set, std::uint32_t id) {
    const colour_set_entry* entry = colour_set__entry(set, id);
    return entry ? std::optional<std::string>(entry->note_2) : std::nullopt;
}

bool colour_set__is_named(const colour_set& set, std::uint32_t id) {
    const colour_set_entry* entry = colour_set__entry(set, id);
    return entry && colour__is_named(entry->value);
}

std::optional<std::string> colour_set__name(const colour_set& set, std::uint32_t id) {
    const colour_set_entry* entry = colour_set__entry(set, id);
    return entry ? colour__get_name(entry->value) : std::nullopt;
}

// Each setter marks the set changed even when the value is the same.
void colour_set__set_file_path(colour_set& set, std::string_view path) {
    set.file_path = path;
    set.changed = true;
}

void colour_set__set_description(colour_set& set, std::string_view description) {
    set.description = description;
    set.changed = true;
}

void colour_set__set_last_saved(colour_set& set, std::string_view last_saved) {
    set.last_saved = last_saved;
    set.changed = true;
}

void colour_set__set_allow_duplicates(colour_set& set, bool allow) {
    set.allow_duplicates = allow;
    set.changed = true;
}

std::string colour_set__describe(const colour_set& set) {
    // Only the name part of the path is shown; newlines from the path or the last-saved text
    // become spaces at the end, so the result is one line.
    std::string text = set.file_path.empty()
                           ? std::string("Local File Name : [ None ]")
                           : "Local File Name : [" + path__name_part(set.file_path) + "]";
    text += "  ";
    text += set.last_saved.empty() ? std::string(" Last Saved : [ Unknown ] ")
                                   : " Last Saved : " + set.last_saved + " ";
    text += set.changed ? " [ Changed  ] " : " [No Changes] ";
    text += " Colours : " + std::to_string(colour_set__count(set));
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// ---- Finding and selecting ----------------------------------------------------------------------

const colour_set_entry* colour_set__find_by_name(const colour_set& set, std::string_view name,
                                                 bool prefix, std::uint32_t from_id) {
    // from_id 0 searches from the front; otherwise the search starts at that entry itself, so
    // passing the id of the last match finds it again, and an unknown id finds nothing.
    auto i = from_id == 0 ? set.entries.begin() : find_id(set, from_id);
    for (; i != set.entries.end(); ++i)
        if (name_matches(i->value, name, prefix))
            return &*i;
    return nullptr;
}

namespace {

// matches decides each entry and may fill annotation_1, while annotation becomes the second
// annotation of every entry added. Returns whether at least one entry was added, and false at once
// when source and target are the same set.
template <typename Matches>
bool select_into(const colour_set& source, colour_set& target, std::string_view annotation,
                 Matches matches) {
    if (&source == &target)
        return false;
    bool added = false;
    for (const colour_set_entry& entry : source.entries) {
        std::string annotation_1;
        if (!matches(entry, annotation_1))
            continue;
        added |= add_entry(target, colour__copy(entry.value), entry.time, entry.note_1,
                           entry.note_2, annotation_1, annotation, target.allow_duplicates) != 0;
    }
    return added;
}

} // namespace

bool colour_set__select_by_name(const colour_set& source, colour_set& target, std::string_view name,
                                bool prefix, std::string_view annotation) {
    // This match leaves annotation_1 empty.
    return select_into(source, target, annotation, [&](const colour_set_entry& entry, auto&) {
        return name_matches(entry.value, name, prefix);
    });
}

bool colour_set__select_equal(const colour_set& source, colour_set& target, const colour& c,
                              std::string_view annotation) {
    return select_into(source, target, annotation, [&](const colour_set_entry& entry, auto&) {
        return colour__equal_named(entry.value, c, false);
    });
}

bool colour_set__select_by_difference(const colour_set& source, colour_set& target,
                                      const colour& reference, float within, std::uint32_t method,
                                      std::uint32_t illuminant, std::uint32_t observer,
                                      std::int32_t device_argument_1,
                                      std::int32_t device_argument_2, std::string_view annotation) {
    return select_into(source, target, annotation,
                       [&](const colour_set_entry& entry, std::string& annotation_1) {
                           const float difference =
                               colour__difference(method, reference, entry.value, illuminant,
                                                  observer, device_argument_1, device_argument_2);
                           // Accepts differences up to within plus tolerance, so within 2.0 takes
                           // a difference of exactly 2.0; because the test is negated, a
                           // difference that is NaN is rejected.
                           if (!(within - difference >= -tolerance))
                               return false;
                           // The accepted difference, formatted by number__format, becomes the
                           // first annotation.
                           annotation_1 = number__format(difference, 3, 0, false);
                           return true;
                       });
}

// ---- Ordering -----------------------------------------------------------------------------------

void colour_set__set_sort_tolerances(float L, float C, float h) {
    // Applies to every later LCh sort of any set.
    tolerances = {L, C, h};
}

void colour_set__start() {
    tolerances = {};
}

void colour_set__stop() {
    tolerances = {};
}

void colour_set__sort_LCh(colour_set& set, std::uint32_t order, std::uint32_t illuminant,
                          std::uint32_t observer, std::int32_t device_argument_1,
                          std::int32_t device_argument_2) {
    // Each colour is taken to CIE LCh once; comparing the LCh colours gives the same order as
    // comparing the originals, whose translation would otherwise run on every comparison.
    std::unordered_map<std::uint32_t, colour> LCh;
    // Keyed by id, which is unique within the set, so at() below finds every entry.
    for (const colour_set_entry& entry : set.entries)
        LCh.emplace(entry.id, colour__build_LCh(colour__get_CIE_LCh_coordinate(
                                                    entry.value, illuminant, observer,
                                                    device_argument_1, device_argument_2),
                                                illuminant, observer));
    // The tolerances are copied once, so the comparison does not read shared state.
    const sort_tolerances t = tolerances;
    sort_entries(set, [&](const colour_set_entry& a, const colour_set_entry& b) {
        return colour__compare_LCh(LCh.at(a.id), LCh.at(b.id), order, t.L, t.C, t.h, illuminant,
                                   observer, device_argument_1, device_argument_2) < 0;
    });
}

void colour_set__sort_by_difference(colour_set& set, const colour& reference, std::uint32_t method,
                                    std::uint32_t illuminant, std::uint32_t observer,
                                    std::int32_t device_argument_1,
                                    std::int32_t device_argument_2) {
    // Each entry's difference from the reference is computed once, not on every comparison.
    std::unordered_map<std::uint32_t, float> difference;
    for (const colour_set_entry& entry : set.entries)
        difference.emplace(entry.id,
                           colour__difference(method, reference, entry.value, illuminant, observer,
                                              device_argument_1, device_argument_2));
    sort_entries(set, [&](const colour_set_entry& a, const colour_set_entry& b) {
        return tolerance__less(difference.at(a.id), difference.at(b.id));
    });
}

// ---- Derived sets -------------------------------------------------------------------------------

colour_set colour_set__intermediate_colours(const colour& first, const colour& last,
                                            std::uint32_t n, std::uint32_t illuminant,
                                            std::uint32_t observer, std::int32_t device_argument_1,
                                            std::int32_t device_argument_2) {
    // n + 2 steps: the first colour, the n intermediates and the last.
    progress_range progress("Calculating Intermediate Colours", n + 2);
    colour_set set;
    colour_set__add_now(set, first);
    progress__step();
    const colour_coordinates from = colour__get_CIE_XYZ_coordinate(
        first, illuminant, observer, device_argument_1, device_argument_2);
    const colour_coordinates to = colour__get_CIE_XYZ_coordinate(
        last, illuminant, observer, device_argument_1, device_argument_2);
    // Intermediate i lies at fraction i / (n + 1) between the two XYZ points; example: n 3 gives
    // 0.25, 0.5 and 0.75, and n 0 gives only first and last.
    for (std::uint32_t i = 1; i <= n; ++i) {
        colour_coordinates XYZ{};
        for (std::size_t k = 0; k < 3; ++k)
            XYZ[k] =
                from[k] + static_cast<float>(i) * (to[k] - from[k]) / static_cast<float>(n + 1);
        // Each point is translated back to the kind of specification of first.
        colour_set__add_now(set, translate__colour_specification(
                                     colour__build_XYZ(XYZ, illuminant, observer), first.kind,
                                     illuminant, observer, device_argument_1, device_argument_2));
        progress__step();
    }
    colour_set__add_now(set, last);
    progress__step();
    return set;
}

// An empty set gives none. The first entry becomes the standard and every later one a batch.
// Unnamed ones are named "standard" and "batch 0", "batch 1" and on, counting from the second
// entry. A set of one entry gives no batches.
std::optional<standard_and_batches> colour_set__standard_and_batches(const colour_set& set) {
    if (set.entries.empty())
        return std::nullopt;
    standard_and_batches split;
    const colour_set_entry& first = set.entries.front();
    split.standard.value = colour__is_named(first.value)
                               ? colour__copy(first.value)
                               : colour__build_named(first.value, "standard");
    split.standard.time = first.time;
    int number = 0;
    for (auto i = std::next(set.entries.begin()); i != set.entries.end(); ++i, ++number) {
        timed_colour batch;
        batch.value = colour__is_named(i->value)
                          ? colour__copy(i->value)
                          : colour__build_named(i->value, "batch " + std::to_string(number));
        batch.time = i->time;
        split.batches.push_back(std::move(batch));
    }
    return split;
}
