/*
 * Reads the illuminant and colour-matching tables from the data folder and forms 10 nm tristimulus
 * weights, scaled to Y = 100, for every pair of illuminant and observer. `get` builds one
 * `spectral_data` on first use under a mutex, finding the folder through `data_folder`. The
 * constructor reads each observer table (three columns) and each illuminant table (one column)
 * with `read_spectral_table`, then calls `form_weights` for each pair. `weights` and
 * `illuminant_curve` turn codes into positions by searching the constant lists, so the stored
 * vectors must follow list order; unknown codes throw, while the `find_` functions return null.
 */
#include "services/framework/spectral_data.h"

#include "platform/registry.h"
#include "services/framework/service_error.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace framework {

namespace {

// TL84 is served as the CIE's F11, the narrow tri-band lamp of that kind.
constexpr illuminant_entry illuminant_list[] = {
    {1, "D65", "illuminant_D65", true, false},   {2, "D50", "illuminant_D50", true, false},
    {3, "A", "illuminant_A", false, false},      {4, "F2", "illuminant_F2", false, false},
    {5, "F7", "illuminant_F7", false, false},    {6, "F11", "illuminant_F11", false, false},
    {7, "E", "illuminant_E", false, false},      {8, "B", "illuminant_B", false, false},
    {9, "C", "illuminant_C", false, false},      {20, "TL84", "illuminant_F11", false, false},
    {41, "TL84", "illuminant_F11", false, true}, {42, "D65", "illuminant_D65", true, true},
    {43, "A", "illuminant_A", false, true},
};
// The order of this list fixes the layout of `weights_`: the slot is illuminant index times 2 plus
// observer index.
constexpr observer_entry observer_list[] = {{1, "2", "observer_2"}, {2, "10", "observer_10"}};

// A data table is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t max_table_bytes = 256 * 1024;
// Checked before a row is stored. A 1 nm grid over the accepted 100 to 2000 nm range would need
// 1901 rows.
constexpr std::size_t max_table_rows = 2000;

// Codes are unique in the list. The two TL84 entries, 20 and 41, each get their own index, table
// read and weights.
std::size_t illuminant_index(ULONG code) {
    for (std::size_t i = 0; i < std::size(illuminant_list); ++i)
        if (illuminant_list[i].code == code)
            return i;
    throw service_error("unknown illuminant " + std::to_string(code));
}

std::size_t observer_index(ULONG code) {
    for (std::size_t i = 0; i < std::size(observer_list); ++i)
        if (observer_list[i].code == code)
            return i;
    throw service_error("unknown observer " + std::to_string(code));
}

// The whole token must be consumed, so "12abc" fails. "inf" and "nan" parse but are rejected as
// not finite.
bool parse_number(std::string_view text, double& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

} // namespace

std::span<const illuminant_entry> illuminants() {
    return illuminant_list;
}
std::span<const observer_entry> observers() {
    return observer_list;
}

const illuminant_entry* find_illuminant(ULONG code) {
    for (const illuminant_entry& entry : illuminant_list)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

const observer_entry* find_observer(ULONG code) {
    for (const observer_entry& entry : observer_list)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// Example with first 380 and step 5: wavelength 392 gives offset 12, below 2, remainder 2 and t
// 0.4, so the result is 0.6·v[2] + 0.4·v[3]. The caller keeps the wavelength between the first and
// last rows. At the last row the remainder is 0, so `below + 1` is not read.
double spectral_table::at(std::size_t column, int wavelength) const {
    const std::vector<double>& values = columns[column];
    const int offset = wavelength - first;
    const auto below = static_cast<std::size_t>(offset / step);
    const int remainder = offset % step;
    if (remainder == 0)
        return values[below];
    const double t = static_cast<double>(remainder) / step;
    return (1 - t) * values[below] + t * values[below + 1];
}

spectral_table read_spectral_table(const std::filesystem::path& path, std::size_t columns) {
    const std::string name = path.string();
    std::error_code ec;
    // The size is checked before the file is opened, so a huge file is never read line by line.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw service_error(name + ": cannot be read (" + ec.message() + ")");
    if (size > max_table_bytes)
        throw service_error(name + ": " + std::to_string(size) + " bytes is too large for a table");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw service_error(name + ": cannot be opened");

    spectral_table table;
    table.columns.resize(columns);
    std::string line;
    int line_number = 0;
    int last_wavelength = 0;
    while (std::getline(in, line)) {
        ++line_number;
        auto fail = [&](const std::string& what) {
            throw service_error(name + " line " + std::to_string(line_number) + ": " + what);
        };
        // Strips the carriage return that CRLF files leave at the end of each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<std::string> tokens;
        for (std::string token; fields >> token;)
            tokens.push_back(token);
        if (tokens.size() != columns + 1)
            fail("expected a wavelength and " + std::to_string(columns) + " values");
        double wavelength_value = 0;
        // Only whole wavelengths from 100 to 2000 are accepted, which keeps the cast to int exact.
        if (!parse_number(tokens[0], wavelength_value) ||
            wavelength_value != std::floor(wavelength_value) || wavelength_value < 100 ||
            wavelength_value > 2000)
            fail("bad wavelength \"" + tokens[0] + "\"");
        const int wavelength = static_cast<int>(wavelength_value);
        const std::size_t row = table.points();
        if (row >= max_table_rows)
            fail("more than " + std::to_string(max_table_rows) + " rows");
        // The first row fixes `first` and the second fixes `step`. Each later gap must equal the
        // step. For example, 380, 385, 395 fails at 395. A step of zero or less rejects repeated
        // or falling wavelengths.
        if (row == 0)
            table.first = wavelength;
        else if (row == 1)
            table.step = wavelength - last_wavelength;
        if ((row >= 1 && (table.step <= 0 || table.step > 10)) ||
            (row >= 2 && wavelength - last_wavelength != table.step))
            fail("wavelength " + tokens[0] + " breaks the regular grid");
        last_wavelength = wavelength;
        for (std::size_t c = 0; c < columns; ++c) {
            double value = 0;
            // Negative values are rejected as well as unparsable ones.
            if (!parse_number(tokens[c + 1], value) || value < 0)
                fail("bad value \"" + tokens[c + 1] + "\"");
            table.columns[c].push_back(value);
        }
    }
    // A single row has no step.
    if (table.points() < 2)
        throw service_error(name + ": no table");
    // This coverage check is what lets `at` be called for every product wavelength from 380 to 780
    // without leaving the table.
    if (table.first > product_first || last_wavelength < product_last)
        throw service_error(name + ": the table does not cover " + std::to_string(product_first) +
                            " to " + std::to_string(product_last) + " nm");
    return table;
}

// Interior points become (1 + 2α)·w[i] − α·(w[i−1] + w[i+1]); the two ends use their one
// neighbour. Each input weight contributes 1 in total, so every column sum, and with it the white,
// stays the same apart from float rounding.
std::array<float, weight_points>
fold_bandpass_correction(const std::array<float, weight_points>& w) {
    constexpr double alpha = 0.083;
    std::array<float, weight_points> out{};
    constexpr int n = weight_points;
    out[0] = static_cast<float>((1 + alpha) * w[0] - alpha * w[1]);
    out[n - 1] = static_cast<float>((1 + alpha) * w[n - 1] - alpha * w[n - 2]);
    for (int i = 1; i < n - 1; ++i)
        out[i] = static_cast<float>((1 + 2 * alpha) * w[i] - alpha * (w[i - 1] + w[i + 1]));
    return out;
}

namespace {

// The 10 nm weights of one pair. The products S x, S y, S z are formed at 5 nm; a 10 nm curve
// interpolated linearly to 5 nm takes at each 5 nm point between two 10 nm points the mean of
// its two neighbours, so that product is split evenly between them. The weight sums then equal
// the 5 nm sums, and lamp lines at odd multiples of 5 nm count in full. k = 100 / sum(S y)
// scales the Y weights to sum to 100 (ASTM E308 eq. 6).
weight_set form_weights(const spectral_table& power, const spectral_table& cmf,
                        const std::filesystem::path& folder) {
    // There are 81 products, from 380 to 780. 380 has offset 20 and lies on the grid at index 2.
    // 385 splits its product between indexes 2 and 3. 780 lands on index 42, so `below + 1` never
    // passes the end. Indexes 0 and 1 (360, 370 nm) stay zero.
    std::array<std::array<double, weight_points>, 3> sums{};
    for (int wavelength = product_first; wavelength <= product_last; wavelength += product_step) {
        const double S = power.at(0, wavelength);
        const int offset = wavelength - weight_first;
        const auto below = static_cast<std::size_t>(offset / weight_step);
        const bool on_grid = offset % weight_step == 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double product = S * cmf.at(c, wavelength);
            if (on_grid) {
                sums[c][below] += product;
            } else {
                sums[c][below] += product / 2;
                sums[c][below + 1] += product / 2;
            }
        }
    }
    double luminance = 0;
    for (double w : sums[1])
        luminance += w;
    // Zero luminance would divide by zero below. The negated test also catches NaN.
    if (!(luminance > 0))
        throw service_error(folder.string() + ": an illuminant has no luminance");
    weight_set set;
    for (std::size_t c = 0; c < 3; ++c) {
        double white = 0;
        for (std::size_t i = 0; i < weight_points; ++i) {
            // Dividing by the Y sum makes the Y white exactly 100. X and Z whites are whatever
            // their sums come to.
            const double w = 100 * sums[c][i] / luminance;
            set.w[c][i] = static_cast<float>(w);
            white += w;
        }
        set.white[c] = white;
    }
    return set;
}

} // namespace

// Observer tables are read first. The first bad file throws out of the constructor, and nothing is
// kept.
spectral_data::spectral_data(const std::filesystem::path& folder) {
    std::vector<spectral_table> observer_tables;
    for (const observer_entry& observer : observer_list)
        observer_tables.push_back(
            read_spectral_table(folder / (std::string(observer.table) + ".txt"), 3));
    for (const illuminant_entry& illuminant : illuminant_list)
        illuminant_tables_.push_back(
            read_spectral_table(folder / (std::string(illuminant.table) + ".txt"), 1));

    // The loop nesting, with illuminants outer and observers inner, produces the layout that
    // `weights` indexes into.
    for (const spectral_table& power : illuminant_tables_)
        for (const spectral_table& cmf : observer_tables)
            weights_.push_back(form_weights(power, cmf, folder));
}

const spectral_table& spectral_data::illuminant_curve(ULONG code) const {
    return illuminant_tables_[illuminant_index(code)];
}

const weight_set& spectral_data::weights(ULONG illuminant, ULONG observer) const {
    // Both codes are checked; either one being unknown throws service_error.
    return weights_[illuminant_index(illuminant) * std::size(observer_list) +
                    observer_index(observer)];
}

// Only a service_error is reported. It leaves `data` null and is rethrown, so the next call tries
// to read again. The lock also blocks concurrent callers while the first build runs.
const spectral_data& spectral_data::get() {
    static std::mutex guard;
    static std::unique_ptr<const spectral_data> data;
    std::lock_guard lock(guard);
    if (!data) {
        try {
            data = std::make_unique<const spectral_data>(data_folder());
        } catch (const service_error& error) {
            report(error.what());
            throw;
        }
    }
    return *data;
}

std::filesystem::path data_folder() {
    // The registry folder is used only if it holds observer_2.txt. The other tables there are not
    // checked until they are read.
    if (auto common = registry::get_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir")) {
        std::filesystem::path folder = std::filesystem::path(*common) / "framework";
        std::error_code ec;
        if (std::filesystem::exists(folder / "observer_2.txt", ec))
            return folder;
    }
    // Falls back to the data folder compiled into this build.
    return QUASPECT_FRAMEWORK_DATA_DIR;
}

} // namespace framework
