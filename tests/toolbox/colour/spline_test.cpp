#include "toolbox/colour/spline.h"

#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Expects the spline module's error for a missing spline.
template <class Action> void expect_no_data(Action action) {
    testing::internal::CaptureStdout();
    try {
        action();
        ADD_FAILURE() << "no error raised";
    } catch (const E_tanagrin_error& error) {
        EXPECT_EQ(error.function(), "B_spline__interpolate");
        EXPECT_EQ(error.message(), "Insufficient data to interpolate from");
    }
    testing::internal::GetCapturedStdout();
}

// Points (0, 0), (1, 1), (2, 0): the natural spline has y'' = -3 at x = 1 and 0 at the ends, so
// its value at 0.5 is 0.5 + 3 * 0.375 / 6 = 0.6875 and its end cubic reaches -1 at x = 3. All of
// these are exact in single precision.
TEST(Spline, NaturalSplineThroughThreePointsMatchesTheHandSolution) {
    const std::vector<float> x = {0.0f, 1.0f, 2.0f};
    const std::vector<float> y = {0.0f, 1.0f, 0.0f};
    const B_spline spline = B_spline__create(x, y);
    EXPECT_EQ(spline.second_derivatives, (std::vector<float>{0.0f, -3.0f, 0.0f}));
    const struct {
        float x, expected;
    } cases[] = {{0.0f, 0.0f},    {1.0f, 1.0f},  {2.0f, 0.0f},  {0.5f, 0.6875f},
                 {1.5f, 0.6875f}, {3.0f, -1.0f}, {-1.0f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(B_spline__evaluate(spline, c.x), c.expected);
    }
}

TEST(Spline, RepeatedAbscissaKeepsTheFirstPoint) {
    const std::vector<float> x = {0.0f, 1.0f, 1.0f, 1.0f, 2.0f};
    const std::vector<float> y = {0.0f, 1.0f, 7.0f, 9.0f, 0.0f};
    const B_spline spline = B_spline__create(x, y);
    EXPECT_EQ(spline.x, (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(spline.y, (std::vector<float>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(B_spline__evaluate(spline, 0.5f), 0.6875f);
}

TEST(Spline, LinearDataStayLinearAndTinySplinesDegenerateSafely) {
    // A natural spline through collinear points is that line.
    std::vector<float> x, y;
    for (int i = 0; i < 31; ++i) {
        x.push_back(400.0f + 10.0f * static_cast<float>(i));
        y.push_back(2.0f * static_cast<float>(i) + 5.0f);
    }
    const B_spline line = B_spline__create(x, y);
    EXPECT_NEAR(B_spline__evaluate(line, 405.0f), 6.0f, 1e-4f);
    EXPECT_NEAR(B_spline__evaluate(line, 697.0f), 64.4f, 1e-3f);

    // One point answers its value everywhere; two points give the straight line.
    const std::vector<float> one_x = {3.0f}, one_y = {8.0f};
    EXPECT_EQ(B_spline__evaluate(B_spline__create(one_x, one_y), -50.0f), 8.0f);
    const std::vector<float> two_x = {0.0f, 4.0f}, two_y = {0.0f, 8.0f};
    EXPECT_EQ(B_spline__evaluate(B_spline__create(two_x, two_y), 1.0f), 2.0f);

    expect_no_data([] { B_spline__evaluate(B_spline{}, 1.0f); });
}

TEST(Spline, CurrentSplineExistsBetweenSelectAndRelease) {
    expect_no_data([] { B_spline__interpolate(1.0f); });
    const std::vector<float> x = {0.0f, 1.0f, 2.0f};
    const std::vector<float> y = {0.0f, 1.0f, 0.0f};
    B_spline spline = B_spline__create(x, y);
    B_spline__select(spline);
    // The current spline is the library's own: disposing of the caller's leaves it usable.
    B_spline__dispose(spline);
    EXPECT_TRUE(spline.x.empty());
    EXPECT_EQ(B_spline__interpolate(0.5f), 0.6875f);

    const std::vector<float> x2 = {0.0f, 4.0f}, y2 = {0.0f, 8.0f};
    B_spline__select(B_spline__create(x2, y2));
    EXPECT_EQ(B_spline__interpolate(1.0f), 2.0f);
    B_spline__release();
    expect_no_data([] { B_spline__interpolate(1.0f); });
}

} // namespace
