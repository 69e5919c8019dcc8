#include "framework_fixture.h"

#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/registry.h"
#include "tests/support/test_home.h"

#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using quaspect_test::home;

std::filesystem::path device_file(const char* name) {
    return home() / "CorvantixQUASPECT" / "Framework" / name;
}

// Random colours inside the sRGB gamut as D65-relative XYZ (Y = 100 at white), made with
// LittleCMS's own sRGB profile; `pcs` receives the same colours in its D50 connection space.
std::vector<__XYZ_coordinate> sRGB_colours(std::size_t count, std::vector<cmsCIEXYZ>& pcs) {
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE XYZ = cmsCreateXYZProfile();
    cmsHTRANSFORM to_XYZ =
        cmsCreateTransform(sRGB, TYPE_RGB_DBL, XYZ, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const cmsCIExyY D65_xyY{0.3127, 0.3290, 1.0};
    cmsCIEXYZ D65{};
    cmsxyY2XYZ(&D65, &D65_xyY);
    std::vector<__XYZ_coordinate> out;
    pcs.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const double rgb[3] = {unit(random), unit(random), unit(random)};
        cmsCIEXYZ d50{};
        cmsDoTransform(to_XYZ, rgb, &d50, 1);
        cmsCIEXYZ d65{};
        cmsAdaptToIlluminant(&d65, cmsD50_XYZ(), &D65, &d50);
        pcs.push_back(d50);
        out.push_back({static_cast<float>(100 * d65.X), static_cast<float>(100 * d65.Y),
                       static_cast<float>(100 * d65.Z)});
    }
    cmsDeleteTransform(to_XYZ);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(XYZ);
    return out;
}

TEST_F(framework_test, MonitorListAgreesWithLittleCMSsRGB) {
    auto* monitor =
        create_framework<ITranslate_XYZ_to_MonitorRGB>(IID_ITranslate_XYZ_to_MonitorRGB);
    ASSERT_NE(monitor, nullptr);
    std::vector<cmsCIEXYZ> pcs;
    std::vector<__XYZ_coordinate> colours = sRGB_colours(4000, pcs);
    __XYZ_List list{static_cast<ULONG>(colours.size()), colours.data()};
    __RGB_List* result = nullptr;
    ASSERT_EQ(monitor->TranslateXYZList(&list, 1, 1, 0, 1, &result), S_OK);
    ASSERT_EQ(result->count, colours.size());

    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE XYZ = cmsCreateXYZProfile();
    cmsHTRANSFORM to_RGB =
        cmsCreateTransform(XYZ, TYPE_XYZ_DBL, sRGB, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    int worst = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        double expected[3];
        cmsDoTransform(to_RGB, &pcs[i], expected, 1);
        const __RGB_coordinate& got = result->RGBs[i];
        const int channels[3] = {got.R, got.G, got.B};
        for (int c = 0; c < 3; ++c) {
            const int difference =
                std::abs(channels[c] - static_cast<int>(std::lround(255 * expected[c])));
            worst = std::max(worst, difference);
            ASSERT_LE(difference, 1) << "colour " << i << " channel " << c << ": " << channels[c]
                                     << " against " << 255 * expected[c];
        }
        // Inside the gamut nothing is marked.
        ASSERT_EQ(got.in_gamut, 1) << "colour " << i;
    }
    RecordProperty("worst_code_difference", worst);
    cmsDeleteTransform(to_RGB);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(XYZ);
    CoTaskMemFree(result->RGBs);
    CoTaskMemFree(result);
    monitor->Release();
}

// The list (the fast path) and the record translation (the reference) give the same answer for
// every colour, in gamut or not, marked or clipped, with and without adaptation.
TEST_F(framework_test, ListAndRecordTranslationsAgree) {
    auto* monitor =
        create_framework<ITranslate_XYZ_to_MonitorRGB>(IID_ITranslate_XYZ_to_MonitorRGB);
    auto* printer =
        create_framework<ITranslate_XYZ_to_PrinterRGB>(IID_ITranslate_XYZ_to_PrinterRGB);
    auto* monitor_data = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    auto* printer_data = create_framework<IPrinterCalibrationData>(IID_IPrinterCalibrationData);
    auto* adaptation = create_framework<IChromaticAdaptation>(IID_IChromaticAdaptation);
    ASSERT_TRUE(monitor && printer && monitor_data && printer_data && adaptation);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> component(-5.0f, 120.0f);
    std::vector<__XYZ_coordinate> colours(2000);
    for (auto& c : colours)
        c = {component(random), component(random), component(random)};
    colours[0] = {std::nanf(""), 50, 50}; // a NaN is out of gamut, never a crash
    __XYZ_List list{static_cast<ULONG>(colours.size()), colours.data()};

    struct setting {
        bool printer;
        char adapt;
        char mark;
    };
    for (setting s : {setting{false, 0, 0}, setting{false, 0, 1}, setting{true, 0, 1},
                      setting{true, 0, 0}, setting{false, 1, 1}}) {
        SCOPED_TRACE(std::string(s.printer ? "printer" : "monitor") + " adapt " +
                     std::to_string(s.adapt) + " mark " + std::to_string(s.mark));
        __RGB_List* result = nullptr;
        const HRESULT hr = s.printer
                               ? printer->TranslateXYZList(&list, 3, 1, s.adapt, s.mark, &result)
                               : monitor->TranslateXYZList(&list, 3, 1, s.adapt, s.mark, &result);
        ASSERT_EQ(hr, S_OK);
        std::size_t out_of_gamut = 0;
        int worst = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            __XYZ_coordinate xyz = colours[i];
            if (s.adapt) {
                __XYZ_coordinate* adapted = nullptr;
                ASSERT_EQ(adaptation->AdaptXYZ(&xyz, 3, 1, 1, 2, &adapted), S_OK);
                xyz = *adapted;
                CoTaskMemFree(adapted);
            }
            __RGB_coordinate* record = nullptr;
            char in_gamut = 2;
            const LONG mode = s.mark ? 2 : 5;
            if (s.printer) {
                ASSERT_EQ(printer_data->TranslateXYZRecord(&xyz, 3, 1, 1, mode, &record), S_OK);
                ASSERT_EQ(printer_data->IsInGamut(&xyz, 3, 1, &in_gamut), S_OK);
            } else {
                ASSERT_EQ(monitor_data->TranslateXYZRecord(&xyz, 3, 1, 1, mode, &record), S_OK);
                ASSERT_EQ(monitor_data->IsInGamut(&xyz, 3, 1, &in_gamut), S_OK);
            }
            const __RGB_coordinate& fast = result->RGBs[i];
            // The list rounds through single precision and the tone table; a colour on the gamut
            // border may fall either side.
            if (fast.in_gamut == record->in_gamut) {
                worst = std::max({worst, std::abs(fast.R - record->R), std::abs(fast.G - record->G),
                                  std::abs(fast.B - record->B)});
                EXPECT_EQ(record->in_gamut, in_gamut) << i;
            }
            if (!fast.in_gamut) {
                ++out_of_gamut;
                if (s.mark) {
                    EXPECT_EQ(fast.R + fast.G + fast.B, 0) << i;
                }
            }
            EXPECT_LE(std::max({fast.R, fast.G, fast.B}), 255) << i;
            CoTaskMemFree(record);
        }
        EXPECT_LE(worst, 1);
        // Most of these random colours lie outside either gamut, some inside.
        EXPECT_GT(out_of_gamut, colours.size() / 2);
        EXPECT_LT(out_of_gamut, colours.size());
        CoTaskMemFree(result->RGBs);
        CoTaskMemFree(result);
    }
    monitor->Release();
    printer->Release();
    monitor_data->Release();
    printer_data->Release();
    adaptation->Release();
}

TEST_F(framework_test, DevicesRoundTripAndDiffer) {
    auto* monitor = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    auto* printer = create_framework<IPrinterCalibrationData>(IID_IPrinterCalibrationData);
    ASSERT_TRUE(monitor && printer);

    // Device RGB -> XYZ -> device RGB is the identity on a grid of codes.
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51) {
                __RGB_coordinate rgb{static_cast<WORD>(r), static_cast<WORD>(g),
                                     static_cast<WORD>(b), 0};
                for (bool on_printer : {false, true}) {
                    __XYZ_coordinate* xyz = nullptr;
                    __RGB_coordinate* back = nullptr;
                    if (on_printer) {
                        ASSERT_EQ(printer->TranslateRGBRecord(&rgb, 1, 1, &xyz), S_OK);
                        ASSERT_EQ(printer->TranslateXYZRecord(xyz, 1, 1, 1, 2, &back), S_OK);
                    } else {
                        ASSERT_EQ(monitor->TranslateRGBRecord(&rgb, 1, 1, &xyz), S_OK);
                        ASSERT_EQ(monitor->TranslateXYZRecord(xyz, 1, 1, 1, 2, &back), S_OK);
                    }
                    EXPECT_EQ(back->R, r);
                    EXPECT_EQ(back->G, g);
                    EXPECT_EQ(back->B, b);
                    EXPECT_EQ(back->in_gamut, 1);
                    CoTaskMemFree(xyz);
                    CoTaskMemFree(back);
                }
            }

    // The monitor's white is Y = 100 and its black 0; the printer's paper is darker.
    float luminance = 0;
    ASSERT_EQ(monitor->WhiteLuminance(1, 1, &luminance), S_OK);
    EXPECT_EQ(luminance, 100.0f);
    __RGB_coordinate white{255, 255, 255, 0};
    __XYZ_coordinate* paper = nullptr;
    ASSERT_EQ(printer->TranslateRGBRecord(&white, 1, 1, &paper), S_OK);
    EXPECT_NEAR(paper->Y, 85.0f, 1e-3);
    CoTaskMemFree(paper);

    // Saturated sRGB primaries are inside the monitor's gamut and outside the printer's.
    for (__RGB_coordinate primary : {__RGB_coordinate{255, 0, 0, 0}, __RGB_coordinate{0, 255, 0, 0},
                                     __RGB_coordinate{0, 0, 255, 0}}) {
        __XYZ_coordinate* xyz = nullptr;
        ASSERT_EQ(monitor->TranslateRGBRecord(&primary, 1, 1, &xyz), S_OK);
        char on_monitor = 0, on_printer = 1;
        ASSERT_EQ(monitor->IsInGamut(xyz, 1, 1, &on_monitor), S_OK);
        ASSERT_EQ(printer->IsInGamut(xyz, 1, 1, &on_printer), S_OK);
        EXPECT_EQ(on_monitor, 1);
        EXPECT_EQ(on_printer, 0);
        __RGB_coordinate* marked = nullptr;
        ASSERT_EQ(printer->TranslateXYZRecord(xyz, 1, 1, 1, 2, &marked), S_OK);
        EXPECT_EQ(marked->R + marked->G + marked->B, 0);
        __RGB_coordinate* clipped = nullptr;
        ASSERT_EQ(printer->TranslateXYZRecord(xyz, 1, 1, 1, 5, &clipped), S_OK);
        EXPECT_GT(clipped->R + clipped->G + clipped->B, 0);
        EXPECT_EQ(clipped->in_gamut, 0);
        CoTaskMemFree(marked);
        CoTaskMemFree(clipped);
        CoTaskMemFree(xyz);
    }
    monitor->Release();
    printer->Release();
}

TEST_F(framework_test, EmptyAndInvalidLists) {
    auto* printer =
        create_framework<ITranslate_XYZ_to_PrinterRGB>(IID_ITranslate_XYZ_to_PrinterRGB);
    ASSERT_NE(printer, nullptr);
    __XYZ_List empty{0, nullptr};
    __RGB_List* result = nullptr;
    ASSERT_EQ(printer->TranslateXYZList(&empty, 1, 1, 1, 1, &result), S_OK);
    EXPECT_EQ(result->count, 0u);
    EXPECT_EQ(result->RGBs, nullptr);
    CoTaskMemFree(result);

    __XYZ_List broken{3, nullptr};
    result = reinterpret_cast<__RGB_List*>(1);
    EXPECT_EQ(printer->TranslateXYZList(&broken, 1, 1, 0, 0, &result), E_INVALIDARG);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(printer->TranslateXYZList(nullptr, 1, 1, 0, 0, &result), E_POINTER);
    // Adaptation needs a known pair.
    EXPECT_EQ(printer->TranslateXYZList(&empty, 4, 1, 1, 0, &result), E_INVALIDARG);
    printer->Release();
}

TEST_F(framework_test, DefaultDescriptionsAreInstalledOnFirstUse) {
    auto* monitor = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(std::filesystem::exists(device_file("monitor.txt")));
    EXPECT_TRUE(std::filesystem::exists(device_file("printer.txt")));
    char calibrated = 0;
    LONG time = 0;
    ASSERT_EQ(monitor->IsCalibrated(1, 1, &calibrated), S_OK);
    ASSERT_EQ(monitor->TimeOfLastCalibration(1, 1, &time), S_OK);
    EXPECT_EQ(calibrated, 1);
    EXPECT_EQ(time, 1704067200);
    monitor->Release();
}

TEST_F(framework_test, ABadDescriptionIsAnErrorNamingTheFileAndTheFault) {
    struct row {
        const char* fault;
        std::string text;
        std::string message; // expected in the report, after the file's path
    };
    const std::string valid_tail =
        "White = 0.3127 0.3290\nWhiteLuminance = 100\nToneCurve = sRGB\nCalibrated = yes\n"
        "CalibrationTime = 99\n";
    const std::string primaries =
        "Model = analytic\nRed = 0.64 0.33\nGreen = 0.30 0.60\nBlue = 0.15 0.06\n";
    const row rows[] = {
        {"a line without '='", "Model = analytic\nRed 0.64 0.33\n", " line 2: expected"},
        {"an unknown key", primaries + "Brightness = 3\n", " line 5: unknown key \"Brightness\""},
        {"a chromaticity outside the diagram", primaries + "White = 0.9 0.9\n",
         " line 5: \"White\""},
        {"a key given twice", primaries + "Red = 0.6 0.3\n", " line 5: \"Red\" given twice"},
        {"a missing key", primaries + "WhiteLuminance = 100\n", ": \"White\" is missing"},
        {"a white outside the primaries",
         "Model = analytic\nRed = 0.64 0.33\nGreen = 0.30 0.60\n"
         "Blue = 0.15 0.06\nWhite = 0.7 0.25\nWhiteLuminance = 100\n"
         "ToneCurve = sRGB\nCalibrated = yes\n",
         ": the white lies outside"},
        {"a profile that does not exist", "Model = icc\nProfile = missing.icc\n" + valid_tail,
         ": the profile"},
        {"binary rubbish", std::string("\x00\xff\x10=\x80", 5) + "\n", " line 1:"},
        {"a text far too large", std::string(70000, '#'), "too large"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        quaspect_test::write_file(device_file("monitor.txt"), r.text);
        testing::internal::CaptureStdout();
        void* object = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IMonitorCalibrationData, &object);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(object, nullptr);
        // The caller learns the file and the fault from the error information.
        IErrorInfo* info = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        bstr_holder description;
        info->GetDescription(description.out());
        info->Release();
        EXPECT_EQ(description.utf8().rfind(device_file("monitor.txt").string(), 0), 0u)
            << description.utf8();
        EXPECT_NE(description.utf8().find(r.message), std::string::npos) << description.utf8();
        EXPECT_NE(output.find("***** ERROR: [CorvantixQUASPECT_Framework]: '" +
                              device_file("monitor.txt").string()),
                  std::string::npos)
            << output;
    }
}

TEST_F(framework_test, IccProfileDescription) {
    // An sRGB profile written by LittleCMS, described as an ICC device beside the description.
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    std::filesystem::create_directories(device_file(""));
    ASSERT_TRUE(cmsSaveProfileToFile(sRGB, device_file("display.icc").c_str()));
    cmsCloseProfile(sRGB);
    quaspect_test::write_file(device_file("monitor.txt"),
                              "Model = icc\nProfile = display.icc\nWhite = 0.3127 0.3290\n"
                              "WhiteLuminance = 100\nCalibrated = yes\nCalibrationTime = 42\n");
    auto* data = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    auto* monitor =
        create_framework<ITranslate_XYZ_to_MonitorRGB>(IID_ITranslate_XYZ_to_MonitorRGB);
    ASSERT_TRUE(data && monitor);
    LONG time = 0;
    ASSERT_EQ(data->TimeOfLastCalibration(1, 1, &time), S_OK);
    EXPECT_EQ(time, 42);

    // It agrees with the analytic sRGB model of the default description.
    std::vector<cmsCIEXYZ> pcs;
    std::vector<__XYZ_coordinate> colours = sRGB_colours(500, pcs);
    __XYZ_List list{static_cast<ULONG>(colours.size()), colours.data()};
    __RGB_List* result = nullptr;
    ASSERT_EQ(monitor->TranslateXYZList(&list, 1, 1, 0, 0, &result), S_OK);
    std::filesystem::remove(device_file("monitor.txt"));
    ASSERT_EQ(data->ReloadCalibration(1, 1), S_OK); // installs and reads the default again
    for (std::size_t i = 0; i < colours.size(); ++i) {
        __RGB_coordinate* analytic = nullptr;
        ASSERT_EQ(data->TranslateXYZRecord(&colours[i], 1, 1, 1, 5, &analytic), S_OK);
        EXPECT_LE(std::abs(analytic->R - result->RGBs[i].R), 1) << i;
        EXPECT_LE(std::abs(analytic->G - result->RGBs[i].G), 1) << i;
        EXPECT_LE(std::abs(analytic->B - result->RGBs[i].B), 1) << i;
        CoTaskMemFree(analytic);
    }
    ASSERT_EQ(data->TimeOfLastCalibration(1, 1, &time), S_OK);
    EXPECT_EQ(time, 1704067200);
    CoTaskMemFree(result->RGBs);
    CoTaskMemFree(result);
    data->Release();
    monitor->Release();
}

TEST(framework_registration, CreatedOnlyWhileRegistered) {
    CoInitialize(nullptr);
    void* object = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights, &object),
        REGDB_E_CLASSNOTREG);
    ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
    const std::string key = "CLSID\\" + guid_format(CLSID_Framework) + "\\InprocServer32";
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, key), FRAMEWORK_PATH);
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, key, "ThreadingModel"), "Both");
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "CorvantixQUASPECT.Framework.1\\CLSID"),
              guid_format(CLSID_Framework));
    ASSERT_EQ(
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights, &object),
        S_OK);
    static_cast<IUnknown*>(object)->Release();

    ASSERT_EQ(unregister_module(FRAMEWORK_PATH), S_OK);
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + guid_format(CLSID_Framework)));
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CorvantixQUASPECT.Framework.1"));
    EXPECT_EQ(
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights, &object),
        REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

} // namespace
