#pragma once

// Small dense matrices in single precision, enough to invert the 3x3 matrices of the synthetic
// curve primaries. Inversion goes through the adjugate (transposed cofactors) divided by the
// determinant, so a matrix is either inverted exactly as written or reported singular.

#include <array>
#include <cstdint>
#include <vector>

// rows x cols values, row-major. A value type: copies are deep.
struct matrix {
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    std::vector<float> values;

    float at(std::uint32_t row, std::uint32_t col) const { return values[row * cols + col]; }
    bool operator==(const matrix&) const = default;
};

// A rows x cols matrix whose first nine values are the arguments in order (the rest zero).
// Fewer than nine values raise "incompatible matrix dimensions" under "matrix__allocate_9".
matrix matrix__allocate_9(std::uint32_t rows, std::uint32_t cols, float v0, float v1, float v2,
                          float v3, float v4, float v5, float v6, float v7, float v8);

// Frees the values; rows and cols become 0.
void matrix__free(matrix& m);

// Expansion along the first row; a 1x1 matrix gives its value. A matrix that is not square
// raises "incompatible matrix dimensions" under "matrix__determinant".
float matrix__determinant(const matrix& m);

// Element (i, j) is (-1)^(i+j) times the determinant of the minor without row i and column j.
// Square matrices only (else the same error under "matrix__get_co_factors").
matrix matrix__get_co_factors(const matrix& m);

matrix matrix__transpose(const matrix& m);
// Every element divided by the scalar.
matrix matrix__divide(const matrix& m, float scalar);

// The inverse, transpose(cofactors) / determinant, and true; a matrix that is not square or whose
// determinant is exactly 0 gives a 0x0 matrix and false.
bool matrix__invert(const matrix& m, matrix& inverse);
// Replaces the matrix by its inverse (0x0 when singular); answers as matrix__invert.
bool matrix__invert_in_place(matrix& m);

// matrix__invert of a 3x3 matrix (nine values, row-major) with the same arithmetic in the same
// order, so the same bits, but without allocating: true and the inverse, or false and the inverse
// left untouched when the determinant is exactly 0.
bool matrix__invert_3x3(const std::array<float, 9>& m, std::array<float, 9>& inverse);
