/*
 * Small dense single-precision matrices with allocation from nine values, determinant by recursive
 * cofactor expansion, cofactors, transpose, scalar division and inversion. matrix__invert chains
 * cofactors, transpose and divide by the determinant. matrix__invert_3x3 repeats that arithmetic
 * in the same order on fixed arrays. Non-square or empty input to the determinant and cofactor
 * functions is reported through error__report.
 */
#include "toolbox/synthetic/matrix.h"

#include "toolbox/foundation/error.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace {

constexpr const char* incompatible = "incompatible matrix dimensions";

// The matrix without one row and one column.
matrix minor_of(const matrix& m, std::uint32_t skip_row, std::uint32_t skip_col) {
    matrix result;
    result.rows = m.rows - 1;
    result.cols = m.cols - 1;
    result.values.reserve(static_cast<std::size_t>(result.rows) * result.cols);
    // Copies in row-major order, skipping one row and one column; for a 3x3 skipping (0, 1), the
    // kept values are (1,0), (1,2), (2,0), (2,2). Callers pass at least one row, so rows - 1
    // cannot wrap.
    for (std::uint32_t i = 0; i < m.rows; ++i) {
        if (i == skip_row)
            continue;
        for (std::uint32_t j = 0; j < m.cols; ++j)
            if (j != skip_col)
                result.values.push_back(m.at(i, j));
    }
    return result;
}

// Determinant of a square matrix of at least one row, by cofactor expansion along row 0.
float determinant_of_square(const matrix& m) {
    // The 1x1 and 2x2 base cases end the recursion; for row-major [a b; c d] the 2x2 case gives
    // a*d - b*c.
    if (m.rows == 1)
        return m.values[0];
    if (m.rows == 2)
        return m.values[0] * m.values[3] - m.values[1] * m.values[2];
    float sum = 0.0f;
    for (std::uint32_t j = 0; j < m.cols; ++j) {
        const float term = m.at(0, j) * determinant_of_square(minor_of(m, 0, j));
        // The sign alternates along row 0, so a 3x3 matrix gives +, -, + for j = 0, 1, 2. Each
        // level recurses once per column, so the cost grows factorially with the size.
        sum += (j % 2 == 0) ? term : -term;
    }
    return sum;
}

} // namespace

matrix matrix__allocate_9(std::uint32_t rows, std::uint32_t cols, float v0, float v1, float v2,
                          float v3, float v4, float v5, float v6, float v7, float v8) {
    // The product is taken in 64 bits so that something like 70000 x 70000 is not wrapped by
    // 32-bit multiplication and slipped past the bound.
    const std::uint64_t count = static_cast<std::uint64_t>(rows) * cols;
    // Nine values must fit; the upper bound keeps a caller's mistake from asking for gigabytes
    // when only nine values are given.
    if (count < 9 || count > 1024 * 1024)
        error__report("matrix__allocate_9", incompatible);
    matrix m;
    m.rows = rows;
    m.cols = cols;
    // Everything is zeroed first, so a 4x4 matrix holds the nine arguments followed by seven
    // zeros.
    m.values.assign(static_cast<std::size_t>(count), 0.0f);
    const float nine[9] = {v0, v1, v2, v3, v4, v5, v6, v7, v8};
    std::copy(std::begin(nine), std::end(nine), m.values.begin());
    return m;
}

void matrix__free(matrix& m) {
    m.values.clear();
    m.values.shrink_to_fit();
    m.rows = 0;
    m.cols = 0;
}

float matrix__determinant(const matrix& m) {
    if (m.rows != m.cols || m.rows == 0)
        error__report("matrix__determinant", incompatible);
    return determinant_of_square(m);
}

matrix matrix__get_co_factors(const matrix& m) {
    if (m.rows != m.cols || m.rows == 0)
        error__report("matrix__get_co_factors", incompatible);
    matrix result;
    result.rows = m.rows;
    result.cols = m.cols;
    result.values.resize(m.values.size());
    if (m.rows == 1) {
        // The minor of a 1x1 matrix is empty, whose determinant is 1.
        result.values[0] = 1.0f;
        return result;
    }
    for (std::uint32_t i = 0; i < m.rows; ++i)
        for (std::uint32_t j = 0; j < m.cols; ++j) {
            const float d = determinant_of_square(minor_of(m, i, j));
            // Row-major slot of (i, j), signed by the parity of i + j.
            result.values[i * m.cols + j] = ((i + j) % 2 == 0) ? d : -d;
        }
    return result;
}

matrix matrix__transpose(const matrix& m) {
    matrix result;
    result.rows = m.cols;
    result.cols = m.rows;
    result.values.resize(m.values.size());
    for (std::uint32_t i = 0; i < m.rows; ++i)
        for (std::uint32_t j = 0; j < m.cols; ++j)
            result.values[j * m.rows + i] = m.at(i, j);
    return result;
}

matrix matrix__divide(const matrix& m, float scalar) {
    matrix result = m;
    for (float& v : result.values)
        v /= scalar;
    return result;
}

bool matrix__invert(const matrix& m, matrix& inverse) {
    // The output is cleared first, so that every false return leaves a 0x0 matrix.
    inverse = matrix{};
    if (m.rows != m.cols || m.rows == 0)
        return false;
    const float determinant = matrix__determinant(m);
    // Only an exact zero counts as singular; a nearly singular matrix still inverts, to very large
    // values.
    if (determinant == 0.0f)
        return false;
    inverse = matrix__divide(matrix__transpose(matrix__get_co_factors(m)), determinant);
    return true;
}

bool matrix__invert_in_place(matrix& m) {
    matrix inverse;
    const bool invertible = matrix__invert(m, inverse);
    // The matrix is replaced even when inversion fails, so it becomes 0x0.
    m = std::move(inverse);
    return invertible;
}

bool matrix__invert_3x3(const std::array<float, 9>& m, std::array<float, 9>& inverse) {
    // The determinant of the minor without row i and column j, as determinant_of_square
    // computes a 2x2 one.
    const auto minor = [&m](int i, int j) {
        // Chooses the two rows other than i, in increasing order: i=0 gives 1,2; i=1 gives 0,2;
        // i=2 gives 0,1. Columns are chosen the same way.
        const int r0 = i == 0 ? 1 : 0, r1 = i == 2 ? 1 : 2;
        const int c0 = j == 0 ? 1 : 0, c1 = j == 2 ? 1 : 2;
        return m[std::size_t(3 * r0 + c0)] * m[std::size_t(3 * r1 + c1)] -
               m[std::size_t(3 * r0 + c1)] * m[std::size_t(3 * r1 + c0)];
    };
    // Expansion along row 0, summed from 0 like the general expansion.
    float determinant = 0.0f;
    // Accumulating from 0 with the middle term negated follows determinant_of_square's loop step
    // for step.
    determinant += m[0] * minor(0, 0);
    determinant += -(m[1] * minor(0, 1));
    determinant += m[2] * minor(0, 2);
    if (determinant == 0.0f)
        return false;
    // Transposed cofactors, each divided by the determinant.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float d = minor(i, j);
            // Writing into slot (j, i) performs the transpose; the sign follows the parity of i +
            // j.
            inverse[std::size_t(3 * j + i)] = ((i + j) % 2 == 0 ? d : -d) / determinant;
        }
    return true;
}
