/*
 * Checks the colorimetric services of the framework object against published and tabulated values.
 * It covers the white points and chromaticities of every illuminant/observer pair, the 10 nm
 * weight sets against an independent integration of the CIE data tables, code validity, code lists
 * and names, illuminant curves, adaptation to the monitor white, and the set of interfaces the
 * object answers. Each test gets its interfaces through create_framework, checks every HRESULT,
 * frees each returned structure with CoTaskMemFree (or the task_free deleter) and releases the
 * interfaces at the end.
 */
#include "framework_fixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>

namespace {

// One expected white per illuminant/observer code pair, in the scale where Y is 100.
struct white_row {
    ULONG illuminant;
    ULONG observer;
    const char* name;
    // Y is not stored because every pair is expected to have Y = 100; the tolerance is an absolute
    // bound on X and Z.
    double X, Z;
    double tolerance;
};

// ASTM E308 whites (from 1 nm data); the 5 nm CIE tables reach them within 0.03. B from CIE 15
// (5 nm tables), reached by its 10 nm table within 0.15; E is equal-energy by definition. 20 and
// 41 are F11, 42 D65 and 43 A.
const white_row whites[] = {
    {1, 1, "D65/2", 95.047, 108.883, 0.03},      {1, 2, "D65/10", 94.811, 107.304, 0.03},
    {2, 1, "D50/2", 96.422, 82.521, 0.03},       {2, 2, "D50/10", 96.720, 81.427, 0.03},
    {3, 1, "A/2", 109.850, 35.585, 0.03},        {3, 2, "A/10", 111.144, 35.200, 0.03},
    {9, 1, "C/2", 98.074, 118.232, 0.03},        {9, 2, "C/10", 97.285, 116.145, 0.03},
    {4, 1, "F2/2", 99.186, 67.393, 0.03},        {4, 2, "F2/10", 103.279, 69.027, 0.03},
    {5, 1, "F7/2", 95.041, 108.747, 0.03},       {5, 2, "F7/10", 95.792, 107.686, 0.03},
    {6, 1, "F11/2", 100.962, 64.350, 0.03},      {6, 2, "F11/10", 103.863, 65.607, 0.03},
    {20, 1, "TL84/2", 100.962, 64.350, 0.03},    {41, 2, "M&S TL84/10", 103.863, 65.607, 0.03},
    {42, 1, "M&S D65/2", 95.047, 108.883, 0.03}, {42, 2, "M&S D65/10", 94.811, 107.304, 0.03},
    {43, 1, "M&S A/2", 109.850, 35.585, 0.03},   {43, 2, "M&S A/10", 111.144, 35.200, 0.03},
    {8, 1, "B/2", 99.0927, 85.313, 0.15},        {8, 2, "B/10", 99.178, 84.3493, 0.15},
    {7, 1, "E/2", 100.0, 100.0, 0.15},           {7, 2, "E/10", 100.0, 100.0, 0.15},
};

TEST_F(framework_test, WhitesOfEveryKnownPairAgreeWithPublishedValues) {
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_NE(weights, nullptr);
    for (const white_row& row : whites) {
        SCOPED_TRACE(row.name);
        __XYZ_coordinate* white = nullptr;
        ASSERT_EQ(weights->WhitePoint(row.illuminant, row.observer, &white), S_OK);
        // Owning the white here frees it even when the next ASSERT returns from the test early.
        std::unique_ptr<__XYZ_coordinate, task_free> owned(white);
        EXPECT_NEAR(white->X, row.X, row.tolerance);
        EXPECT_NEAR(white->Y, 100.0, 1e-4);
        EXPECT_NEAR(white->Z, row.Z, row.tolerance);

        __XYZ_coordinate* xyz = nullptr;
        ASSERT_EQ(weights->WhiteChromaticity(row.illuminant, row.observer, &xyz), S_OK);
        std::unique_ptr<__XYZ_coordinate, task_free> owned_xyz(xyz);
        // Chromaticity is each component over X + Y + Z. For D65/2 the sum is 95.047 + 100 +
        // 108.883 = 303.93, so x is about 0.3127.
        const double sum = white->X + white->Y + white->Z;
        EXPECT_NEAR(xyz->X, white->X / sum, 1e-6);
        EXPECT_NEAR(xyz->Y, white->Y / sum, 1e-6);
        // z is not compared directly: requiring the three to sum to 1, with x and y already
        // matched, pins it.
        EXPECT_NEAR(xyz->X + xyz->Y + xyz->Z, 1.0, 1e-6);
    }
    weights->Release();
}

// A table of the data folder: the wavelength, then `columns` values per line.
std::map<int, std::vector<double>> read_table(const char* stem) {
    // The file is `<stem>.txt` in FRAMEWORK_DATA_DIR. If it cannot be opened, getline fails at
    // once and an empty map is returned.
    std::ifstream in(std::filesystem::path(FRAMEWORK_DATA_DIR) / (std::string(stem) + ".txt"));
    std::map<int, std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with '#' carry no data.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int wavelength = 0;
        fields >> wavelength;
        // A repeated wavelength appends its values to the same row instead of replacing them.
        std::vector<double>& values = rows[wavelength];
        for (double v; fields >> v;)
            values.push_back(v);
    }
    return rows;
}

// A reflectance curve sampled at 10 nm is integrated under F11 with the service's 10 nm weights
// and, independently, linearly interpolated to 5 nm and integrated with the 5 nm CIE tables.
// The lamp's lines at 405, 435, 545 and 580 nm fall between 10 nm samples: weights that only
// sampled the products at 10 nm would miss them and land far off.
TEST_F(framework_test, TenNanometreWeightsIntegrateLikeFiveNanometreTables) {
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_NE(weights, nullptr);
    // Column 0 of the lamp table is the relative spectral power at each wavelength.
    const auto lamp = read_table("illuminant_F11");
    struct curve_row {
        const char* name;
        double (*reflectance)(double nm);
    };
    const curve_row curves[] = {
        {"yellow edge at 550 nm",
         [](double nm) { return 5 + 80 / (1 + std::exp((550 - nm) / 12)); }},
        {"green peak at 530 nm",
         [](double nm) { return 4 + 60 * std::exp(-(nm - 530) * (nm - 530) / 1800); }},
        {"saw tooth", [](double nm) { return 10.0 + static_cast<int>(nm) % 40; }},
    };
    for (ULONG observer : {1u, 2u}) {
        // Observer code 1 reads the 2° table and 2 the 10° table. Columns 0, 1 and 2 are the x̄, ȳ
        // and z̄ values, matching the X, Y, Z order of w.
        const auto cmf = read_table(observer == 1 ? "observer_2" : "observer_10");
        __WeightSet* set = nullptr;
        // Illuminant code 6 is F11 (see the whites table), with bandpass correction on and a 10 nm
        // step.
        ASSERT_EQ(weights->WeightSet(6, observer, 1, 10, &set), S_OK);
        const __SpectralCurve* w[] = {&set->X, &set->Y, &set->Z};
        for (const curve_row& curve : curves) {
            SCOPED_TRACE(std::string(curve.name) + ", observer " + std::to_string(observer));
            double service[3] = {};
            // The three curves share first, step_size and points, so the X curve's layout serves
            // all three.
            for (int i = 0; i < w[0]->points; ++i) {
                const double r = curve.reflectance(w[0]->first + i * w[0]->step_size);
                for (int c = 0; c < 3; ++c)
                    service[c] += r * w[c]->curve[i] / 100;
            }
            double fine[3] = {}, coarse[3] = {}, fine_Y = 0, coarse_Y = 0;
            for (const auto& [nm, values] : cmf) {
                // The 10 nm sample at or below nm. For 545 this is 540, so r there is the mean of
                // the values at 540 and 550, the linear interpolation halfway.
                const int below = nm - nm % 10;
                const double r =
                    nm % 10 == 0 ? curve.reflectance(nm)
                                 : (curve.reflectance(below) + curve.reflectance(below + 10)) / 2;
                // at() throws if the lamp table lacks a wavelength of the observer table, which
                // fails the test instead of reading a zero.
                const double S = lamp.at(nm)[0];
                // fine_Y normalises the fine sum so that r = 100 gives Y = 100, the same scale as
                // the service's weights.
                fine_Y += S * values[1];
                // The coarse sums use only rows at multiples of 10: a plain 10 nm sampling of the
                // same products.
                if (nm % 10 == 0)
                    coarse_Y += S * values[1];
                for (int c = 0; c < 3; ++c) {
                    fine[c] += r * S * values[static_cast<std::size_t>(c)];
                    if (nm % 10 == 0)
                        coarse[c] += r * S * values[static_cast<std::size_t>(c)];
                }
            }
            double worst_coarse = 0;
            for (int c = 0; c < 3; ++c) {
                // The tolerance is absolute, in XYZ units on the Y = 100 scale.
                EXPECT_NEAR(service[c], fine[c] / fine_Y, 0.05) << "component " << c;
                // The worst component gap between the plain 10 nm sampling and the 5 nm
                // integration.
                worst_coarse =
                    std::max(worst_coarse, std::abs(coarse[c] / coarse_Y - fine[c] / fine_Y));
            }
            // The 10 nm samples alone miss the lines by far more than the tolerance.
            EXPECT_GT(worst_coarse, 0.5);
        }
        // The set and each of its three curve arrays are separate allocations, so each is freed on
        // its own.
        for (const __SpectralCurve* c : w)
            CoTaskMemFree(c->curve);
        CoTaskMemFree(set);
    }
    weights->Release();
}

TEST_F(framework_test, KnownCodesAndRejectedCodes) {
    IIlluminant2* illuminant = create_framework<IIlluminant2>(IID_IIlluminant2);
    IObserver2* observer = create_framework<IObserver2>(IID_IObserver2);
    ASSERT_TRUE(illuminant && observer);
    // The accepted codes are 1 to 9, 20 and 41 to 43. The neighbours of each range (0, 10, 19, 21,
    // 40, 44) and the largest ULONG must be rejected.
    const std::pair<ULONG, bool> illuminant_codes[] = {
        {1, true},   {2, true},   {3, true},   {4, true},   {5, true},
        {6, true},   {7, true},   {8, true},   {9, true},   {20, true},
        {41, true},  {42, true},  {43, true},  {0, false},  {10, false},
        {19, false}, {21, false}, {40, false}, {44, false}, {0xFFFFFFFF, false}};
    for (auto [code, known] : illuminant_codes) {
        SCOPED_TRACE(code);
        // Starting at 2 makes a call that leaves the answer untouched fail both the 0 and the 1
        // expectation.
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
    // With 1 as the second argument the count is 13, the number of accepted codes in the table
    // above.
    ASSERT_EQ(illuminant->IlluminantCodes(16, 1, &count, codes), S_OK);
    // The count reports every code that qualifies, even when the first argument caps how many are
    // stored in codes.
    EXPECT_EQ(count, 13);
    ASSERT_EQ(illuminant->IlluminantCodes(2, 0, &count, codes), S_OK);
    EXPECT_EQ(count, 10); // the M&S codes left out; only two stored
    EXPECT_EQ(codes[0], 1.0f);
    EXPECT_EQ(codes[1], 2.0f);

    BSTR name = nullptr;
    ASSERT_EQ(illuminant->PairName(2, 2, &name), S_OK);
    EXPECT_EQ(bstr_to_utf8(name), "D50/10");
    SysFreeString(name);
    ASSERT_EQ(illuminant->PairName(20, 1, &name), S_OK);
    EXPECT_EQ(bstr_to_utf8(name), "TL84/2");
    SysFreeString(name);
    // The previous name has been freed, so checking for nullptr proves the failing call itself
    // wrote null.
    EXPECT_EQ(illuminant->Name(10, &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);

    // The 5 nm CIE curves (F11 for TL84) and the 10 nm table of B; D65 is normalised to 100 at
    // 560 nm.
    struct curve_row {
        ULONG code;
        std::uint16_t first;
        std::uint8_t step;
        std::uint16_t points;
    };
    // At 5 nm, 380 to 780 nm is 81 points. B's 10 nm table runs from 340 over 50 points, to 830
    // nm. Code 41 pairs with F11 in the whites table, so it is tested beside 6.
    for (const curve_row& row : {curve_row{1, 380, 5, 81}, curve_row{6, 380, 5, 81},
                                 curve_row{41, 380, 5, 81}, curve_row{8, 340, 10, 50}}) {
        SCOPED_TRACE(row.code);
        __SpectralCurve* curve = nullptr;
        ASSERT_EQ(illuminant->IlluminantCurve(row.code, &curve), S_OK);
        EXPECT_EQ(curve->first, row.first);
        EXPECT_EQ(curve->step_size, row.step);
        ASSERT_EQ(curve->points, row.points);
        if (row.code == 1) {
            // (560 - 380) / 5 = 36.
            EXPECT_NEAR(curve->curve[(560 - curve->first) / curve->step_size], 100.0f, 1e-4);
        } else if (row.step == 5) { // the tri-band lamp's 545 nm line peaks on its 5 nm row
            // (540 - 380) / 5 = 32. at_540[1] is the 545 nm row, and it must stand above both of
            // its 5 nm neighbours.
            const float* at_540 = curve->curve + (540 - curve->first) / 5;
            EXPECT_GT(at_540[1], at_540[0]);
            EXPECT_GT(at_540[1], at_540[2]);
        }
        // The curve samples and the curve header are separate allocations.
        CoTaskMemFree(curve->curve);
        CoTaskMemFree(curve);
    }
    illuminant->Release();
    observer->Release();
}

TEST_F(framework_test, WeightSetsFromTheTaskAllocator) {
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_NE(weights, nullptr);
    // The same checks run with bandpass correction on (1) and off (0).
    for (char bandpass_corrected : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(bandpass_corrected));
        __WeightSet* set = nullptr;
        // Any step is answered with the 10 nm set.
        ASSERT_EQ(weights->WeightSet(3, 2, bandpass_corrected, 5, &set), S_OK);
        __XYZ_coordinate* white = nullptr;
        ASSERT_EQ(weights->WhitePoint(3, 2, &white), S_OK);
        const __SpectralCurve* curves[] = {&set->X, &set->Y, &set->Z};
        // A/10's white is the expected sum of each weight curve, because the weights integrate a
        // perfect reflector to the white.
        const float expected_sums[] = {white->X, white->Y, white->Z};
        for (int c = 0; c < 3; ++c) {
            // 360 + 42 · 10 = 780, so there are 43 points.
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
    // (600 - 360) / 10 = 24.
    const int i = (600 - 360) / 10;
    const float* w = corrected->X.curve;
    // The coefficients 1.166 and -0.083 twice sum to 1.0. That is why folding keeps the interior
    // sums and only the end weights change the total.
    EXPECT_NEAR(uncorrected->X.curve[i], 1.166f * w[i] - 0.083f * (w[i - 1] + w[i + 1]), 1e-4);
    for (__WeightSet* set : {corrected, uncorrected}) {
        CoTaskMemFree(set->X.curve);
        CoTaskMemFree(set->Y.curve);
        CoTaskMemFree(set->Z.curve);
        CoTaskMemFree(set);
    }
    // The non-null sentinel is never dereferenced. It only proves that the failing call writes
    // null. Illuminant code 10 is among the rejected codes.
    __WeightSet* none = reinterpret_cast<__WeightSet*>(1);
    EXPECT_EQ(weights->WeightSet(10, 1, 1, 10, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    weights->Release();
}

TEST_F(framework_test, BradfordTakesThePairWhiteToTheMonitorWhite) {
    IChromaticAdaptation* adaptation =
        create_framework<IChromaticAdaptation>(IID_IChromaticAdaptation);
    IWeights* weights = create_framework<IWeights>(IID_IWeights);
    ASSERT_TRUE(adaptation && weights);
    __XYZ_coordinate* white = nullptr;
    // The white of A/2 (illuminant 3, observer 1).
    ASSERT_EQ(weights->WhitePoint(3, 1, &white), S_OK);
    __XYZ_coordinate* adapted = nullptr;
    // The fourth argument switches adaptation on. Code 0 below turns it off.
    ASSERT_EQ(adaptation->AdaptXYZ(white, 3, 1, 1, 2, &adapted), S_OK);
    // The default monitor white: x 0.3127, y 0.3290, Y 100.
    EXPECT_NEAR(adapted->X, 0.3127 / 0.3290 * 100, 1e-3);
    EXPECT_NEAR(adapted->Y, 100.0, 1e-3);
    // Z = (1 - x - y) / y · Y = 0.3583 / 0.3290 · 100, about 108.9.
    EXPECT_NEAR(adapted->Z, (1 - 0.3127 - 0.3290) / 0.3290 * 100, 1e-3);
    CoTaskMemFree(adapted);
    // Switched off: a copy.
    ASSERT_EQ(adaptation->AdaptXYZ(white, 3, 1, 0, 2, &adapted), S_OK);
    // With adaptation off the values must match exactly, with no rounding.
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
        // A successful QueryInterface adds a reference, which is released at the end of the
        // iteration.
        ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
        // Every interface leads back to the same object.
        IUnknown* identity = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // COM identity: the IUnknown reached from any interface must be the same pointer the
        // object was created as.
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
        // The sentinel proves that a refused query writes null into the out pointer.
        void* part = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(iid, &part), E_NOINTERFACE);
        EXPECT_EQ(part, nullptr);
    }
    object->Release();
}

} // namespace
