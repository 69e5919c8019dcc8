/*
 * Keeps one current synthetic-reflectance method record and a registry of methods, each entry
 * holding an installer that overwrites that single record; generation always calls the record's
 * generate operation. The library's three methods wrap the primaries solver: adjust the standard
 * curve, adjust the nearest database curve, or adjust a flat curve. The last two mend curves that
 * leave the reflectance limits. With the fallback setting on, synthetic__generate runs the other
 * registered installers in turn, and a keeper reinstalls the remembered method afterwards.
 * Registration puts entries at the front, so lookups find the newest entry for a code, and every
 * walk stops after `count` entries.
 */
#include "toolbox/synthetic/synthetic.h"

#include "toolbox/foundation/error.h"
#include "toolbox/synthetic/primaries_database.h"
#include "toolbox/synthetic/synthetic_primaries.h"
#include "toolbox/synthetic/synthetic_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// `current` is the single record every installer overwrites, `registry` is newest first, `count`
// bounds every registry walk, and `started` makes a second start do nothing.
struct synthetic_state {
    std::optional<synthetic_method> current;
    std::list<synthetic_registry_entry> registry;
    std::uint32_t count = 0;
    bool started = false;
};

synthetic_state synthetic;

// Names of the method codes 2 .. 18, answered for codes that are not registered.
constexpr std::array<const char*, 17> fixed_names = {
    "Vessik A",
    "Vessik B",
    "Vessik C",
    "Vessik D (Simple & Fast)",
    "Vessik E",
    "Vessik F",
    "Vessik G",
    "Vessik H (Smooth)",
    "Vessik I (Colour Constant)",
    "Vessik J (More Colour Constant)",
    "Vessik K (Even More Colour Constant)",
    "Vessik L",
    "Vessik M",
    "Adjusting Standard",
    "Using Database",
    "Vessik P",
    "Using Generic Primaries",
};

// Folds only ASCII letters, and strings of different lengths never match: "Using database" equals
// "USING DATABASE", but "Using" does not equal "Using Database".
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Walks from the front, so the newest registration of a code is returned; nullptr when no counted
// entry has the code.
const synthetic_registry_entry* registry_entry(std::uint32_t code) {
    std::uint32_t walked = 0;
    for (const synthetic_registry_entry& entry : synthetic.registry) {
        if (walked++ >= synthetic.count)
            break;
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// Makes the remembered method current again when it goes out of scope, also when a method
// raised in between.
class current_method_keeper {
public:
    // Remembers the current code, which is 0 when no method is current.
    current_method_keeper() : code_(synthetic__current_method()) {}
    // Reinstalls the remembered method through its registry entry; a code without an entry goes to
    // synthetic__set_current_method, which looks it up again and returns false when it finds none.
    ~current_method_keeper() {
        if (const synthetic_registry_entry* entry = registry_entry(code_))
            entry->installer();
        else
            synthetic__set_current_method(code_);
    }
    current_method_keeper(const current_method_keeper&) = delete;
    current_method_keeper& operator=(const current_method_keeper&) = delete;
    std::uint32_t code() const { return code_; }

private:
    std::uint32_t code_;
};

// ---- The library's three methods ----------------------------------------------------------

// How many database curves after the nearest "Using Database" tries when the nearest one's
// curve leaves the reflectance limits.
constexpr std::size_t database_alternatives = 3;

// Stamps the method code into the curve's source number, so the curve records which method
// produced it.
spectral_curve with_generator(spectral_curve curve, std::uint32_t generator) {
    curve.source_number = generator;
    return curve;
}

// Starts from the stored standard curve, so the result depends on whatever synthetic__set_standard
// last installed.
spectral_curve generate_adjusting_standard(float X, float Y, float Z, std::uint32_t illuminant,
                                           std::uint32_t observer, std::uint32_t points) {
    return with_generator(synthetic__adjust_curve({X, Y, Z}, illuminant, observer,
                                                  static_cast<std::int32_t>(points),
                                                  synthetic__standard()),
                          synthetic_adjusting_standard);
}

// When a curve leaves the reflectance limits and nothing else mends it: the same start corrected
// with the limits as bounds, or, when no curve within the limits reproduces the target, the
// curve as it is with a warning.
spectral_curve within_limits_or_warned(spectral_curve curve, const colour_coordinates& target,
                                       std::uint32_t illuminant, std::uint32_t observer,
                                       std::int32_t points, const spectral_curve* start) {
    // With a null start, the bounded correction starts from a flat curve at the target's Y; it
    // tries the smooth directions first, then the directions of least change.
    std::optional<spectral_curve> bounded = synthetic__adjust_within_limits(
        target, illuminant, observer, points, start, colour__reflectance_lower_limit(),
        colour__reflectance_upper_limit());
    if (bounded)
        return std::move(*bounded);
    // snprintf truncates any detail longer than the buffer and keeps it terminated.
    char detail[160];
    std::snprintf(detail, sizeof detail, "XYZ %g %g %g, illuminant %u, observer %u",
                  static_cast<double>(target[0]), static_cast<double>(target[1]),
                  static_cast<double>(target[2]), illuminant, observer);
    warning__report_detail("synthetic__generate",
                           "no curve within the reflectance limits reproduces the colour, which "
                           "lies outside the object-colour solid (or on its very edge): the "
                           "curve leaves the limits",
                           detail);
    return curve;
}

spectral_curve generate_generic_primaries(float X, float Y, float Z, std::uint32_t illuminant,
                                          std::uint32_t observer, std::uint32_t points) {
    const colour_coordinates target = {X, Y, Z};
    const std::int32_t count = static_cast<std::int32_t>(points);
    // A null standard means a flat curve takes up Y and the primaries solver corrects the
    // chromatic rest.
    spectral_curve curve = synthetic__adjust_curve(target, illuminant, observer, count, nullptr);
    if (!colour__curve_within_limits(curve))
        curve =
            within_limits_or_warned(std::move(curve), target, illuminant, observer, count, nullptr);
    return with_generator(std::move(curve), synthetic_generic_primaries);
}

// The nearest database curve adjusted to the target, when that keeps the reflectance limits (the
// generic primaries while the database is empty). Otherwise the first of the next nearest
// database curves whose adjustment keeps them, else the generic primaries' curve if it does,
// else the nearest curve corrected with the limits as bounds. The last database choice tells
// which curve the result started from.
spectral_curve generate_using_database(float X, float Y, float Z, std::uint32_t illuminant,
                                       std::uint32_t observer, std::uint32_t points) {
    // The delegated curve carries the generic primaries' code, 18, rather than 16.
    if (synthetic__database_size() == 0)
        return generate_generic_primaries(X, Y, Z, illuminant, observer, points);
    const colour_coordinates target = {X, Y, Z};
    const std::int32_t count = static_cast<std::int32_t>(points);
    const spectral_curve& start =
        synthetic__nearest_database_curve(target, illuminant, observer, count);
    spectral_curve curve = synthetic__adjust_curve(target, illuminant, observer, count, &start);
    if (colour__curve_within_limits(curve))
        return with_generator(std::move(curve), synthetic_using_database);

    // Read immediately after the nearest lookup, before later database calls can replace it.
    const std::optional<synthetic_database_choice> nearest = synthetic__last_database_choice();
    // The nearest curve is among these unless the grey was nearer.
    std::vector<synthetic_database_candidate> candidates = synthetic__nearest_database_curves(
        target, illuminant, observer, count, database_alternatives + 1);
    std::erase_if(candidates, [&](const synthetic_database_candidate& candidate) {
        // With no recorded choice, nothing is erased.
        return nearest && candidate.choice.index == nearest->index;
    });
    if (candidates.size() > database_alternatives)
        candidates.resize(database_alternatives);
    for (const synthetic_database_candidate& candidate : candidates) {
        spectral_curve other =
            synthetic__adjust_curve(target, illuminant, observer, count, candidate.curve);
        if (colour__curve_within_limits(other)) {
            // Records the choice so that the last database choice names the curve this result
            // started from.
            synthetic__set_last_database_choice(candidate.choice);
            return with_generator(std::move(other), synthetic_using_database);
        }
    }
    spectral_curve generic = synthetic__adjust_curve(target, illuminant, observer, count, nullptr);
    if (colour__curve_within_limits(generic)) {
        // The generic curve started flat, so the recorded choice becomes the grey one.
        synthetic__set_last_database_choice(
            synthetic__grey_choice(target, illuminant, observer, count));
        return with_generator(std::move(generic), synthetic_using_database);
    }
    // Last resort: corrects from the nearest database curve, whose choice is still the recorded
    // one.
    return with_generator(
        within_limits_or_warned(std::move(curve), target, illuminant, observer, count, &start),
        synthetic_using_database);
}

constexpr const char* adjusting_name = "Adjusting Standard";
constexpr const char* adjusting_description = "Adjusting Standard, the generation speed is fast";
constexpr const char* database_name = "Using Database";
constexpr const char* database_missing = " (Database not found)";
constexpr const char* database_description =
    "Using Database, stored in tanagrin.res\\coltools.res\\SynthCrv.res\\primaries.res";
constexpr const char* generic_name = "Using Generic Primaries";

// Without colours in the database "Using Database" reports the database as not found.
std::string database_method_name() {
    // The name is evaluated at every install, so it follows the database's current size.
    if (synthetic__database_size() > 0)
        return database_name;
    return std::string(database_name) + database_missing;
}

void install_adjusting_standard() {
    // Always available, with no start or release operations.
    synthetic__install_method(synthetic_adjusting_standard, true, adjusting_name, nullptr, nullptr,
                              generate_adjusting_standard);
}

void install_using_database() {
    // Availability reflects whether the database holds curves at the moment of installing.
    synthetic__install_method(synthetic_using_database, synthetic__database_size() > 0,
                              database_method_name(), nullptr, nullptr, generate_using_database);
}

void install_generic_primaries() {
    synthetic__install_method(synthetic_generic_primaries, true, generic_name, nullptr, nullptr,
                              generate_generic_primaries);
}

} // namespace

spectral_curve synthetic__reflectance_from_XYZ(const colour_coordinates& XYZ,
                                               std::uint32_t illuminant, std::uint32_t observer) {
    // The point count comes from the synthetic curve precision setting.
    return synthetic__generate(XYZ, illuminant, observer, colour__synthetic_curve_precision());
}

spectral_curve synthetic__generate(const colour_coordinates& XYZ, std::uint32_t illuminant,
                                   std::uint32_t observer, std::uint32_t points) {
    // With no method installed, or one without a generator, the result is an empty curve.
    if (!synthetic.current || synthetic.current->generate == nullptr)
        return spectral_curve{};
    spectral_curve best =
        synthetic.current->generate(XYZ[0], XYZ[1], XYZ[2], illuminant, observer, points);
    // With fallback off, a curve outside the limits is returned as it is.
    if (!synthetic__fallback() || colour__curve_within_limits(best))
        return best;

    // The keeper's destructor reinstalls the original method on every exit, including when an
    // installer or generator throws.
    const current_method_keeper keeper;
    // The registry is not changed by installers, so it can be walked while they run.
    std::uint32_t walked = 0;
    for (const synthetic_registry_entry& entry : synthetic.registry) {
        if (walked++ >= synthetic.count)
            break;
        // Skips every entry with the original code, not only the first.
        if (entry.code == keeper.code())
            continue;
        // The installer overwrites the current record, so the following generate call belongs to
        // this entry's method.
        entry.installer();
        if (synthetic.current->generate == nullptr)
            continue;
        spectral_curve candidate =
            synthetic.current->generate(XYZ[0], XYZ[1], XYZ[2], illuminant, observer, points);
        // A later in-limits curve replaces an earlier one, so the last success in registry order
        // wins. After start the order is 18, 16, 15; with 16 current and both others in limits,
        // 15's curve is returned.
        if (colour__curve_within_limits(candidate))
            best = std::move(candidate);
    }
    return best;
}

void synthetic__install_method(std::uint32_t code, bool available, std::string_view name,
                               synthetic_life_operation start, synthetic_life_operation release,
                               synthetic_generate_operation generate) {
    // The record is created on the first install and reused after that; every field is
    // overwritten, so nothing of the previous method remains.
    if (!synthetic.current)
        synthetic.current.emplace();
    synthetic_method& method = *synthetic.current;
    method.code = code;
    method.available = available;
    method.name.assign(name);
    method.start = start;
    method.release = release;
    method.generate = generate;
}

void synthetic__register_method(std::uint32_t code, std::string_view name,
                                std::string_view description, synthetic_installer installer) {
    // Duplicate codes are allowed; the newer entry shadows the older one in every lookup by code.
    synthetic.registry.push_front({code, std::string(name), std::string(description), installer});
    // Only the first registration with an installer, made while nothing is current, is installed
    // at once.
    if (!synthetic.current && installer != nullptr)
        installer();
    ++synthetic.count;
}

bool synthetic__set_current_method(std::uint32_t code) {
    const synthetic_registry_entry* entry = registry_entry(code);
    // An entry without an installer also gives false, and the current method is left unchanged.
    if (entry == nullptr || entry->installer == nullptr)
        return false;
    entry->installer();
    return true;
}

bool synthetic__method_available(std::uint32_t code) {
    const synthetic_registry_entry* entry = registry_entry(code);
    if (entry == nullptr || entry->installer == nullptr)
        return false;
    const std::uint32_t remembered = synthetic__current_method();
    entry->installer();
    // Reads the flag from the record that the installer has just overwritten.
    const bool available = synthetic.current->available;
    synthetic__set_current_method(remembered);
    return available;
}

std::uint32_t synthetic__current_method() {
    return synthetic.current ? synthetic.current->code : 0;
}

std::string synthetic__current_method_name() {
    return synthetic.current ? synthetic.current->name : std::string("None");
}

std::uint32_t synthetic__method_of_name(std::string_view text) {
    std::uint32_t walked = 0;
    for (const synthetic_registry_entry& entry : synthetic.registry) {
        if (walked++ >= synthetic.count)
            break;
        // The first entry from the front wins; the generic primaries entry uses its name as its
        // description too.
        if (equal_ignoring_case(text, entry.name) || equal_ignoring_case(text, entry.description))
            return entry.code;
    }
    // Unmatched text gives the current code, which is 0 when no method is current.
    return synthetic__current_method();
}

std::string synthetic__method_name(std::uint32_t code) {
    if (const synthetic_registry_entry* entry = registry_entry(code))
        return entry->name;
    // Registered names take precedence over the fixed names. Code 16 can therefore read "Using
    // Database (Database not found)"; unregistered codes map through code − 2, so 2 gives "Vessik
    // A" and 18 gives "Using Generic Primaries".
    if (code >= 2 && code <= 18)
        return fixed_names[code - 2];
    return "Unknown";
}

const std::list<synthetic_registry_entry>& synthetic__registry() {
    return synthetic.registry;
}

std::uint32_t synthetic__registry_count() {
    return synthetic.count;
}

void synthetic__start() {
    // A second start while started returns without registering anything again.
    if (synthetic.started)
        return;
    try {
        // Registered while nothing is current, so this method is installed at once. The primaries
        // come next so that the database method's name and availability see the installed
        // database.
        synthetic__register_method(synthetic_adjusting_standard, adjusting_name,
                                   adjusting_description, install_adjusting_standard);
        synthetic__install_primaries();
        synthetic__register_method(synthetic_using_database, database_method_name(),
                                   database_description, install_using_database);
        synthetic__register_method(synthetic_generic_primaries, generic_name, generic_name,
                                   install_generic_primaries);
    } catch (...) {
        // A failed start leaves nothing registered, so that the next start begins afresh.
        synthetic__stop();
        throw;
    }
    // Makes "Using Database" current, replacing "Adjusting Standard", before the start is marked
    // as done.
    synthetic__set_current_method(synthetic_using_database);
    synthetic.started = true;
}

void synthetic__stop() {
    // Releases the database and resets the primaries state before dropping the methods that use
    // them, then drops the standard curve.
    synthetic__release_database();
    synthetic__primaries_stop();
    synthetic.current.reset();
    synthetic.registry.clear();
    synthetic.count = 0;
    synthetic__set_standard(nullptr);
    synthetic.started = false;
}
