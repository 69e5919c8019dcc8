/*
 * Tests the component's XYZ to Lab and XYZ to LCh translations against values worked out from the
 * Framework's reference white, and tests how a failure is reported. framework_white gives the
 * white that each expected value is scaled from. Each result is allocated by the component and
 * freed with CoTaskMemFree.
 */
#include "marshalling/interface_definitions.h"
#include "platform/task_memory.h"
#include "tests/component/installed_component.h"

#include <cmath>
#include <numbers>

namespace {

using CoordinateTranslations = InstalledComponent;

// The reference white of illuminant 1 / observer 1, as the Framework gives it.
__XYZ_coordinate framework_white() {
    IWeights* weights = nullptr;
    __XYZ_coordinate white{};
    // On any failure the white stays all zero. The white.Y > 99 assertion then stops each test
    // that depends on it.
    if (CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights,
                         reinterpret_cast<void**>(&weights)) != S_OK)
        return white;
    __XYZ_coordinate* answer = nullptr;
    if (weights->WhitePoint(1, 1, &answer) == S_OK) {
        white = *answer;
        // WhitePoint's answer is task memory, so it is copied into white before being freed.
        CoTaskMemFree(answer);
    }
    weights->Release();
    return white;
}

TEST_F(CoordinateTranslations, LabOfTheWhiteOfBlackAndOfFixedPoints) {
    auto* translations = get<ICoordinateTranslations>(IID_ICoordinateTranslations);
    ASSERT_NE(translations, nullptr);
    const __XYZ_coordinate white = framework_white();
    ASSERT_GT(white.Y, 99.0f);
    struct {
        const char* name;
        __XYZ_coordinate XYZ;
        float L, a, b;
    } cases[] = {
        {"the reference white", white, 100.0f, 0.0f, 0.0f},
        {"black, on the linear branch", {0, 0, 0}, 0.0f, 0.0f, 0.0f},
        // Y/Yn = 0.008 lies below the 0.008856 threshold: L = 903.3 * 0.008.
        {"a dark neutral", {white.X * 0.008f, white.Y * 0.008f, white.Z * 0.008f}, 7.2264f, 0, 0},
        // Half the white's Y: L = 116 * 0.5^(1/3) - 16.
        {"a mid neutral", {white.X * 0.5f, white.Y * 0.5f, white.Z * 0.5f}, 76.0693f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        __XYZ_coordinate XYZ = c.XYZ;
        __Lab_coordinate* Lab = nullptr;
        ASSERT_EQ(translations->XYZ_to_Lab(&XYZ, 1, 1, &Lab), S_OK);
        ASSERT_NE(Lab, nullptr);
        EXPECT_NEAR(Lab->L, c.L, 2e-3);
        EXPECT_NEAR(Lab->A, c.a, 2e-3);
        EXPECT_NEAR(Lab->B, c.b, 2e-3);
        CoTaskMemFree(Lab);
    }
}

// Hues must fall in (-pi, pi]. The b = 0, a < 0 case must give pi, never -pi.
TEST_F(CoordinateTranslations, LChHuesAreRadiansInTheHalfOpenCircle) {
    auto* translations = get<ICoordinateTranslations2>(IID_ICoordinateTranslations2);
    ASSERT_NE(translations, nullptr);
    const __XYZ_coordinate w = framework_white();
    const float pi = std::numbers::pi_v<float>;
    struct {
        const char* name;
        __XYZ_coordinate XYZ;
        float h;
    } cases[] = {
        // Equal X and Y ratios make a = 0; more Z makes b negative.
        {"a = 0, b < 0", {w.X * 0.5f, w.Y * 0.5f, w.Z * 0.9f}, -pi / 2},
        // Equal Y and Z ratios make b = 0; less X makes a negative: the hue is pi, not -pi.
        {"b = 0, a < 0", {w.X * 0.25f, w.Y * 0.5f, w.Z * 0.5f}, pi},
        {"a > 0, b = 0", {w.X * 0.75f, w.Y * 0.5f, w.Z * 0.5f}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        __XYZ_coordinate XYZ = c.XYZ;
        __LCh_coordinate* LCh = nullptr;
        ASSERT_EQ(translations->XYZ_to_LCh(&XYZ, 1, 1, &LCh), S_OK);
        ASSERT_NE(LCh, nullptr);
        EXPECT_NEAR(LCh->h, c.h, 1e-5);
        // A chroma above 1 ensures each hue comes from a real colour and not from rounding noise
        // around zero.
        EXPECT_GT(LCh->C, 1.0f);
        // Every case keeps Y at half the white's Y, so L is the mid-neutral value 116 * 0.5^(1/3)
        // - 16 = 76.0693.
        EXPECT_NEAR(LCh->L, 76.0693f, 2e-3);
        CoTaskMemFree(LCh);
    }
}

TEST_F(CoordinateTranslations, AFailureReportsTheSecondInterfaceAndZeroesTheResult) {
    auto* translations = get<ICoordinateTranslations>(IID_ICoordinateTranslations);
    ASSERT_NE(translations, nullptr);
    __XYZ_coordinate XYZ{20, 20, 20};
    // A non-null sentinel shows that the failing call writes null into the result pointer.
    __Lab_coordinate* Lab = reinterpret_cast<__Lab_coordinate*>(8);
    // The Framework knows no illuminant 999, so there is no reference white to work with.
    EXPECT_EQ(translations->XYZ_to_Lab(&XYZ, 999, 1, &Lab), DISP_E_EXCEPTION);
    EXPECT_EQ(Lab, nullptr);
    IErrorInfo* info = nullptr;
    // The error information names ICoordinateTranslations2 even though the call was made through
    // ICoordinateTranslations.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_EQ(guid, IID_ICoordinateTranslations2);
    info->Release();

    // A null input or a null result pointer is refused with E_POINTER.
    EXPECT_EQ(translations->XYZ_to_Lab(nullptr, 1, 1, &Lab), E_POINTER);
    EXPECT_EQ(translations->XYZ_to_Lab(&XYZ, 1, 1, nullptr), E_POINTER);
}

} // namespace
