#include "toolbox/synthetic/primaries_database.h"

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/environment/environment.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/foundation/directory.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/message.h"
#include "toolbox/foundation/path.h"
#include "toolbox/synthetic/synthetic_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <list>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* install_function = "synthetic__install_primaries";
constexpr const char* nearest_function = "synthetic__nearest_database_curve";
constexpr std::uint32_t generator_database = 16;
// The search passes over the curves in blocks of this many.
constexpr std::size_t search_block = 32;

// The Lab of every cached curve under one pair, in database order, one array per coordinate so
// that the distances to a target are computed many at a time.
struct pair_entry {
    std::uint32_t illuminant = 0;
    std::uint32_t observer = 0;
    std::vector<float> L, a, b;
};

// The database curves on the grid of one point count, and the pairs asked for so far (newest
// first).
struct points_cache {
    std::int32_t points = 0;
    std::vector<spectral_curve> curves;
    std::vector<const colour_set_entry*> entries; // the database colour of each curve
    spectral_curve flat;                          // the flat work curve
    std::list<pair_entry> pairs;
};

struct database_state {
    colour_set database;
    std::string directory;
    std::list<points_cache> caches; // newest first
    std::optional<synthetic_database_choice> last;
    std::vector<float> distances; // the search's work buffer
};

database_state state;

// ---- Installation -----------------------------------------------------------------------------

// The colour files to install: every one but the master, which is read in place.
std::vector<std::string> files_to_install(const std::string& directory) {
    std::vector<std::string> files = colour_file__list(directory);
    std::erase_if(files, [](const std::string& path) {
        return path__name_part(path) == primaries_master_name;
    });
    return files;
}

// An exclusive advisory lock on the lock file of the primaries directory while it lives. Closing
// the file (also when the process dies) releases the lock.
class directory_lock {
public:
    explicit directory_lock(const std::string& directory) {
        const std::string path = path__join(directory, primaries_lock_name);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0)
            return;
        int result = 0;
        do
            result = ::flock(fd_, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    directory_lock(const directory_lock&) = delete;
    directory_lock& operator=(const directory_lock&) = delete;
    ~directory_lock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void announce(const std::string& path) {
    // Start-up information: shown wherever the library's banner is.
    message__write_kind(message_kind::banner,
                        "Installing Curve-Generation Primaries: " + path + "\n", false);
}

// The file's colours, or none (after a warning naming it) when it cannot be read.
std::optional<colour_set> read_or_warn(const std::string& path) {
    std::optional<colour_set> set;
    try {
        set = colour_file__read(path);
    } catch (const E_tanagrin_exception&) {
        set.reset(); // the reader has told why
    } catch (const std::exception&) {
        set.reset();
    }
    if (!set)
        warning__report_detail(install_function, "unreadable primaries file", path);
    return set;
}

// Removes the colours that are not reflectance curves, with a warning naming the file.
void keep_reflectances(colour_set& set, const std::string& path) {
    std::size_t skipped = 0;
    for (auto entry = set.entries.begin(); entry != set.entries.end();) {
        if (entry->value.kind == colour_reflectance) {
            ++entry;
        } else {
            entry = set.entries.erase(entry);
            ++skipped;
        }
    }
    if (skipped > 0)
        warning__report_detail(install_function,
                               std::to_string(skipped) + " colours skipped: not reflectance curves",
                               path);
}

enum class master_state { missing, read, unreadable };

// Reads the master in place into the empty database (duplicates allowed, as it holds them).
master_state read_master(colour_set& database) {
    const std::string path = database.file_path;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() ==
        std::filesystem::file_type::not_found)
        return master_state::missing;
    announce(path);
    std::optional<colour_set> master = read_or_warn(path);
    if (!master)
        return master_state::unreadable;
    keep_reflectances(*master, path);
    colour_set__merge(database, *master, true);
    return master_state::read;
}

void set_aside(const std::string& path) {
    const std::string target = path + primaries_installed_suffix;
    bool moved = false;
    try {
        moved = file__move(path, target);
    } catch (const E_tanagrin_exception&) {
        moved = false;
    }
    if (!moved)
        warning__report_detail(install_function, "primaries file not renamed", path);
}

// ---- Caches -----------------------------------------------------------------------------------

// The curve fitted to the grid of `grid` and laid on it: grid wavelengths before its first value
// take that value, those after its last take the last one, the others its value there
// (interpolated linearly between neighbours). The adjustment of "Using Database" integrates its
// starting curve on this grid as a bandpass-corrected curve, so the cache does the same.
spectral_curve on_grid(const spectral_curve& curve, const spectral_curve& grid) {
    const spectral_curve fitted =
        colour__fit_curve_to_specification(curve, grid.points(), generator_database);
    spectral_curve laid = grid;
    std::fill(laid.data.begin(), laid.data.end(), 0.0f);
    if (fitted.data.empty())
        return laid;
    const std::int64_t first = fitted.first_wavelength;
    const std::int64_t step = std::max<std::int32_t>(fitted.wavelength_step_size, 1);
    const std::int64_t last = first + step * (fitted.points() - 1);
    for (std::size_t i = 0; i < laid.data.size(); ++i) {
        const std::int64_t wavelength =
            grid.first_wavelength + static_cast<std::int64_t>(i) * grid.wavelength_step_size;
        if (wavelength <= first) {
            laid.data[i] = fitted.data.front();
        } else if (wavelength >= last) {
            laid.data[i] = fitted.data.back();
        } else {
            const std::size_t below = static_cast<std::size_t>((wavelength - first) / step);
            const std::int64_t offset = (wavelength - first) % step;
            const float low = fitted.data[below];
            const float high = offset == 0 ? low : fitted.data[below + 1];
            laid.data[i] =
                low + (high - low) * static_cast<float>(offset) / static_cast<float>(step);
        }
    }
    return laid;
}

points_cache& cache_for(std::int32_t points) {
    for (points_cache& cache : state.caches)
        if (cache.points == points)
            return cache;
    points_cache cache;
    cache.points = points;
    init_spectral_data_source(cache.flat, curve_source_synthetic, points,
                              colour__first_wavelength(points),
                              colour__wavelength_step_size(points));
    cache.flat.source_number = generator_database;
    cache.flat.bandpass_corrected = true;
    for (const colour_set_entry& entry : state.database.entries) {
        cache.curves.push_back(on_grid(entry.value.curve, cache.flat));
        cache.entries.push_back(&entry);
    }
    state.caches.push_front(std::move(cache));
    return state.caches.front();
}

const pair_entry& pair_for(points_cache& cache, std::uint32_t illuminant, std::uint32_t observer) {
    for (const pair_entry& entry : cache.pairs)
        if (entry.illuminant == illuminant && entry.observer == observer)
            return entry;
    pair_entry entry;
    entry.illuminant = illuminant;
    entry.observer = observer;
    for (const spectral_curve& curve : cache.curves) {
        const colour_coordinates Lab = translate__XYZ_to_Lab(
            tristimulus__integrate(curve, illuminant, observer), illuminant, observer);
        entry.L.push_back(Lab[0]);
        entry.a.push_back(Lab[1]);
        entry.b.push_back(Lab[2]);
    }
    cache.pairs.push_front(std::move(entry));
    return cache.pairs.front();
}

float squared_distance(float L, float a, float b, const colour_coordinates& Lab) {
    const float dL = L - Lab[0];
    const float da = a - Lab[1];
    const float db = b - Lab[2];
    return dL * dL + da * da + db * db;
}

// The squared Lab distance of every cached curve of the pair to the target's Lab, in the state's
// work buffer.
const std::vector<float>& distances_to(const pair_entry& pair, const colour_coordinates& Lab) {
    const std::size_t count = pair.L.size();
    state.distances.resize(count);
    float* __restrict distances = state.distances.data();
    const float* __restrict L = pair.L.data();
    const float* __restrict a = pair.a.data();
    const float* __restrict b = pair.b.data();
    for (std::size_t i = 0; i < count; ++i)
        distances[i] = squared_distance(L[i], a[i], b[i], Lab);
    return state.distances;
}

points_cache& checked_cache_for(std::int32_t points) {
    if (points < 1 || static_cast<std::uint32_t>(points) > synthetic_max_points)
        error__report(nearest_function, "value out of range");
    return cache_for(points);
}

// The squared Lab distance of the neutral grey of the target's Y (the cache's flat work curve,
// left holding that grey) to the target's Lab.
float grey_distance(points_cache& cache, const colour_coordinates& target,
                    const colour_coordinates& target_Lab, std::uint32_t illuminant,
                    std::uint32_t observer) {
    std::fill(cache.flat.data.begin(), cache.flat.data.end(), target[1]);
    const colour_coordinates flat_Lab = translate__XYZ_to_Lab(
        tristimulus__integrate(cache.flat, illuminant, observer), illuminant, observer);
    return squared_distance(flat_Lab[0], flat_Lab[1], flat_Lab[2], target_Lab);
}

synthetic_database_choice choice_of(const points_cache& cache, std::size_t index, float squared) {
    synthetic_database_choice choice;
    choice.index = static_cast<std::uint32_t>(index);
    const colour& value = cache.entries[index]->value;
    choice.name = value.name ? *value.name : std::string();
    choice.delta_E = std::sqrt(squared);
    return choice;
}

} // namespace

void synthetic__install_primaries() {
    // The resource installation makes the synthetic-curve location. Where it is missing (also
    // before the environment has started) there is nothing to install, and nothing is created.
    const std::string& location = sys_clr_env__location(location_synthetic_curves);
    synthetic__install_primaries_from(directory__exists(location)
                                          ? path__join(location, primaries_directory_name)
                                          : std::string());
}

void synthetic__install_primaries_from(std::string_view directory_text) {
    synthetic__release_database();
    const std::string directory(directory_text);
    state.directory = directory;
    colour_set& database = state.database;
    database.file_path = path__join(directory, primaries_master_name);
    database.allow_duplicates = true;
    if (!directory__exists(directory))
        return;

    std::vector<std::string> listed = files_to_install(directory);
    std::optional<directory_lock> lock;
    if (!listed.empty()) {
        lock.emplace(directory);
        // Another process may have installed them while this one waited for the lock.
        listed = files_to_install(directory);
    }
    const master_state master = read_master(database);
    database.allow_duplicates = false;

    std::uint32_t added = 0;
    for (const std::string& path : listed) {
        if (!file__exists(path))
            continue;
        announce(path);
        std::optional<colour_set> colours = read_or_warn(path);
        if (!colours)
            continue;
        keep_reflectances(*colours, path);
        added += colour_set__merge(database, *colours, true);
    }
    if (listed.empty())
        return;

    // The files are renamed only once every colour they gave is safely in the master.
    if (master == master_state::unreadable) {
        warning__report_detail(install_function,
                               "primaries left in place: the master file is unreadable",
                               database.file_path);
        return;
    }
    if (!lock || !lock->held()) {
        warning__report_detail(
            install_function, "primaries left in place: the directory cannot be locked", directory);
        return;
    }
    if (added > 0 && !colour_set__save(database)) {
        warning__report_detail(install_function,
                               "primaries left in place: the master file cannot be written",
                               database.file_path);
        return;
    }
    for (const std::string& path : listed)
        if (file__exists(path))
            set_aside(path);
}

const std::string& synthetic__database_directory() {
    return state.directory;
}

std::uint32_t synthetic__database_size() {
    return static_cast<std::uint32_t>(state.database.entries.size());
}

const spectral_curve& synthetic__nearest_database_curve(const colour_coordinates& target,
                                                        std::uint32_t illuminant,
                                                        std::uint32_t observer,
                                                        std::int32_t points) {
    points_cache& cache = checked_cache_for(points);
    const pair_entry& pair = pair_for(cache, illuminant, observer);
    const colour_coordinates target_Lab = translate__XYZ_to_Lab(target, illuminant, observer);

    // A neutral grey of the target's Y is the curve to beat. The curves are taken in database
    // order; a block whose least distance cannot beat the best by more than the tolerance holds
    // no curve that could (float subtraction is monotonic), so it is passed over whole, and the
    // choice is that of taking every curve in turn.
    float best = grey_distance(cache, target, target_Lab, illuminant, observer);
    std::optional<std::size_t> chosen;
    const std::vector<float>& distances = distances_to(pair, target_Lab);
    for (std::size_t start = 0; start < distances.size() && !(best <= tolerance);
         start += search_block) {
        const std::size_t end = std::min(start + search_block, distances.size());
        // The least distance of the block; a distance that is not a number can never win.
        float least = std::numeric_limits<float>::infinity();
        for (std::size_t i = start; i < end; ++i)
            least = distances[i] < least ? distances[i] : least;
        if (!(best - least > tolerance))
            continue;
        for (std::size_t i = start; i < end; ++i) {
            if (best <= tolerance)
                break;
            if (best - distances[i] > tolerance) {
                best = distances[i];
                chosen = i;
            }
        }
    }

    if (!chosen) {
        synthetic_database_choice choice;
        choice.delta_E = std::sqrt(best);
        state.last = std::move(choice);
        return cache.flat;
    }
    state.last = choice_of(cache, *chosen, best);
    return cache.curves[*chosen];
}

std::vector<synthetic_database_candidate>
synthetic__nearest_database_curves(const colour_coordinates& target, std::uint32_t illuminant,
                                   std::uint32_t observer, std::int32_t points, std::size_t count) {
    points_cache& cache = checked_cache_for(points);
    const pair_entry& pair = pair_for(cache, illuminant, observer);
    const colour_coordinates target_Lab = translate__XYZ_to_Lab(target, illuminant, observer);
    const std::vector<float>& all = distances_to(pair, target_Lab);
    std::vector<std::pair<float, std::size_t>> distances(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        distances[i] = {all[i], i};
    const std::size_t kept = std::min(count, distances.size());
    std::partial_sort(distances.begin(), distances.begin() + std::ptrdiff_t(kept), distances.end());
    std::vector<synthetic_database_candidate> candidates;
    candidates.reserve(kept);
    for (std::size_t k = 0; k < kept; ++k)
        candidates.push_back({&cache.curves[distances[k].second],
                              choice_of(cache, distances[k].second, distances[k].first)});
    return candidates;
}

synthetic_database_choice synthetic__grey_choice(const colour_coordinates& target,
                                                 std::uint32_t illuminant, std::uint32_t observer,
                                                 std::int32_t points) {
    points_cache& cache = checked_cache_for(points);
    synthetic_database_choice choice;
    choice.delta_E = std::sqrt(grey_distance(
        cache, target, translate__XYZ_to_Lab(target, illuminant, observer), illuminant, observer));
    return choice;
}

void synthetic__set_last_database_choice(const synthetic_database_choice& choice) {
    state.last = choice;
}

std::string synthetic__database_choice_name(const synthetic_database_choice& choice) {
    if (!choice.index)
        return "flat";
    if (!choice.name.empty())
        return choice.name;
    return "colour " + std::to_string(*choice.index + 1);
}

std::optional<synthetic_database_choice> synthetic__last_database_choice() {
    return state.last;
}

void synthetic__release_database() {
    state.last.reset();
    state.caches.clear();
    colour_set__dispose(state.database);
    state.database = colour_set__create();
    state.directory.clear();
    state.distances = std::vector<float>();
}
