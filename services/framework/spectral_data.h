#pragma once

// The service's spectral tables (illuminant power distributions and colour-matching functions,
// read from the data folder) and what is formed from them: the 10 nm tristimulus weights from
// 360 to 780 nm and the reference whites.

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

// The known codes. Fluorescent lamps (4 F2, 5 F7, 6 F11, 20 and 41 TL84) are absent: their
// line spectra need the CIE's 5 nm tables, which the data folder does not hold.
std::span<const illuminant_entry> illuminants();
std::span<const observer_entry> observers();
const illuminant_entry* find_illuminant(ULONG code);
const observer_entry* find_observer(ULONG code);

inline constexpr int weight_first = 360;
inline constexpr int weight_step = 10;
inline constexpr int weight_points = 43; // 360 to 780 nm

// A table read from a data file: rows on a regular wavelength grid, `columns` values each.
struct spectral_table {
    int first = 0;
    int step = 0;
    std::vector<std::vector<double>> columns;

    std::size_t points() const { return columns.empty() ? 0 : columns[0].size(); }
    double at(std::size_t column, int wavelength) const {
        return columns[column][static_cast<std::size_t>((wavelength - first) / step)];
    }
};

// Reads "wavelength value..." lines ('#' starts a comment line); throws service_error naming
// the file and the line for anything else, an irregular grid, or a grid that does not cover
// 360 to 780 nm.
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
