/*
 * Tests the matrix routines against independent checks. The determinant is compared with the rule
 * of Sarrus in double precision, and inverses are multiplied back to the identity.
 * matrix__invert_3x3 is compared bit for bit with the general matrix__invert on over twenty
 * thousand matrices. A failed general or in-place inversion leaves an empty matrix, while a failed
 * 3x3 inversion leaves its output untouched. Wrong dimensions raise errors through expect_error.
 */
#include "toolbox/synthetic/matrix.h"

#include "synthetic_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

using nine = std::array<float, 9>;

// Builds a 3x3 matrix from nine values in row order.
matrix square_3(const nine& v) {
    return matrix__allocate_9(3, 3, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Rule of Sarrus in double: an independent check of the cofactor expansion.
double sarrus(const nine& m) {
    // Each product starts from a double, so the six terms are formed and summed without float
    // rounding.
    return double(m[0]) * m[4] * m[8] + double(m[1]) * m[5] * m[6] + double(m[2]) * m[3] * m[7] -
           double(m[2]) * m[4] * m[6] - double(m[0]) * m[5] * m[7] - double(m[1]) * m[3] * m[8];
}

TEST(Matrix, InverseTimesMatrixIsTheIdentity) {
    const nine cases[] = {
        {2, 0, 0, 0, 4, 0, 0, 0, 0.5f},
        {1, 2, 3, 0, 1, 4, 5, 6, 0},
        // A zero in the first row exercises every sign of the expansion.
        {0, -3, 2, 7, 1, -1, 4, 5, 9},
        // Columns like the tristimulus values of three basis curves.
        {41.2f, 35.8f, 18.0f, 21.3f, 71.5f, 7.2f, 1.9f, 11.9f, 95.0f},
    };
    for (const nine& values : cases) {
        SCOPED_TRACE(testing::Message() << "matrix starting " << values[0] << ", " << values[1]);
        const matrix m = square_3(values);
        // The tolerance scales with the determinant. The diagonal case has determinant 2 x 4 x 0.5
        // = 4, so it may be off by 4e-4.
        EXPECT_NEAR(matrix__determinant(m), sarrus(values), 1e-4 * std::fabs(sarrus(values)));

        matrix inverse;
        ASSERT_TRUE(matrix__invert(m, inverse));
        ASSERT_EQ(inverse.rows, 3u);
        ASSERT_EQ(inverse.cols, 3u);
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t j = 0; j < 3; ++j) {
                float sum = 0;
                for (std::uint32_t k = 0; k < 3; ++k)
                    sum += m.at(i, k) * inverse.at(k, j);
                // Each entry of m times inverse must be within 1e-5 of the identity.
                EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5) << "element " << i << ", " << j;
            }

        // The in-place inversion must give exactly the values of matrix__invert, compared with
        // operator==.
        matrix in_place = m;
        EXPECT_TRUE(matrix__invert_in_place(in_place));
        EXPECT_EQ(in_place, inverse);
    }
}

TEST(Matrix, ExpansionWorksBeyondThreeRows) {
    // Upper triangular 4x4: the determinant is the product of the diagonal.
    matrix m = matrix__allocate_9(4, 4, 2, 1, 7, 3, 0, -3, 5, 1, 0);
    m.values[10] = 4;
    m.values[11] = 6;
    m.values[15] = 0.5f;
    EXPECT_FLOAT_EQ(matrix__determinant(m), 2 * -3 * 4 * 0.5f);
    matrix inverse;
    ASSERT_TRUE(matrix__invert(m, inverse));
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) {
            float sum = 0;
            for (std::uint32_t k = 0; k < 4; ++k)
                sum += m.at(i, k) * inverse.at(k, j);
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5) << "element " << i << ", " << j;
        }

    // wide gets nine values for twelve cells, so its rows are (1, 2, 3, 4), (5, 6, 7, 8) and (9,
    // 0, 0, 0). Row 3 of the transpose is column 3 of wide: 4, 8, 0. Halving wide turns the 8 at
    // (1, 3) into 4.
    const matrix wide = matrix__allocate_9(3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    const matrix tall = matrix__transpose(wide);
    EXPECT_EQ(tall.rows, 4u);
    EXPECT_EQ(tall.cols, 3u);
    EXPECT_EQ(tall.at(3, 0), 4.0f);
    EXPECT_EQ(tall.at(0, 2), 9.0f);
    EXPECT_EQ(tall.at(3, 2), 0.0f); // beyond the nine given values
    EXPECT_EQ(matrix__divide(wide, 2).at(1, 3), 4.0f);
}

TEST(Matrix, SingularAndNonSquareMatricesHaveNoInverse) {
    // One matrix has a zero determinant and the other is not square; both must fail.
    const matrix dependent = square_3({1, 2, 3, 2, 4, 6, 0, 1, 1}); // row 1 = 2 * row 0
    const matrix wide = matrix__allocate_9(3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    for (const matrix* m : {&dependent, &wide}) {
        // The output starts as an identity, so the checks prove that a failure clears it rather
        // than leaving it as it was.
        matrix inverse = square_3({1, 0, 0, 0, 1, 0, 0, 0, 1});
        EXPECT_FALSE(matrix__invert(*m, inverse));
        EXPECT_EQ(inverse.rows, 0u);
        EXPECT_EQ(inverse.cols, 0u);
        EXPECT_TRUE(inverse.values.empty());
        matrix in_place = *m;
        EXPECT_FALSE(matrix__invert_in_place(in_place));
        EXPECT_EQ(in_place, matrix{});
    }

    matrix freed = dependent;
    // free also leaves the matrix equal to a default one.
    matrix__free(freed);
    EXPECT_EQ(freed, matrix{});
}

TEST(Matrix, ThreeByThreeInversionGivesTheSameBitsAsTheGeneralOne) {
    // Random magnitudes and signs (cancellation in the determinant, negative zeros, tiny and
    // huge values), plus matrices singular in different ways.
    std::mt19937 random(913);
    // A fixed seed keeps the random cases the same on every run.
    std::uniform_real_distribution<float> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 30), zero(0, 5);
    std::vector<nine> cases = {{1, 2, 3, 2, 4, 6, 0, 1, 1},
                               {0, 0, 0, 0, 0, 0, 0, 0, 0},
                               {-0.0f, 1, 0, 1, -0.0f, 0, 0, 0, 1},
                               {1, 1, 1, 1, 1, 1, 1, 1, 1.0000001f}};
    for (int n = 0; n < 20000; ++n) {
        nine values;
        // One value in six is exactly 0. The rest are in (-1, 1) scaled by 2 to a power from -30
        // to 30, so determinants can cancel, underflow or overflow.
        for (float& v : values)
            v = zero(random) == 0 ? 0.0f : std::ldexp(mantissa(random), exponent(random));
        cases.push_back(values);
    }
    int invertible = 0;
    for (const nine& values : cases) {
        SCOPED_TRACE(testing::Message() << "matrix starting " << values[0] << ", " << values[1]);
        matrix general;
        const bool expected = matrix__invert(square_3(values), general);
        // The 3x3 output starts as known values, so a failure can be checked to leave it
        // untouched.
        const nine untouched = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        nine inverse = untouched;
        ASSERT_EQ(matrix__invert_3x3(values, inverse), expected);
        if (!expected) {
            ASSERT_EQ(inverse, untouched);
            continue;
        }
        ++invertible;
        // Comparing bit patterns tells +0 from -0 and matches NaNs, which float == would not.
        for (std::size_t k = 0; k < 9; ++k) // the bits, also of zeros, infinities and NaNs
            ASSERT_EQ(std::bit_cast<std::uint32_t>(inverse[k]),
                      std::bit_cast<std::uint32_t>(general.values[k]))
                << "element " << k;
    }
    // The random cases must be mostly invertible, so that the bit comparison covers many matrices.
    EXPECT_GT(invertible, 10000);
}

TEST(Matrix, DimensionErrors) {
    // A 2x4 matrix has eight cells, fewer than the nine values given, and is rejected. A 3x4
    // matrix has twelve and is accepted.
    expect_error([] { matrix__allocate_9(2, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9); }, "matrix__allocate_9",
                 "incompatible matrix dimensions");
    const matrix wide = matrix__allocate_9(3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    const std::string output =
        expect_error([&] { matrix__determinant(wide); }, "matrix__determinant",
                     "incompatible matrix dimensions");
    // expect_error returns the captured output, which is exactly this one error line framed by
    // newlines.
    EXPECT_EQ(output, "\n***** ERROR: [matrix__determinant]: 'incompatible matrix dimensions'.\n");
    expect_error([&] { matrix__get_co_factors(wide); }, "matrix__get_co_factors",
                 "incompatible matrix dimensions");
}

} // namespace
