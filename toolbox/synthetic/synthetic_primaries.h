#pragma once

// The generic primaries of synthetic reflectance: 81 basis curves per point count (a box and 80
// Gaussians), the triples of basis curves the correction is drawn from, their compiled inverse
// matrices per (illuminant, observer) pair, the correction solver and the curve adjustment that
// all synthetic-curve methods share.

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/colour/curve.h"

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t synthetic_basis_count = 81;

// One triple (a, b, c) of basis-curve numbers.
struct synthetic_triple {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    bool operator==(const synthetic_triple&) const = default;
};

// The three lists of basis-curve numbers the triples are drawn from.
std::span<const std::uint8_t> synthetic__primaries_table_A();
std::span<const std::uint8_t> synthetic__primaries_table_B();
std::span<const std::uint8_t> synthetic__primaries_table_C();

// Every triple: for each a of table A, each b of table B other than a, each c of table C other
// than a and b, in table order (21,113 triples).
const std::vector<synthetic_triple>& synthetic__triples();

// The residual directions, spread evenly over half a turn of the X-Z plane, for which the search
// keeps tables of lower bounds of each triple's spread.
inline constexpr std::size_t synthetic_bound_directions = 32;
// The finer sectors, eight within each pair of neighbouring tabled directions, for which the
// search keeps lower bounds of whole blocks of triples, valid while the residual's Y is small.
inline constexpr std::size_t synthetic_block_sectors = 8 * synthetic_bound_directions;
inline constexpr float synthetic_block_allowance = 0x1p-14f;

// The inverse colour matrix of every triple under one pair. A triple whose matrix is singular has
// no inverse and takes no part in the correction.
struct synthetic_compiled_primaries {
    std::uint32_t illuminant = 0;
    std::uint32_t observer = 0;
    std::array<colour_coordinates, synthetic_basis_count> XYZ{}; // of each basis curve
    std::vector<std::array<float, 9>> inverses;                  // per triple, row-major
    std::vector<std::uint8_t> invertible;                        // per triple

    // What lets the search reject most triples without evaluating them, derived from the
    // inverses and the basis curves (whoever changes an inverse must rebuild these, or empty
    // `magnitudes` to search without them). Per triple: the sum over its three curves of the
    // curve's peak times the sum of |m| over the curve's row of the inverse, which bounds every
    // value of the combination, and every term of one, per unit of the largest residual
    // component; infinite without an inverse.
    std::vector<float> magnitudes;
    // Per direction d (the angle pi d / synthetic_bound_directions from X towards Z), built when
    // the search first needs it: the difference between the triple's largest and smallest value
    // for a residual in that direction, as coefficients of rX and rZ (two rows of one value per
    // triple). For any residual, |Dx rX + Dz rZ| - magnitude |rY| is at most the triple's spread.
    mutable std::array<std::vector<float>, synthetic_bound_directions> extremes;
    // Per sector s of synthetic_block_sectors (directions between the angles pi s / n and
    // pi (s + 1) / n, n the sector count, within those of two tables), built when the search first
    // needs it: for each block of triples the search visits at once, the least over its triples
    // with an inverse of the larger of |Dx ux + Dz uz| for the two tables, u any unit direction of
    // the sector, less the triple's magnitude times synthetic_block_allowance; then (a second row)
    // the largest magnitude among them. For a residual of the sector whose |rY| and rounding
    // allowance are at most synthetic_block_allowance |(rX, rZ)|, the first times |(rX, rZ)| is at
    // most every spread of the block.
    mutable std::array<std::vector<float>, synthetic_block_sectors> block_floors;

    // Built when a correction within the reflectance limits is first needed (the integration is
    // linear in the values): per grid point, the tristimulus values of a unit value there alone,
    // and the same blurred along the grid, the directions of a smooth correction.
    mutable std::vector<colour_coordinates> point_XYZ;
    mutable std::vector<colour_coordinates> smooth_XYZ;
};

// The basis curves on the grid of one point count, with the work buffers of the correction and
// the compiled primaries of the pairs asked for so far (newest first).
struct synthetic_basis_set {
    std::int32_t points = 0;
    std::vector<spectral_curve> curves; // synthetic_basis_count curves
    spectral_curve flat;                // the flat work curve
    std::vector<float> scratch;         // the solver's candidate buffer
    std::list<synthetic_compiled_primaries> pairs;
};

// The basis set of a point count, built on first use and kept until synthetic__primaries_stop.
// A count below 1 or above synthetic_max_points raises "value out of range" under
// "synthetic__basis_set".
synthetic_basis_set& synthetic__basis_set(std::int32_t points);
// The compiled primaries of a pair on the basis set of a point count, compiled on first use (a
// progress titled "Compiling Primaries" of 29 steps) and kept.
const synthetic_compiled_primaries& synthetic__compiled_primaries(std::int32_t points,
                                                                  std::uint32_t illuminant,
                                                                  std::uint32_t observer);

// The combination of three basis curves of the compiled triples that has exactly the
// tristimulus values `residual` and the smallest spread of values. A later triple wins only when
// its spread is smaller by more than the tolerance, so among equal spreads the earliest triple
// is kept. Its values on the grid of the basis set. The choice is that of evaluating every
// triple in order; triples whose lower bound of the spread shows that they cannot win are
// skipped unevaluated.
std::vector<float> synthetic__correct(const colour_coordinates& residual, synthetic_basis_set& set,
                                      const synthetic_compiled_primaries& primaries);

// The basis curves (c, b, a) of the triple the solver last chose, none before the first choice
// or after synthetic__primaries_stop.
std::optional<std::array<std::uint8_t, 3>> synthetic__last_primaries();

// A curve of `points` values on the standard grid for that point count, with the tristimulus values
// `target` under the pair: the standard curve (fitted to the grid) when one is given, else nothing,
// plus a neutral offset for the lightness difference, plus the solver's correction of the rest.
// Synthetic source, generator 15, bandpass corrected.
spectral_curve synthetic__adjust_curve(const colour_coordinates& target, std::uint32_t illuminant,
                                       std::uint32_t observer, std::int32_t points,
                                       const spectral_curve* standard);

// The curve of synthetic__adjust_curve corrected with the reflectance limits `lower` .. `upper`
// as bounds: the standard (fitted to the grid), or a neutral grey of the target's Y without
// one, plus a correction that reproduces `target` under the pair, with every value that would
// leave the limits held at the limit and the correction solved again on the other values until
// none leaves them. The correction is first sought smooth along the grid, then as the least
// change of the values. None when no curve within the limits has those tristimulus values (the
// target lies outside the object-colour solid of the limits) or the solution is not found.
std::optional<spectral_curve>
synthetic__adjust_within_limits(const colour_coordinates& target, std::uint32_t illuminant,
                                std::uint32_t observer, std::int32_t points,
                                const spectral_curve* standard, float lower, float upper);

// Frees every basis set with its compiled primaries and forgets the last chosen primaries.
void synthetic__primaries_stop();
