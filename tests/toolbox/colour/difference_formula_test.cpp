#include "toolbox/colour/difference_formula.h"

#include "toolbox/colour/translate.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;

float radians(double degrees) {
    return static_cast<float>(degrees * pi / 180.0);
}

// CMC (l:c) in double precision from the 1984 paper, with the T branch chosen by the caller so
// that a test can tell which branch the library took.
double CMC_reference(const colour_coordinates& S, const colour_coordinates& B, double l, double c,
                     bool upper_T_branch) {
    const double LS = S[0], CS = S[1];
    double h = S[2] * 180.0 / pi;
    if (h < 0.0)
        h += 360.0;
    const double dL = B[0] - LS, dC = B[1] - CS;
    const double aS = CS * std::cos(S[2]), bS = CS * std::sin(S[2]);
    const double aB = B[1] * std::cos(B[2]), bB = B[1] * std::sin(B[2]);
    const double dE2 = (B[0] - LS) * (B[0] - LS) + (aB - aS) * (aB - aS) + (bB - bS) * (bB - bS);
    const double dH = std::sqrt(std::max(0.0, dE2 - dL * dL - dC * dC));
    const double SL = LS < 16.0 ? 0.511 : 0.040975 * LS / (1.0 + 0.01765 * LS);
    const double SC = 0.0638 * CS / (1.0 + 0.0131 * CS) + 0.638;
    const double F = std::sqrt(std::pow(CS, 4) / (std::pow(CS, 4) + 1900.0));
    const double T = upper_T_branch ? 0.56 + std::fabs(0.2 * std::cos((h + 168.0) * pi / 180.0))
                                    : 0.36 + std::fabs(0.4 * std::cos((h + 35.0) * pi / 180.0));
    const double SH = SC * (F * T + 1.0 - F);
    return std::sqrt(std::pow(dL / (l * SL), 2) + std::pow(dC / (c * SC), 2) +
                     std::pow(dH / SH, 2));
}

// LittleCMS's cmsCMCdeltaE is an independent implementation of CMC. Pairs are drawn as L*a*b*
// so that both sides start from the same single-precision values; half of them are close pairs
// (a few units apart, where CMC is used), half anywhere in the L*a*b* space.
TEST(DifferenceFormula, CMCAgreesWithLittleCMSOnRandomPairs) {
    std::mt19937 random(89);
    std::uniform_real_distribution<float> L(1.0f, 100.0f), ab(-120.0f, 120.0f), near(-3.0f, 3.0f);
    for (const auto& [l, c] : {std::pair{2.0f, 1.0f}, std::pair{1.0f, 1.0f}}) {
        SCOPED_TRACE(l);
        double worst = 0.0;
        int failures = 0;
        for (int i = 0; i < 4000 && failures < 10; ++i) {
            const cmsCIELab standard{L(random), ab(random), ab(random)};
            const cmsCIELab batch =
                i % 2
                    ? cmsCIELab{std::clamp(float(standard.L) + near(random), 1.0f, 100.0f),
                                float(standard.a) + near(random), float(standard.b) + near(random)}
                    : cmsCIELab{L(random), ab(random), ab(random)};
            const colour_coordinates S =
                translate__Lab_to_LCh({float(standard.L), float(standard.a), float(standard.b)});
            const colour_coordinates B =
                translate__Lab_to_LCh({float(batch.L), float(batch.a), float(batch.b)});
            const double ours = colour__CMC_difference(S, B, l, c).E;
            const double peer = cmsCMCdeltaE(&standard, &batch, l, c);
            const double error = std::fabs(ours - peer);
            worst = std::max(worst, error);
            if (error > 0.001) {
                ++failures;
                ADD_FAILURE() << "pair " << i << ": standard (" << standard.L << ", " << standard.a
                              << ", " << standard.b << "), batch (" << batch.L << ", " << batch.a
                              << ", " << batch.b << "): ours " << ours << ", LittleCMS " << peer;
            }
        }
        RecordProperty(l == 2.0f ? "worst_CMC_2_1" : "worst_CMC_1_1", std::to_string(worst));
    }
}

// The sign of the hue difference follows the short way round the circle, also across +-pi and 0;
// its size is the chord 2 C sin(|dh| / 2) for colours of equal L and C.
TEST(DifferenceFormula, HueDifferenceTakesTheShortWayRound) {
    struct row {
        float hS, hB;
        int sign;
    };
    const row rows[] = {
        {0.1f, 0.3f, 1},  {0.3f, 0.1f, -1},  {3.1f, -3.1f, 1},  {-3.1f, 3.1f, -1},
        {-0.1f, 0.1f, 1}, {0.1f, -0.1f, -1}, {-0.3f, -0.1f, 1}, {-0.1f, -0.3f, -1},
        {2.0f, -2.0f, 1}, {-2.0f, 2.0f, -1}, {1.0f, -1.0f, -1}, {-1.0f, 1.0f, 1},
        {0.5f, 0.5f, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.hS << " -> " << r.hB);
        const float dH = colour__hue_difference({50.0f, 20.0f, r.hS}, {50.0f, 20.0f, r.hB});
        double dh = std::fabs(double(r.hB) - r.hS);
        if (dh > pi)
            dh = 2.0 * pi - dh;
        EXPECT_NEAR(dH, r.sign * 2.0 * 20.0 * std::sin(dh / 2.0), 2e-3);
        if (r.sign == 0) {
            EXPECT_EQ(dH, 0.0f);
        }
    }
}

// Identical colours give zero for every method and component, and a descriptor of one space.
TEST(DifferenceFormula, IdenticalColoursGiveZero) {
    for (const colour_coordinates LCh :
         {colour_coordinates{50.0f, 20.0f, 0.1f}, colour_coordinates{10.0f, 0.0f, 0.0f},
          colour_coordinates{80.0f, 60.0f, -3.0f}}) {
        SCOPED_TRACE(LCh[2]);
        EXPECT_EQ(colour__hue_difference(LCh, LCh), 0.0f);
        const CMC_difference cmc = colour__CMC_difference(LCh, LCh, 2.0f, 1.0f);
        EXPECT_EQ(cmc.E, 0.0f);
        EXPECT_EQ(cmc.H, 0.0f);
        EXPECT_EQ(colour__difference_descriptor(cmc.L, cmc.C, cmc.H, LCh[2]), " ");
        const colour_coordinates Lab = translate__LCh_to_Lab(LCh);
        EXPECT_EQ(colour__euclidean_difference(Lab, Lab), 0.0f);
        EXPECT_EQ(colour__Luv_hue_difference(Lab, Lab), 0.0f);
    }
}

// SL switches to 0.511 below L = 16; T takes the 0.56 branch from 164 to 345 degrees inclusive,
// the ends reached through the degree conversion of a single-precision radian hue.
TEST(DifferenceFormula, CMCBranchBoundaries) {
    // Lightness only: Delta L' = Delta L / SL.
    struct SL_row {
        float L;
        double SL;
    };
    for (const SL_row& r : {SL_row{15.9f, 0.511}, SL_row{16.0f, 0.040975 * 16.0 / 1.2824},
                            SL_row{50.0f, 0.040975 * 50.0 / (1.0 + 0.01765 * 50.0)}}) {
        SCOPED_TRACE(r.L);
        const CMC_difference cmc =
            colour__CMC_difference({r.L, 30.0f, 1.0f}, {r.L + 1.0f, 30.0f, 1.0f}, 1.0f, 1.0f);
        EXPECT_NEAR(cmc.L, 1.0 / r.SL, 1e-4);
    }
    EXPECT_NEAR(0.040975 * 16.0 / 1.2824, 0.5112, 1e-4);

    // Hue only, at high chroma so that T carries SH. The two branches differ by about 0.3 % here,
    // a hundred times the tolerance used.
    struct T_row {
        double degrees;
        bool upper;
    };
    for (const T_row& r : {T_row{164.0, true}, T_row{163.9, false}, T_row{345.0, true},
                           T_row{345.1, false}, T_row{250.0, true}, T_row{30.0, false}}) {
        SCOPED_TRACE(r.degrees);
        const colour_coordinates S{50.0f, 60.0f, colour__normalise_hue_angle(radians(r.degrees))};
        const colour_coordinates B{50.0f, 60.0f, colour__normalise_hue_angle(S[2] + 0.02f)};
        const double E = colour__CMC_difference(S, B, 2.0f, 1.0f).E;
        EXPECT_NEAR(E, CMC_reference(S, B, 2.0, 1.0, r.upper), 3e-5 * E);
        EXPECT_GT(std::fabs(E - CMC_reference(S, B, 2.0, 1.0, !r.upper)), 3e-4 * E);
    }
}

// The weighted components carry the signs of batch minus standard.
TEST(DifferenceFormula, CMCComponentsAreSignedAndWeighted) {
    const colour_coordinates S{40.0f, 30.0f, 0.5f};
    const colour_coordinates B{41.0f, 28.0f, 0.6f};
    const CMC_difference cmc = colour__CMC_difference(S, B, 2.0f, 1.0f);
    EXPECT_GT(cmc.L, 0.0f);
    EXPECT_LT(cmc.C, 0.0f);
    EXPECT_GT(cmc.H, 0.0f);
    EXPECT_NEAR(cmc.E, std::sqrt(cmc.L * cmc.L + cmc.C * cmc.C + cmc.H * cmc.H), 1e-5);
    EXPECT_NEAR(cmc.E, CMC_reference(S, B, 2.0, 1.0, false), 1e-4);
}

TEST(DifferenceFormula, DescriptorWords) {
    struct row {
        float dL, dC, dH, hS;
        const char* text;
    };
    const row rows[] = {
        {0.8f, -0.3f, 0.5f, 0.5f, " Lighter, Less Chroma, Yellower(Greener)"},
        {0.8f, 0.0f, 0.0f, 0.5f, " Lighter, "},
        {-0.8f, 0.3f, 0.0f, 0.5f, " Darker, More Chroma, "},
        {0.0f, 0.0f, 0.5f, 2.0f, " Greener(Bluer)"},
        {0.0f, 0.0f, 0.5f, -0.5f, " Redder(Yellower)"},
        {0.0f, 0.0f, 0.5f, -2.0f, " Bluer(Redder)"},
        {0.0f, 0.0f, -0.5f, 0.5f, " Redder(Bluer)"},
        {0.0f, 0.0f, -0.5f, 2.0f, " Yellower(Redder)"},
        {0.0f, 0.0f, -0.5f, -0.5f, " Bluer(Greener)"},
        {0.0f, 0.0f, -0.5f, -2.0f, " Greener(Yellower)"},
        // Within the tolerance of zero nothing is said.
        {0.0004f, -0.0004f, 0.0004f, 1.0f, " "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(colour__difference_descriptor(r.dL, r.dC, r.dH, r.hS), r.text);
    }
}

// The Luv hue difference is measured with the L*u*v* chroma: colours on one L*u*v* hue line
// have none, and Delta E_uv^2 = Delta L^2 + Delta C_uv^2 + Delta H_uv^2.
TEST(DifferenceFormula, LuvHueDifferenceUsesLuvChroma) {
    EXPECT_EQ(colour__Luv_hue_difference({50.0f, 30.0f, 40.0f}, {55.0f, 60.0f, 80.0f}), 0.0f);
    const colour_coordinates S{50.0f, 30.0f, 40.0f}, B{52.0f, 20.0f, 45.0f};
    const double H = colour__Luv_hue_difference(S, B);
    const double E = colour__euclidean_difference(S, B);
    const double dC = std::hypot(B[1], B[2]) - std::hypot(S[1], S[2]);
    EXPECT_NEAR(H * H, E * E - 4.0 - dC * dC, 1e-3);
    EXPECT_GT(H, 1.0);
}

TEST(DifferenceFormula, MethodNamesAndWorkingSettings) {
    EXPECT_STREQ(colour__difference_name(7), "MS89             ");
    EXPECT_STREQ(colour__difference_short_name(6), "De CMC 1:c");
    EXPECT_STREQ(colour__difference_name(8), "<Difference Unknown>");
    EXPECT_STREQ(colour__difference_equation_name(99), " UnKnown");

    colour__reset_working_settings();
    colour__set_working_colour_difference_method(5);
    EXPECT_EQ(colour__get_working_colour_difference_method(), 5u);
    // M&S 89 is disabled: selecting it warns and falls back to CIE Lab.
    testing::internal::CaptureStdout();
    colour__set_working_colour_difference_method(7);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[colour__set_working_colour_difference_method]: 'MS89 not supported, "
                          "using CIE-Lab'"),
              std::string::npos);
    EXPECT_EQ(colour__get_working_colour_difference_method(), 0u);

    colour__set_working_start_hue(4.0f);
    EXPECT_NEAR(colour__get_working_start_hue(), 4.0 - 2.0 * pi, 1e-6);
    colour__reset_working_settings();
}

// Method 6 has no weights of its own and gives 0; an unknown method too. M&S 89 is disabled.
TEST(DifferenceFormula, MethodsWithoutAFormulaGiveZero) {
    const colour_coordinates S{50.0f, 20.0f, 0.1f}, B{55.0f, 25.0f, 0.4f};
    for (std::uint32_t method : {6u, 7u, 8u, 1000u}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(colour__difference_LCh(method, S, B, 1, 1), 0.0f);
    }
    EXPECT_GT(colour__difference_LCh(5, S, B, 1, 1), 1.0f);
}

} // namespace
