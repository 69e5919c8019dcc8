#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a reflectance curve came from.
enum curve_source : std::int32_t {
    curve_source_undefined = 0,
    curve_source_measured = 1,
    curve_source_synthetic = 2,
    curve_source_designed = 3,
};

// Reflectance factors in percent on a regular wavelength grid: value i lies at
// first_wavelength + i * wavelength_step_size nm. A value type: copies are deep.
struct spectral_curve {
    std::vector<float> data;
    std::int32_t first_wavelength = 0;
    std::int32_t wavelength_step_size = 0;
    // curve_source; kept as a plain number because stored curves may carry any value.
    std::int32_t source_kind = curve_source_undefined;
    // Measured: the instrument number; synthetic: the generator number; otherwise 0.
    std::uint32_t source_number = 0;
    // The owned detail text: measured: the measurement details; designed: the designer. Empty
    // stands for none.
    std::string source_text;
    bool bandpass_corrected = false;

    std::int32_t points() const { return static_cast<std::int32_t>(data.size()); }
    // Wavelength of the last value (first_wavelength for a curve without values).
    std::int64_t last_wavelength() const;
    bool operator==(const spectral_curve&) const = default;
};

// The default of bandpass_corrected for new curves; true from the colour-module start.
void curve__set_bandpass_default(bool corrected);
bool curve__bandpass_default();

// Makes `curve` a curve of `points` zero values on the given grid with the given source kind,
// detail number 0, no detail text and the library's bandpass default. Kinds other than measured,
// synthetic and designed raise "value out of range" under "init_spectral_data_source"; so does a
// negative number of points.
void init_spectral_data_source(spectral_curve& curve, std::int32_t source_kind, std::int32_t points,
                               std::int32_t first, std::int32_t step);

// Frees the source details (the detail number becomes 0, the text goes). Kinds outside 0..3 raise
// "kind out of range" under "dispose_curve_source_data".
void dispose_curve_source_data(spectral_curve& curve);

// Frees the values and the source details: grid and points zero, not bandpass corrected. Never
// raises, also for a source kind out of range (disposal runs in destructors).
void curve__dispose(spectral_curve& curve);

// The same grid and every value within the library's tolerance. The source takes no part: one
// reflectance measured twice is still one colour.
bool curve__equal(const spectral_curve& a, const spectral_curve& b);

// Display names of a curve source: "Undefined", "measured", "synthetic", "designed", "Unknown";
// and the upper-case form of reports: "REAL", "measured", "SYNTHETIC", "DESIGNED", "Unknown".
const char* curve__source_name(std::int32_t source_kind);
const char* curve__source_report_name(std::int32_t source_kind);

// ---- Curve specifications ---------------------------------------------------------------------
// The library-wide list that ties a number of points to a wavelength grid, largest first. It is
// read from "specify.crv" at the colour-module start and grows when other point counts are asked
// for.

struct curve_specification {
    std::int32_t points = 0;
    std::int32_t first_wavelength = 0;
    std::int32_t wavelength_step_size = 0;
    bool operator==(const curve_specification&) const = default;
};

// Reads "specify.crv" from the curve resource location into the list (replacing it).
void curve__start();
// Empties the list.
void curve__stop();
// Replaces the list by the entries of a file of whitespace-separated integers, three per entry
// (points, first wavelength, step), up to an entry of 0 points; each entry goes to the head. A
// missing file leaves the list empty.
void curve__read_specifications(std::string_view path);
// The list from its head.
const std::vector<curve_specification>& curve__specifications();

// The grid of a number of points. An unknown count inserts a new specification derived from its
// neighbour (insert_new_curve_specification); an empty list, or a count below 1, raises "Unknown
// Curve Specification" under the function's name with "<n> points".
std::int32_t colour__first_wavelength(std::int32_t points);
std::int32_t colour__wavelength_step_size(std::int32_t points);
curve_specification colour__curve_specification(std::int32_t points);

// Inserts a specification of `points` derived from the node at `reference` of the list: the grid
// is extended one step at a time at the end with less room beyond 400 .. 700 nm. The new node goes
// before the reference when it has more points, else at the end of the list. Reports the notice
// "Interpolated New Curve Specification". Answers the new node.
curve_specification insert_new_curve_specification(std::int32_t points, std::size_t reference);

// ---- Changing the grid ------------------------------------------------------------------------

// The curve on a grid of step `step` nm: 1 and 2 nm data are thinned (2 nm halved first), 5, 10
// and 20 nm data halved, doubled with a triangular filter or spline-interpolated to 1 or 2 nm;
// every other pair gives a copy. A curve without values gives an empty curve. A step below 1
// raises "value out of range" under "colour__change_wavelength_step".
spectral_curve colour__change_wavelength_step(const spectral_curve& curve, std::int32_t step);

// The curve as a synthetic curve (generator number `generator`) of exactly `points` values on the
// specification grid of that count; wavelengths beyond the curve take its end values. A curve
// that already has `points` values is copied.
spectral_curve colour__fit_curve_to_specification(const spectral_curve& curve, std::int32_t points,
                                                  std::uint32_t generator);
