#pragma once

// The service's spectral tables (illuminant power distributions and colour-matching functions,
// read from the data folder) and what is formed from them: the 10 nm tristimulus weights from
// 360 to 780 nm and the reference whites. The CIE tables are at 5 nm; the weights are formed
// from the 5 nm products so that a curve sampled at 10 nm is weighted as if it were linearly
// interpolated to 5 nm.

#include "platform/com_types.h"
#include "services/framework/colour_matrix.h"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace framework {

struct illuminant_entry {
    ULONG code;
    const char* name;
    const char* table; // file stem under the data folder
    bool daylight;
    bool MandS; // one of the three M&S 89 illuminants
};

struct observer_entry {
    ULONG code;
    const char* name; // field size in degrees
    const char* table;
};

// The known codes: 1 D65, 2 D50, 3 A, 4 F2, 5 F7, 6 F11, 7 E, 8 B, 9 C, 20 TL84 (the F11
// distribution), and the M&S 89 illuminants 41 TL84, 42 D65, 43 A.
std::span<const illuminant_entry> illuminants();
std::span<const observer_entry> observers();
const illuminant_entry* find_illuminant(ULONG code);
const observer_entry* find_observer(ULONG code);

inline constexpr int weight_first = 360;
inline constexpr int weight_step = 10;
inline constexpr int weight_points = 43; // 360 to 780 nm
// The products of illuminant and colour-matching functions are formed on this grid, the range
// of the CIE 5 nm tables.
inline constexpr int product_first = 380;
inline constexpr int product_step = 5;
inline constexpr int product_last = 780;

// A table read from a data file: rows on a regular wavelength grid, `columns` values each.
struct spectral_table {
    int first = 0;
    int step = 0;
    std::vector<std::vector<double>> columns;

    std::size_t points() const { return columns.empty() ? 0 : columns[0].size(); }
    // The value at `wavelength`, linearly interpolated between the two nearest rows; the
    // wavelength lies inside the table.
    double at(std::size_t column, int wavelength) const;
};

// Reads "wavelength value..." lines ('#' starts a comment line); throws service_error naming
// the file and the line for anything else, a step outside 1 to 10 nm, an irregular grid, or a
// grid that does not cover 380 to 780 nm.
spectral_table read_spectral_table(const std::filesystem::path& path, std::size_t columns);

// Weights for one (illuminant, observer) pair, scaled so that the Y weights sum to 100.
struct weight_set {
    std::array<std::array<float, weight_points>, 3> w{};
    vector3 white{}; // the sums of the weights: the reference white, Y = 100
};

// Folds the ASTM E308 bandpass correction (Stearns and Stearns, alpha = 0.083) into weights
// meant for data measured with a triangular bandpass equal to the step.
std::array<float, weight_points>
fold_bandpass_correction(const std::array<float, weight_points>& weights);

class spectral_data {
public:
    // The tables of the data folder, read on first use; a failed read is reported and tried
    // again on the next call.
    static const spectral_data& get();

    explicit spectral_data(const std::filesystem::path& folder);

    const spectral_table& illuminant_curve(ULONG code) const;
    const weight_set& weights(ULONG illuminant, ULONG observer) const;

private:
    std::vector<spectral_table> illuminant_tables_; // by index in illuminants()
    std::vector<weight_set> weights_;               // [illuminant index][observer index]
};

// The folder of the tables: CommonDir (HKLM\SOFTWARE\Corvantix) + "/framework" when it holds
// them, else the resources folder of this build.
std::filesystem::path data_folder();

} // namespace framework
