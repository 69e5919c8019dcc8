#include "toolbox/colour/difference.h"

#include "toolbox/colour/translate.h"
#include "translation_fixture.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Difference : public translation_started {};

colour XYZ(float X, float Y, float Z) {
    return colour__build(colour_CIE_XYZ, 1, 1, X, Y, Z);
}

cmsCIELab lcms_Lab(const colour& c) {
    const colour_coordinates white = weights__get_reference_white(1, 1);
    const cmsCIEXYZ n{white[0] / 100.0, white[1] / 100.0, white[2] / 100.0};
    const cmsCIEXYZ xyz{c.coordinates[0] / 100.0, c.coordinates[1] / 100.0,
                        c.coordinates[2] / 100.0};
    cmsCIELab Lab;
    cmsXYZ2Lab(&n, &Lab, &xyz);
    return Lab;
}

// The CIE Lab components of two XYZ colours against LittleCMS; swapping the colours negates
// every signed component and keeps Delta E.
TEST_F(Difference, CIELabComponentsOfXYZColours) {
    const colour standard = XYZ(30.0f, 25.0f, 40.0f);
    const colour batch = XYZ(31.0f, 24.0f, 36.0f);
    const colour_difference_components d =
        colour__difference_components(0, standard, batch, 1, 1, 1, 5);
    const cmsCIELab S = lcms_Lab(standard), B = lcms_Lab(batch);
    cmsCIELCh S_LCh, B_LCh;
    cmsLab2LCh(&S_LCh, &S);
    cmsLab2LCh(&B_LCh, &B);
    EXPECT_NEAR(d.E, cmsDeltaE(&S, &B), 1e-3);
    EXPECT_NEAR(d.L, B.L - S.L, 1e-3);
    EXPECT_NEAR(d.a, B.a - S.a, 1e-3);
    EXPECT_NEAR(d.b, B.b - S.b, 1e-3);
    EXPECT_NEAR(d.C, B_LCh.C - S_LCh.C, 1e-3);
    EXPECT_NEAR(std::fabs(d.H),
                std::sqrt(std::max(0.0, std::pow(cmsDeltaE(&S, &B), 2) - std::pow(B.L - S.L, 2) -
                                            std::pow(B_LCh.C - S_LCh.C, 2))),
                2e-3);
    EXPECT_EQ(d.descriptor, "");

    const colour_difference_components swapped =
        colour__difference_components(0, batch, standard, 1, 1, 1, 5);
    EXPECT_FLOAT_EQ(swapped.E, d.E);
    for (const auto& [mine, theirs] :
         {std::pair{d.L, swapped.L}, std::pair{d.a, swapped.a}, std::pair{d.b, swapped.b},
          std::pair{d.C, swapped.C}, std::pair{d.H, swapped.H}})
        EXPECT_NEAR(mine, -theirs, 1e-4);
}

// The difference function and the component function agree; CMC's Delta a and Delta b are the
// plain CIE Lab ones; method 6 has no weights of its own, so it gives 0 as a difference and the
// CMC 2:1 components.
TEST_F(Difference, MethodsAgreeBetweenTheTwoEntryPoints) {
    const colour standard = XYZ(20.0f, 18.0f, 8.0f);
    const colour batch = XYZ(21.0f, 18.5f, 8.5f);
    const colour_difference_components Lab =
        colour__difference_components(0, standard, batch, 1, 1, 1, 5);
    for (std::uint32_t method : {0u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(method);
        const colour_difference_components d =
            colour__difference_components(method, standard, batch, 1, 1, 1, 5);
        EXPECT_FLOAT_EQ(colour__difference(method, standard, batch, 1, 1, 1, 5), d.E);
        EXPECT_GT(std::fabs(d.E), 0.1f);
        if (method >= 4) {
            // The same differences, here formed from L*a*b* regained from L*C*h.
            EXPECT_NEAR(d.a, Lab.a, 1e-4);
            EXPECT_NEAR(d.b, Lab.b, 1e-4);
            EXPECT_FALSE(d.descriptor.empty());
        }
    }
    EXPECT_EQ(colour__difference(6, standard, batch, 1, 1, 1, 5), 0.0f);
    const colour_difference_components six =
        colour__difference_components(6, standard, batch, 1, 1, 1, 5);
    const colour_difference_components five =
        colour__difference_components(5, standard, batch, 1, 1, 1, 5);
    EXPECT_EQ(six.E, five.E);
    EXPECT_EQ(six.H, five.H);
    EXPECT_EQ(six.descriptor, five.descriptor);
    // M&S 89 is disabled: zero everywhere.
    EXPECT_EQ(colour__difference_components(7, standard, batch, 1, 1, 1, 5).E, 0.0f);
    EXPECT_EQ(colour__difference(7, standard, batch, 1, 1, 1, 5), 0.0f);
}

// The L*u*v* components describe one difference: Delta E_uv^2 = Delta L^2 + Delta C_uv^2 +
// Delta H_uv^2, with Delta a and Delta b the Delta u* and Delta v*.
TEST_F(Difference, LuvComponentsAreConsistent) {
    const colour standard = XYZ(20.0f, 18.0f, 8.0f);
    const colour batch = XYZ(23.0f, 19.0f, 12.0f);
    const colour_difference_components d =
        colour__difference_components(2, standard, batch, 1, 1, 1, 5);
    EXPECT_NEAR(d.E * d.E, d.L * d.L + d.C * d.C + d.H * d.H, 1e-3 * d.E * d.E);
    EXPECT_NEAR(d.E * d.E, d.L * d.L + d.a * d.a + d.b * d.b, 1e-3 * d.E * d.E);
}

// Identical colours, of whatever kind, differ by nothing in every method.
TEST_F(Difference, IdenticalColoursGiveZero) {
    colour curve = colour__build_curve(curve_source_measured, 31, 400, 10);
    for (int i = 0; i < 31; ++i)
        curve.curve.data[i] = 20.0f + i;
    for (const colour& c : {XYZ(30.0f, 25.0f, 40.0f), curve,
                            colour__build(colour_CIE_LCh, 1, 1, 60.0f, 30.0f, -2.0f)}) {
        SCOPED_TRACE(c.kind);
        for (std::uint32_t method = 0; method < difference_method_count; ++method) {
            SCOPED_TRACE(method);
            const colour_difference_components d =
                colour__difference_components(method, c, c, 1, 1, 1, 5);
            EXPECT_EQ(d.E, 0.0f);
            EXPECT_EQ(d.L, 0.0f);
            EXPECT_EQ(d.a, 0.0f);
            EXPECT_EQ(d.b, 0.0f);
            EXPECT_EQ(d.C, 0.0f);
            EXPECT_EQ(d.H, 0.0f);
            EXPECT_EQ(d.descriptor, method >= 4 && method <= 6 ? " " : "");
        }
    }
}

TEST_F(Difference, ColourConstancyIndex) {
    const colour a = XYZ(30.0f, 25.0f, 40.0f);
    const colour b = colour__build(colour_CIE_Lab, 1, 1, 57.0f, 10.0f, -20.0f);
    // b passes through XYZ first: single-precision rounding of that round trip only.
    EXPECT_NEAR(colour__get_colour_constancy_index(a, b, 1, 1, 1, 5),
                colour__difference(0, a, b, 1, 1, 1, 5), 1e-4);

    const colour curve = colour__build_curve(curve_source_measured, 31, 400, 10);
    float index = 0.0f;
    const std::string output =
        output_of([&] { index = colour__get_colour_constancy_index(curve, a, 1, 1, 1, 5); });
    EXPECT_EQ(index, -1.0f);
    EXPECT_NE(output.find("[colour__get_colour_constancy_index]: 'Colours given are not CIE "
                          "Co-ordinates'"),
              std::string::npos);
}

// Colours ordered by each sort order, within tolerances, with hues counted from the start hue.
TEST_F(Difference, OrderingByLCh) {
    const auto LCh = [](float L, float C, float h) {
        return colour__build(colour_CIE_LCh, 1, 1, L, C, h);
    };
    struct row {
        const char* name;
        colour a, b;
        std::uint32_t order;
        float tL, tC, th, start_hue;
        int result;
    };
    const row rows[] = {
        {"L decides", LCh(40, 50, 1), LCh(50, 10, 0), sort_L_C_h, 0, 0, 0, 0, -1},
        {"L equal, C decides", LCh(50, 50, 1), LCh(50, 10, 2), sort_L_C_h, 0, 0, 0, 0, 1},
        {"h first", LCh(40, 50, 1), LCh(50, 10, 0), sort_h_C_L, 0, 0, 0, 0, 1},
        {"C first", LCh(40, 50, 1), LCh(50, 10, 0), sort_C_h_L, 0, 0, 0, 0, 1},
        {"L within tolerance", LCh(49.5f, 20, 1), LCh(50, 10, 1), sort_L_C_h, 1, 0, 0, 0, 1},
        {"all within tolerance", LCh(49.5f, 10.5f, 1.05f), LCh(50, 10, 1), sort_L_h_C, 1, 1, 0.1f,
         0, 0},
        {"identical", LCh(50, 10, 1), LCh(50, 10, 1), sort_h_L_C, 0, 0, 0, 0, 0},
        // Hues are counted on from the start hue through a whole turn: from 0, -3 rad lies at
        // 3.28 and 2 rad at 2; from 2.5 rad, -3 rad lies 0.78 on and 2 rad 5.78 on.
        {"start hue 0", LCh(50, 10, -3), LCh(50, 10, 2), sort_h_L_C, 0, 0, 0, 0, 1},
        {"start hue 2.5", LCh(50, 10, -3), LCh(50, 10, 2), sort_h_L_C, 0, 0, 0, 2.5f, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        colour__set_working_start_hue(r.start_hue);
        EXPECT_EQ(colour__compare_LCh(r.a, r.b, r.order, r.tL, r.tC, r.th, 1, 1, 1, 5), r.result);
    }
    colour__reset_working_settings();
    colour__set_working_sort_order(sort_C_L_h);
    EXPECT_EQ(colour__compare_LCh_working(LCh(60, 10, 0), LCh(50, 20, 0), 1, 1, 1, 5), -1);
    colour__reset_working_settings();
}

} // namespace
