/*
 * Checks that the weights__ lookups for an (illuminant, observer) pair answer exactly the
 * Framework's values, and that repeated lookups give the same result. Failed lookups must raise
 * every time rather than be remembered. Once the Framework's services stop, every lookup raises,
 * even one answered before; after a restart the same white returns.
 */
#include "toolbox/colour/weights.h"

#include "colour_services_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

class weights : public colour_services {};

TEST_F(weights, WhitesAreTheFrameworksAndStayIdenticalWhenKept) {
    for (const auto& [illuminant, observer] : {std::pair{1u, 1u}, {3u, 2u}, {2u, 1u}}) {
        SCOPED_TRACE(testing::Message() << "pair " << illuminant << "/" << observer);
        const colour_coordinates white = weights__get_reference_white(illuminant, observer);
        // EXPECT_EQ requires the kept white to match the Framework's value bit for bit.
        EXPECT_EQ(white, framework__reference_white(illuminant, observer));
        EXPECT_EQ(weights__get_reference_white(illuminant, observer), white);
        EXPECT_FLOAT_EQ(white[1], 100.0f);

        const colour_coordinates xy = weights__get_white_chromaticity(illuminant, observer);
        EXPECT_EQ(xy, framework__white_chromaticity(illuminant, observer));
        const float sum = white[0] + white[1] + white[2];
        EXPECT_NEAR(xy[0], white[0] / sum, 1e-5);
        EXPECT_NEAR(xy[1], white[1] / sum, 1e-5);

        EXPECT_EQ(weights__get_XYZ(illuminant, observer, 10),
                  framework__reference_white_for_step(illuminant, observer, 10));
    }
    // Keys are told apart: the first pair's white again after the others.
    EXPECT_NEAR(weights__get_reference_white(1, 1)[0], 95.047, 0.15);
    EXPECT_NEAR(weights__get_reference_white(3, 2)[0], 111.144, 0.15);
}

TEST_F(weights, WeightSetHasTheFrameworksCurves) {
    const weight_set& set = weights__get_weight_set(1, 2, true, 10);
    const framework_weight_set direct = framework__weight_set(1, 2, true, 10);
    for (const auto& [kept, fresh] :
         {std::pair{&set.X, &direct.X}, {&set.Y, &direct.Y}, {&set.Z, &direct.Z}}) {
        // 43 values from 360 nm in 10 nm steps cover 360 to 780 nm.
        EXPECT_EQ(kept->first, 360);
        EXPECT_EQ(kept->step, 10);
        EXPECT_EQ(kept->values.size(), 43u);
        EXPECT_EQ(kept->values, fresh->values);
    }
    // The Y weights sum to 100, so a perfect white integrates to Y = 100.
    EXPECT_NEAR(std::accumulate(set.Y.values.begin(), set.Y.values.end(), 0.0f), 100.0f, 1e-3);
    // Another observer is another key.
    EXPECT_NE(weights__get_weight_set(1, 1, true, 10).X.values, direct.X.values);
    EXPECT_EQ(weights__get_weight_set(1, 2, true, 10).X.values, direct.X.values);
}

TEST_F(weights, FailedRequestsAreErrorsAndNothingIsAnsweredWithoutTheFramework) {
    testing::internal::CaptureStdout();
    // A code the Framework rejects raises, every time: a failure is never kept.
    EXPECT_THROW(weights__get_reference_white(99, 1), E_tanagrin_error);
    // Repeated to show the failure was not stored as an answer.
    EXPECT_THROW(weights__get_reference_white(99, 1), E_tanagrin_error);
    EXPECT_THROW(weights__get_weight_set(99, 1, true, 10), E_tanagrin_error);

    const colour_coordinates white = weights__get_reference_white(1, 1);
    // Both lookups are made first, so the checks below show that stored values are not returned
    // once the services stop.
    weights__get_weight_set(1, 1, true, 10);
    framework__stop_services();
    EXPECT_THROW(weights__get_reference_white(1, 1), E_tanagrin_error);
    EXPECT_THROW(weights__get_white_chromaticity(1, 1), E_tanagrin_error);
    EXPECT_THROW(weights__get_XYZ(1, 1, 10), E_tanagrin_error);
    EXPECT_THROW(weights__get_weight_set(1, 1, true, 10), E_tanagrin_error);
    const std::string output = testing::internal::GetCapturedStdout();
    // The report names the Framework call that failed, not the weights lookup.
    EXPECT_NE(output.find("[framework__reference_white]"), std::string::npos) << output;

    framework__start_services();
    EXPECT_EQ(weights__get_reference_white(1, 1), white);
}

} // namespace
