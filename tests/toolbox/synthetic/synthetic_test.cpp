/*
 * Tests the synthetic-reflectance module: the registry of generation methods and the current
 * method, how a registered method generates, the fallback that looks for a curve within the
 * reflectance limits, and the settings for point count, limits and the standard curve. Every test
 * but the first runs on the fixture through methods. That fixture starts the Framework, weights,
 * curve specifications and the module in that order and stops them in reverse. methods' TearDown
 * first puts back the settings a test changes, so a changed setting does not carry into the next
 * test. The first test runs with nothing started and checks the answers the module gives then.
 */
#include "toolbox/synthetic/synthetic.h"

#include "toolbox/synthetic/synthetic_primaries.h"
#include "toolbox/synthetic/synthetic_settings.h"

#include "synthetic_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Restores fallback off, both reflectance limits and the 35-point precision before the module is
// stopped. gtest runs TearDown even after a failed ASSERT, so the settings come back however a
// test ends.
class methods : public synthetic_started {
protected:
    void TearDown() override {
        synthetic__set_fallback(false);
        colour__reset_reflectance_lower_limit();
        colour__reset_reflectance_upper_limit();
        colour__set_synthetic_curve_precision(35);
        synthetic_started::TearDown();
    }
};

// Runs without the fixture. Before synthetic__start no method is registered, so the current method
// is 0 and named "None". Setting or asking about any code fails and a name lookup gives 0, yet
// synthetic__method_name still names code 16.
TEST(SyntheticUnstarted, NoMethodMeansEmptyCurvesAndFixedNames) {
    EXPECT_EQ(synthetic__current_method(), 0u);
    EXPECT_EQ(synthetic__current_method_name(), "None");
    EXPECT_EQ(synthetic__registry_count(), 0u);
    EXPECT_FALSE(synthetic__set_current_method(16));
    EXPECT_FALSE(synthetic__method_available(15));
    EXPECT_EQ(synthetic__method_of_name("Adjusting Standard"), 0u);
    EXPECT_EQ(synthetic__method_name(16), "Using Database");
    // Nothing is generated and nothing needs the Framework.
    const spectral_curve empty = synthetic__generate({20, 30, 40}, 1, 1, 35);
    // An unstarted module answers a default-constructed curve, with no data and the default grid.
    EXPECT_EQ(empty, spectral_curve{});
}

// After start the registry holds codes 18, 16 and 15, with 16 current although its name tells that
// its database is missing.
TEST_F(methods, StartRegistersTheThreeMethodsWithUsingDatabaseCurrent) {
    ASSERT_EQ(synthetic__registry_count(), 3u);
    std::vector<std::uint32_t> codes;
    for (const synthetic_registry_entry& entry : synthetic__registry())
        codes.push_back(entry.code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{18, 16, 15})); // newest first
    // The oldest entry, last in the list, carries the long description that
    // synthetic__method_of_name also accepts below.
    EXPECT_EQ(synthetic__registry().back().description,
              "Adjusting Standard, the generation speed is fast");
    EXPECT_EQ(synthetic__current_method(), 16u);
    EXPECT_EQ(synthetic__current_method_name(), "Using Database (Database not found)");

    // Each known code with the name synthetic__method_name gives and whether it can be made
    // current. Only 15 and 18 are available; 17, 2, 5 and 12 have names but are not registered,
    // and 1 and 19 are "Unknown".
    const struct {
        std::uint32_t code;
        const char* name;
        bool available;
    } cases[] = {
        {15, "Adjusting Standard", true},
        {16, "Using Database (Database not found)", false},
        {18, "Using Generic Primaries", true},
        {17, "Vessik P", false},
        {2, "Vessik A", false},
        {5, "Vessik D (Simple & Fast)", false},
        {12, "Vessik K (Even More Colour Constant)", false},
        {1, "Unknown", false},
        {19, "Unknown", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(synthetic__method_name(c.code), c.name);
        EXPECT_EQ(synthetic__method_available(c.code), c.available);
        EXPECT_EQ(synthetic__current_method(), 16u); // asking does not change the method
    }

    // Lookup ignores case and matches either a name or a description. An unregistered or unknown
    // name answers the current method's code, so the answer for an unknown name moves from 16 to
    // 18 once 18 is current.
    EXPECT_EQ(synthetic__method_of_name("using generic primaries"), 18u);
    EXPECT_EQ(synthetic__method_of_name("ADJUSTING STANDARD, THE GENERATION SPEED IS FAST"), 15u);
    EXPECT_EQ(synthetic__method_of_name("Vessik P"), 16u); // not registered: the current code
    ASSERT_TRUE(synthetic__set_current_method(18));
    EXPECT_EQ(synthetic__method_of_name("no such method"), 18u);
    // Setting an unavailable code fails and leaves the current method as it was.
    EXPECT_FALSE(synthetic__set_current_method(17));
    EXPECT_EQ(synthetic__current_method(), 18u);

    // Stopping inside the test empties the registry; the fixture's TearDown then calls
    // synthetic__stop again.
    synthetic__stop();
    EXPECT_EQ(synthetic__current_method_name(), "None");
    EXPECT_EQ(synthetic__registry_count(), 0u);
    EXPECT_TRUE(synthetic__registry().empty());
}

// Generator for the test method. It ignores the colour and the pair and fills the requested number
// of points with 42 %, marking the curve synthetic from source 99.
spectral_curve constant_curve(float, float, float, std::uint32_t, std::uint32_t,
                              std::uint32_t points) {
    spectral_curve curve;
    curve.data.assign(points, 42.0f);
    curve.source_kind = curve_source_synthetic;
    curve.source_number = 99;
    return curve;
}

// Install callback handed to synthetic__register_method: code 99, available, named "Constant",
// null for the two other callbacks, and constant_curve as generator.
void install_constant() {
    synthetic__install_method(99, true, "Constant", nullptr, nullptr, constant_curve);
}

// A new registration goes to the front of the registry but leaves the current method as it was.
// Once 99 is made current, generating returns constant_curve's result for the asked point count, 7
// here.
TEST_F(methods, ARegisteredMethodGoesFirstAndGeneratesWhenMadeCurrent) {
    synthetic__register_method(99, "Constant", "Forty-two everywhere", install_constant);
    EXPECT_EQ(synthetic__registry_count(), 4u);
    EXPECT_EQ(synthetic__registry().front().code, 99u);
    EXPECT_EQ(synthetic__current_method(), 16u); // a method was current already
    EXPECT_EQ(synthetic__method_of_name("forty-two EVERYWHERE"), 99u);
    ASSERT_TRUE(synthetic__set_current_method(99));
    EXPECT_EQ(synthetic__generate({10, 10, 10}, 1, 1, 7).data, std::vector<float>(7, 42.0f));
}

// A narrow band of 95 % over a base of 2 % at `centre` nm, on the grid of 35 points.
spectral_curve band_on_grid(float centre) {
    // Starts from the flat curve of the 35-point basis set. The loop takes point i at 380 + 10 i
    // nm, so point 34 lies at 720 nm.
    spectral_curve curve = synthetic__basis_set(35).flat;
    for (std::size_t i = 0; i < curve.data.size(); ++i) {
        const float wavelength = 380.0f + 10.0f * float(i);
        // A Gaussian of width 18 nm over a 2 % base: 97 % at the centre and 2 + 95/e, about 37 %,
        // at 18 nm from it.
        curve.data[i] = 2.0f + 95.0f * std::exp(-std::pow((wavelength - centre) / 18.0f, 2.0f));
    }
    return curve;
}

// A blue standard is bent toward the XYZ of an orange band under illuminant 1 and observer 2.
// Method 15 must give a curve outside the limits, or the fallback has nothing to replace.
TEST_F(methods, FallbackTakesAnotherMethodsCurveWithinTheLimitsAndKeepsTheCurrentMethod) {
    // "Adjusting Standard" bends a blue standard into a saturated orange and leaves 0 .. 110 %;
    // the generic primaries keep the limits.
    const spectral_curve blue = band_on_grid(450.0f);
    synthetic__set_standard(&blue);
    const colour_coordinates XYZ = tristimulus__integrate(band_on_grid(610.0f), 1, 2);

    ASSERT_TRUE(synthetic__set_current_method(15));
    const spectral_curve adjusted = synthetic__generate(XYZ, 1, 2, 35);
    ASSERT_FALSE(colour__curve_within_limits(adjusted)) << "the case needs an out-of-range curve";
    EXPECT_EQ(adjusted.source_number, 15u); // without fallback the current method's curve

    // With fallback on, another registered method's curve that keeps the limits is taken. Without
    // its database 16 gives none, so 18 is chosen, and the current method stays 15.
    synthetic__set_fallback(true);
    const spectral_curve chosen = synthetic__generate(XYZ, 1, 2, 35);
    EXPECT_EQ(chosen.source_number, 18u); // "Using Database" without a database, the last one
    EXPECT_TRUE(colour__curve_within_limits(chosen));
    EXPECT_LT(delta_E(tristimulus__integrate(chosen, 1, 2), XYZ, D65_10), 0.01f);
    EXPECT_EQ(synthetic__current_method(), 15u);

    // When no method keeps the limits, the current method's own curve is returned; the others
    // tell that the colour lies outside what the limits allow.
    colour__set_reflectance_upper_limit(1.0f);
    // Standard output is captured because, with the upper limit at 1 %, the other methods report
    // that the colour lies outside the object-colour solid.
    testing::internal::CaptureStdout();
    const spectral_curve own = synthetic__generate(XYZ, 1, 2, 35);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(own.source_number, 15u);
    // The returned curve matches the one made without fallback, point for point.
    EXPECT_EQ(own.data, adjusted.data);
    EXPECT_EQ(synthetic__current_method(), 15u);
    EXPECT_NE(output.find("outside the object-colour solid"), std::string::npos) << output;
}

// Checks the point-count setting, the two reflectance limits with the tolerance of the limit test,
// and that the standard is held as a copy that stopping drops.
TEST_F(methods, SettingsKeepTheirValuesAndRefuseAZeroPointCount) {
    EXPECT_EQ(colour__synthetic_curve_precision(), 35u);
    // Zero and one above synthetic_max_points both raise "value out of range" and leave the
    // precision at 35.
    for (std::uint32_t bad : {0u, synthetic_max_points + 1}) {
        SCOPED_TRACE(testing::Message() << bad << " points");
        expect_error([&] { colour__set_synthetic_curve_precision(bad); },
                     "colour__set_synthetic_curve_precision", "value out of range");
        EXPECT_EQ(colour__synthetic_curve_precision(), 35u);
    }
    // At 16 points the curve starts at 400 nm in 20 nm steps, so the last point lies at 400 + 15 ×
    // 20 = 700 nm.
    colour__set_synthetic_curve_precision(16);
    const spectral_curve curve = synthetic__reflectance_from_XYZ({30, 32, 20}, 1, 1);
    EXPECT_EQ(curve.points(), 16);
    EXPECT_EQ(curve.first_wavelength, 400);
    EXPECT_EQ(curve.wavelength_step_size, 20);

    // The limits and the tolerance of the limit test.
    colour__set_reflectance_lower_limit(5);
    colour__set_reflectance_upper_limit(50);
    EXPECT_EQ(colour__reflectance_lower_limit(), 5.0f);
    EXPECT_EQ(colour__reflectance_upper_limit(), 50.0f);
    const struct {
        float value;
        bool within;
    } cases[] = {{4.9996f, true}, {4.9994f, false}, {50.0004f, true}, {50.0006f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        spectral_curve one = visible_curve();
        std::fill(one.data.begin(), one.data.end(), 20.0f);
        one.data[7] = c.value;
        EXPECT_EQ(colour__curve_within_limits(one), c.within);
        // Given limits of 0 .. 110, the defaults restored below, pass every case regardless of the
        // set limits.
        EXPECT_EQ(colour__curve_within_given_limits(one, 0, 110), true);
    }
    // An empty curve has no point to fail, so it counts as within the limits.
    EXPECT_TRUE(colour__curve_within_limits(spectral_curve{}));
    colour__reset_reflectance_lower_limit();
    colour__reset_reflectance_upper_limit();
    EXPECT_EQ(colour__reflectance_lower_limit(), 0.0f);
    EXPECT_EQ(colour__reflectance_upper_limit(), 110.0f);

    // The standard is a copy; the stop drops it and keeps the other settings.
    spectral_curve standard = visible_curve();
    // The module keeps its own copy: changing the caller's curve afterwards leaves the held
    // standard's first point at 0.
    synthetic__set_standard(&standard);
    standard.data[0] = 77;
    ASSERT_TRUE(synthetic__has_standard());
    EXPECT_EQ(synthetic__standard()->data[0], 0.0f);
    synthetic__set_fallback(true);
    // Stopping drops the standard but keeps fallback and the 16-point precision. The module is
    // started again before the fixture's TearDown stops it.
    synthetic__stop();
    EXPECT_FALSE(synthetic__has_standard());
    EXPECT_EQ(synthetic__standard(), nullptr);
    EXPECT_TRUE(synthetic__fallback());
    EXPECT_EQ(colour__synthetic_curve_precision(), 16u);
    synthetic__start();
}

} // namespace
