/*
 * Tests the component's colour-difference methods by comparing two XYZ colours under CIELab and
 * CMC(2:1). The six outputs are checked against each other, against the component's own XYZ to Lab
 * translation, after the two colours are swapped, and after a failure. compare runs either method
 * with identical arguments, so a test can switch between them with one flag.
 */
#include "platform/task_memory.h"
#include "tests/component/installed_component.h"

#include <cmath>

namespace {

using ColourDifference = InstalledComponent;

struct difference {
    HRESULT result = E_FAIL;
    // Each output starts at 7, not 0, so a test can tell an output the component zeroed from one
    // it never touched.
    float E = 7, L = 7, a = 7, b = 7, C = 7, h = 7;
};

difference compare(IColourDifference* d, bool cmc, __XYZ_coordinate standard,
                   __XYZ_coordinate batch, ULONG illuminant = 1) {
    difference r;
    // Both methods share one signature, so a member-function pointer chooses between them.
    auto method = cmc ? &IColourDifference::GetCMC2_1ColourDifference
                      : &IColourDifference::GetCIELabColourDifference;
    r.result = (d->*method)(standard.X, standard.Y, standard.Z, batch.X, batch.Y, batch.Z,
                            illuminant, 1, &r.E, &r.L, &r.a, &r.b, &r.C, &r.h);
    return r;
}

TEST_F(ColourDifference, IdenticalColoursDifferByNothing) {
    auto* d = get<IColourDifference>(IID_IColourDifference);
    ASSERT_NE(d, nullptr);
    for (bool cmc : {false, true}) {
        SCOPED_TRACE(cmc);
        const difference r = compare(d, cmc, {30, 25, 20}, {30, 25, 20});
        ASSERT_EQ(r.result, S_OK);
        for (float v : {r.E, r.L, r.a, r.b, r.C, r.h})
            EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(ColourDifference, CIELabComponentsAreBatchMinusStandardAndSwapNegatesThem) {
    auto* d = get<IColourDifference>(IID_IColourDifference);
    auto* t = get<ICoordinateTranslations>(IID_ICoordinateTranslations);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(t, nullptr);
    const __XYZ_coordinate standard{30, 25, 20}, batch{28, 26, 15};
    const difference forward = compare(d, false, standard, batch);
    const difference backward = compare(d, false, batch, standard);
    ASSERT_EQ(forward.result, S_OK);
    ASSERT_EQ(backward.result, S_OK);

    // The plain CIELab differences, from the component's own XYZ to Lab.
    __XYZ_coordinate s = standard, b = batch;
    // The component allocates these results, and the test frees them with CoTaskMemFree once the
    // checks are done.
    __Lab_coordinate *Ls = nullptr, *Lb = nullptr;
    ASSERT_EQ(t->XYZ_to_Lab(&s, 1, 1, &Ls), S_OK);
    ASSERT_EQ(t->XYZ_to_Lab(&b, 1, 1, &Lb), S_OK);
    EXPECT_NEAR(forward.L, Lb->L - Ls->L, 1e-3);
    EXPECT_NEAR(forward.a, Lb->A - Ls->A, 1e-3);
    EXPECT_NEAR(forward.b, Lb->B - Ls->B, 1e-3);
    // The CIELab Delta E is the Euclidean length of the L, a and b differences.
    EXPECT_NEAR(forward.E, std::hypot(forward.L, forward.a, forward.b), 1e-3);
    // The CIELab hue difference completes the lightness and chroma differences to Delta E.
    EXPECT_NEAR(forward.E * forward.E,
                forward.L * forward.L + forward.C * forward.C + forward.h * forward.h, 1e-2);
    CoTaskMemFree(Ls);
    CoTaskMemFree(Lb);

    // Swapping standard and batch keeps the total the same and negates each signed component that
    // is checked here.
    EXPECT_NEAR(backward.E, forward.E, 1e-4);
    EXPECT_NEAR(backward.L, -forward.L, 1e-4);
    EXPECT_NEAR(backward.a, -forward.a, 1e-4);
    EXPECT_NEAR(backward.b, -forward.b, 1e-4);
    EXPECT_NEAR(backward.C, -forward.C, 1e-4);
}

TEST_F(ColourDifference, CmcWeighsLightnessHalfAndKeepsThePlainABDifferences) {
    auto* d = get<IColourDifference>(IID_IColourDifference);
    ASSERT_NE(d, nullptr);
    const __XYZ_coordinate standard{30, 25, 20}, batch{28, 26, 15};
    const difference lab = compare(d, false, standard, batch);
    const difference cmc = compare(d, true, standard, batch);
    ASSERT_EQ(cmc.result, S_OK);
    EXPECT_NEAR(cmc.a, lab.a, 1e-5);
    EXPECT_NEAR(cmc.b, lab.b, 1e-5);
    // CMC rescales the terms, so its total differs from the CIELab total. It must still be
    // composed of its own L, C and h terms, within 1e-2.
    EXPECT_NE(cmc.E, lab.E);
    EXPECT_NEAR(cmc.E * cmc.E, cmc.L * cmc.L + cmc.C * cmc.C + cmc.h * cmc.h, 1e-2);
    // Pure lightness differences: CMC(2:1) divides by 2 SL.
    const difference light = compare(d, true, {20, 20, 20}, {22, 22, 22});
    const difference light_lab = compare(d, false, {20, 20, 20}, {22, 22, 22});
    // Only magnitudes are compared, so the check holds whatever the sign of the lightness
    // difference.
    EXPECT_LT(std::fabs(light.L), std::fabs(light_lab.L));
}

TEST_F(ColourDifference, AFailureZeroesAllSixOutputs) {
    auto* d = get<IColourDifference>(IID_IColourDifference);
    ASSERT_NE(d, nullptr);
    // Illuminant 999 makes the comparison fail with DISP_E_EXCEPTION. Every output must then read
    // 0 rather than the 7 it started with.
    const difference r = compare(d, false, {30, 25, 20}, {28, 26, 15}, 999);
    EXPECT_EQ(r.result, DISP_E_EXCEPTION);
    for (float v : {r.E, r.L, r.a, r.b, r.C, r.h})
        EXPECT_EQ(v, 0.0f);
}

} // namespace
