#include "framework_fixture.h"

#include <memory>
#include <numeric>

namespace {

struct white_row {
    ULONG illuminant;
    ULONG observer;
    const char* name;
    double X, Z;
    double tolerance;
};

// ASTM E308 whites (from 1 nm data) for A, C, D50 and D65. 10 nm sums reach them within 0.15.
// B from CIE 15 (5 nm tables); E is equal-energy by definition. 42 and 43 are D65 and A.
const white_row whites[] = {
    {1, 1, "D65/2", 95.047, 108.883, 0.15},      {1, 2, "D65/10", 94.811, 107.304, 0.15},
    {2, 1, "D50/2", 96.422, 82.521, 0.15},       {2, 2, "D50/10", 96.720, 81.427, 0.15},
    {3, 1, "A/2", 109.850, 35.585, 0.15},        {3, 2, "A/10", 111.144, 35.200, 0.15},
    {9, 1, "C/2", 98.074, 118.232, 0.15},        {9, 2, "C/10", 97.285, 116.145, 0.15},
    {8, 1, "B/2", 99.0927, 85.313, 0.15},        {8, 2, "B/10", 99.178, 84.3493, 0.15},
    {7, 1, "E/2", 100.0, 100.0, 0.15},           {7, 2, "E/10", 100.0, 100.0, 0.15},
    {42, 1, "M&S D65/2", 95.047, 108.883, 0.15}, {42, 2, "M&S D65/10", 94.811, 107.304, 0.15},
    {43, 1, "M&S A/2", 109.850, 35.585, 0.15},   {43, 2, "M&S A/10", 111.144, 35.200, 0.15},
};

TEST_F(framework_test, WhitesOfEveryKnownPairAgreeWithPublishedValues) {
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_NE(weights, nullptr);
    for (const white_row& row : whites) {
        SCOPED_TRACE(row.name);
        __XYZ_coordinate* white = nullptr;
        ASSERT_EQ(weights->WhitePoint(row.illuminant, row.observer, &white), S_OK);
        std::unique_ptr<__XYZ_coordinate, task_free> owned(white);
        EXPECT_NEAR(white->X, row.X, row.tolerance);
        EXPECT_NEAR(white->Y, 100.0, 1e-4);
        EXPECT_NEAR(white->Z, row.Z, row.tolerance);

        __XYZ_coordinate* xyz = nullptr;
        ASSERT_EQ(weights->WhiteChromaticity(row.illuminant, row.observer, &xyz), S_OK);
        std::unique_ptr<__XYZ_coordinate, task_free> owned_xyz(xyz);
        const double sum = white->X + white->Y + white->Z;
        EXPECT_NEAR(xyz->X, white->X / sum, 1e-6);
        EXPECT_NEAR(xyz->Y, white->Y / sum, 1e-6);
        EXPECT_NEAR(xyz->X + xyz->Y + xyz->Z, 1.0, 1e-6);
    }
    weights->Release();
}

TEST_F(framework_test, KnownCodesAndRejectedCodes) {
    IIlluminant2* illuminant = create_framework<IIlluminant2>(IID_IIlluminant2);
    IObserver2* observer = create_framework<IObserver2>(IID_IObserver2);
    ASSERT_TRUE(illuminant && observer);
    // Fluorescent lamps (4, 5, 6, 20, 41) have no table the service can trust at 10 nm.
    const std::pair<ULONG, bool> illuminant_codes[] = {
        {1, true},  {2, true},  {3, true},   {7, true},   {8, true},
        {9, true},  {42, true}, {43, true},  {0, false},  {4, false},
        {5, false}, {6, false}, {20, false}, {41, false}, {44, false}};
    for (auto [code, known] : illuminant_codes) {
        SCOPED_TRACE(code);
        char answer = 2;
        ASSERT_EQ(illuminant->IsIlluminant(code, &answer), S_OK);
        EXPECT_EQ(answer, known ? 1 : 0);
    }
    for (auto [code, known] :
         {std::pair<ULONG, bool>{1, true}, {2, true}, {0, false}, {3, false}}) {
        char answer = 2;
        ASSERT_EQ(observer->IsObserver(code, &answer), S_OK);
        EXPECT_EQ(answer, known ? 1 : 0) << code;
    }

    LONG count = 0;
    float codes[16] = {};
    ASSERT_EQ(illuminant->IlluminantCodes(16, 1, &count, codes), S_OK);
    EXPECT_EQ(count, 8);
    ASSERT_EQ(illuminant->IlluminantCodes(2, 0, &count, codes), S_OK);
    EXPECT_EQ(count, 6); // the M&S codes left out; only two stored
    EXPECT_EQ(codes[0], 1.0f);
    EXPECT_EQ(codes[1], 2.0f);

    BSTR name = nullptr;
    ASSERT_EQ(illuminant->PairName(2, 2, &name), S_OK);
    EXPECT_EQ(bstr_to_utf8(name), "D50/10");
    SysFreeString(name);
    EXPECT_EQ(illuminant->Name(4, &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);

    __SpectralCurve* curve = nullptr;
    ASSERT_EQ(illuminant->IlluminantCurve(1, &curve), S_OK);
    ASSERT_EQ(curve->step_size, 10);
    // CIE tables are normalised to 100 at 560 nm.
    EXPECT_NEAR(curve->curve[(560 - curve->first) / 10], 100.0f, 1e-4);
    CoTaskMemFree(curve->curve);
    CoTaskMemFree(curve);
    illuminant->Release();
    observer->Release();
}

TEST_F(framework_test, WeightSetsFromTheTaskAllocator) {
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_NE(weights, nullptr);
    for (char bandpass_corrected : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(bandpass_corrected));
        __WeightSet* set = nullptr;
        // Any step is answered with the 10 nm set.
        ASSERT_EQ(weights->WeightSet(3, 2, bandpass_corrected, 5, &set), S_OK);
        __XYZ_coordinate* white = nullptr;
        ASSERT_EQ(weights->WhitePoint(3, 2, &white), S_OK);
        const __SpectralCurve* curves[] = {&set->X, &set->Y, &set->Z};
        const float expected_sums[] = {white->X, white->Y, white->Z};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(curves[c]->first, 360);
            EXPECT_EQ(curves[c]->step_size, 10);
            ASSERT_EQ(curves[c]->points, 43);
            const float sum = std::accumulate(curves[c]->curve, curves[c]->curve + 43, 0.0f);
            // The bandpass fold moves weight between neighbours, so the sums stay put up to
            // the tiny end weights.
            EXPECT_NEAR(sum, expected_sums[c], bandpass_corrected ? 1e-3 : 0.05) << c;
            CoTaskMemFree(curves[c]->curve);
        }
        CoTaskMemFree(set);
        CoTaskMemFree(white);
    }
    // The fold changes the weights themselves: at 600 nm for A/10 by about 8 % of the
    // curvature term, never by nothing.
    __WeightSet* corrected = nullptr;
    __WeightSet* uncorrected = nullptr;
    ASSERT_EQ(weights->WeightSet(3, 2, 1, 10, &corrected), S_OK);
    ASSERT_EQ(weights->WeightSet(3, 2, 0, 10, &uncorrected), S_OK);
    const int i = (600 - 360) / 10;
    const float* w = corrected->X.curve;
    EXPECT_NEAR(uncorrected->X.curve[i], 1.166f * w[i] - 0.083f * (w[i - 1] + w[i + 1]), 1e-4);
    for (__WeightSet* set : {corrected, uncorrected}) {
        CoTaskMemFree(set->X.curve);
        CoTaskMemFree(set->Y.curve);
        CoTaskMemFree(set->Z.curve);
        CoTaskMemFree(set);
    }
    __WeightSet* none = reinterpret_cast<__WeightSet*>(1);
    EXPECT_EQ(weights->WeightSet(5, 1, 1, 10, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    weights->Release();
}

TEST_F(framework_test, BradfordTakesThePairWhiteToTheMonitorWhite) {
    IChromaticAdaptation* adaptation =
        create_framework<IChromaticAdaptation>(IID_IChromaticAdaptation);
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_TRUE(adaptation && weights);
    __XYZ_coordinate* white = nullptr;
    ASSERT_EQ(weights->WhitePoint(3, 1, &white), S_OK);
    __XYZ_coordinate* adapted = nullptr;
    ASSERT_EQ(adaptation->AdaptXYZ(white, 3, 1, 1, 2, &adapted), S_OK);
    // The default monitor white: x 0.3127, y 0.3290, Y 100.
    EXPECT_NEAR(adapted->X, 0.3127 / 0.3290 * 100, 1e-3);
    EXPECT_NEAR(adapted->Y, 100.0, 1e-3);
    EXPECT_NEAR(adapted->Z, (1 - 0.3127 - 0.3290) / 0.3290 * 100, 1e-3);
    CoTaskMemFree(adapted);
    // Switched off: a copy.
    ASSERT_EQ(adaptation->AdaptXYZ(white, 3, 1, 0, 2, &adapted), S_OK);
    EXPECT_EQ(adapted->X, white->X);
    EXPECT_EQ(adapted->Z, white->Z);
    CoTaskMemFree(adapted);
    CoTaskMemFree(white);
    adaptation->Release();
    weights->Release();
}

TEST_F(framework_test, AnswersOnlyTheInterfacesItImplements) {
    IUnknown* object = create_framework<IUnknown>(IID_IUnknown);
    ASSERT_NE(object, nullptr);
    const IID implemented[] = {IID_IIlluminant,
                               IID_IIlluminant2,
                               IID_IObserver,
                               IID_IObserver2,
                               IID_IWeights,
                               IID_IChromaticAdaptation,
                               IID_IXYZ_to_RGB,
                               IID_ITranslate_XYZ_to_MonitorRGB,
                               IID_ITranslate_XYZ_to_PrinterRGB,
                               IID_IMonitorCalibrationData,
                               IID_IPrinterCalibrationData};
    for (const IID& iid : implemented) {
        SCOPED_TRACE(guid_format(iid));
        IUnknown* part = nullptr;
        ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
        // Every interface leads back to the same object.
        IUnknown* identity = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, object);
        identity->Release();
        part->Release();
    }
    const IID absent[] = {IID_IAbout,
                          IID_IBackgroundColours,
                          IID_ICurveTranslations,
                          IID_ICurveTranslations2,
                          IID_IIlluminant_Observer,
                          IID_ILab_to_RGB,
                          IID_ITranslateCoordinate,
                          IID_ITranslateCoordinateToRGB,
                          IID_IThreadInfo,
                          IID_IXYZs_to_RGBs,
                          IID_ICalibrateMonitor,
                          IID_ICoordinateTranslations,
                          IID_IClassFactory};
    for (const IID& iid : absent) {
        SCOPED_TRACE(guid_format(iid));
        void* part = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(iid, &part), E_NOINTERFACE);
        EXPECT_EQ(part, nullptr);
    }
    object->Release();
}

} // namespace
