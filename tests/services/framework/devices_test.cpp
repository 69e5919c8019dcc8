/*
 * Checks the device side of the framework: XYZ to monitor and printer RGB against LittleCMS
 * transforms, agreement between the list and per-record translations, device round trips,
 * rejection of broken lists and bad device descriptions, ICC-profile descriptions (matrix/shaper
 * and lookup-table), and COM registration. Device descriptions are text files in the test home's
 * Framework folder (device_file). Tests write monitor.txt or printer.txt before creating the
 * framework object, because the object reads them when it is created; ReloadCalibration reads them
 * again. Fixed random seeds make the colour sets the same on every run. LittleCMS profiles and
 * transforms give the reference values.
 */
#include "framework_fixture.h"

#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/registry.h"
#include "services/framework/device.h"
#include "tests/support/test_home.h"

#include <lcms2.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using quaspect_test::home;

// `device_file("")` names the folder itself, which is how the tests create it.
std::filesystem::path device_file(const char* name) {
    return home() / "CorvantixQUASPECT" / "Framework" / name;
}

// Random colours inside the sRGB gamut as D65-relative XYZ (Y = 100 at white), made with
// LittleCMS's own sRGB profile; `pcs` receives the same colours in its D50 connection space.
std::vector<__XYZ_coordinate> sRGB_colours(std::size_t count, std::vector<cmsCIEXYZ>& pcs) {
    // With relative colorimetric intent, LittleCMS's sRGB-to-XYZ transform yields D50
    // connection-space XYZ with Y = 1 at white.
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE XYZ = cmsCreateXYZProfile();
    cmsHTRANSFORM to_XYZ =
        cmsCreateTransform(sRGB, TYPE_RGB_DBL, XYZ, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // A fixed seed, so two calls with the same count return the same colours.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const cmsCIExyY D65_xyY{0.3127, 0.3290, 1.0};
    cmsCIEXYZ D65{};
    // The D65 white as XYZ with Y = 1, the target of the adaptation below.
    cmsxyY2XYZ(&D65, &D65_xyY);
    std::vector<__XYZ_coordinate> out;
    pcs.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const double rgb[3] = {unit(random), unit(random), unit(random)};
        cmsCIEXYZ d50{};
        cmsDoTransform(to_XYZ, rgb, &d50, 1);
        cmsCIEXYZ d65{};
        // The source white is D50 and the destination D65, taking the connection-space value to
        // D65-relative XYZ.
        cmsAdaptToIlluminant(&d65, cmsD50_XYZ(), &D65, &d50);
        // The D50 value is kept so the inverse transform in the caller can take it directly.
        pcs.push_back(d50);
        // Scaled to the framework's convention of Y = 100 at white, and stored in single
        // precision.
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
    // Pair 1/1 with adaptation off (the colours are already D65-relative) and marking on. All
    // colours are in gamut, so marking must leave them untouched.
    ASSERT_EQ(monitor->TranslateXYZList(&list, 1, 1, 0, 1, &result), S_OK);
    ASSERT_EQ(result->count, colours.size());

    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE XYZ = cmsCreateXYZProfile();
    cmsHTRANSFORM to_RGB =
        cmsCreateTransform(XYZ, TYPE_XYZ_DBL, sRGB, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    int worst = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        double expected[3];
        // The reference: LittleCMS's own XYZ-to-sRGB transform of the same D50 value, rounded to
        // 8-bit codes below.
        cmsDoTransform(to_RGB, &pcs[i], expected, 1);
        const __RGB_coordinate& got = result->RGBs[i];
        const int channels[3] = {got.R, got.G, got.B};
        for (int c = 0; c < 3; ++c) {
            const int difference =
                std::abs(channels[c] - static_cast<int>(std::lround(255 * expected[c])));
            worst = std::max(worst, difference);
            // ASSERT stops at the first colour off by more than one code.
            ASSERT_LE(difference, 1) << "colour " << i << " channel " << c << ": " << channels[c]
                                     << " against " << 255 * expected[c];
        }
        // Inside the gamut nothing is marked.
        ASSERT_EQ(got.in_gamut, 1) << "colour " << i;
    }
    // The largest code difference is recorded in the test report, not only bounded.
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
    // Components from -5 to 120 give many negative or brighter-than-white colours, so most fall
    // outside both gamuts.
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
    // Monitor and printer each run with marking off and on. Adaptation is tried once, on the
    // monitor with marking on.
    for (setting s : {setting{false, 0, 0}, setting{false, 0, 1}, setting{true, 0, 1},
                      setting{true, 0, 0}, setting{false, 1, 1}}) {
        SCOPED_TRACE(std::string(s.printer ? "printer" : "monitor") + " adapt " +
                     std::to_string(s.adapt) + " mark " + std::to_string(s.mark));
        __RGB_List* result = nullptr;
        // Pair 3/1 (A/2), so turning adaptation on actually moves the colours.
        const HRESULT hr = s.printer
                               ? printer->TranslateXYZList(&list, 3, 1, s.adapt, s.mark, &result)
                               : monitor->TranslateXYZList(&list, 3, 1, s.adapt, s.mark, &result);
        ASSERT_EQ(hr, S_OK);
        std::size_t out_of_gamut = 0;
        int worst = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            __XYZ_coordinate xyz = colours[i];
            // The reference adapts each colour on its own with the same target as the list, then
            // translates the adapted value.
            if (s.adapt) {
                __XYZ_coordinate* adapted = nullptr;
                ASSERT_EQ(adaptation->AdaptXYZ(&xyz, 3, 1, 1, 2, &adapted), S_OK);
                xyz = *adapted;
                CoTaskMemFree(adapted);
            }
            __RGB_coordinate* record = nullptr;
            // The preset 2 matches neither answer, so an untouched flag cannot pass.
            char in_gamut = 2;
            // Mode 2 marks out-of-gamut colours as black; mode 5 clips them. These match the
            // list's mark 1 and mark 0.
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
                // The gamut query must agree with the record translation's flag.
                EXPECT_EQ(record->in_gamut, in_gamut) << i;
            }
            if (!fast.in_gamut) {
                ++out_of_gamut;
                if (s.mark) {
                    // A marked colour has all three channels at zero, so their sum is 0.
                    EXPECT_EQ(fast.R + fast.G + fast.B, 0) << i;
                }
            }
            // Even clipped and NaN colours stay within 8-bit codes.
            EXPECT_LE(std::max({fast.R, fast.G, fast.B}), 255) << i;
            CoTaskMemFree(record);
        }
        // The largest disagreement over all colours where the flags matched.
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
                        // Mode 2 marks out-of-gamut colours, so a round trip that lands in gamut
                        // comes back unmarked and exact.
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
    // The monitor's white luminance must be exactly 100, with no tolerance.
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
        // Each flag starts at the opposite of the expected answer, so only a call that writes it
        // can pass.
        char on_monitor = 0, on_printer = 1;
        ASSERT_EQ(monitor->IsInGamut(xyz, 1, 1, &on_monitor), S_OK);
        ASSERT_EQ(printer->IsInGamut(xyz, 1, 1, &on_printer), S_OK);
        EXPECT_EQ(on_monitor, 1);
        EXPECT_EQ(on_printer, 0);
        __RGB_coordinate* marked = nullptr;
        ASSERT_EQ(printer->TranslateXYZRecord(xyz, 1, 1, 1, 2, &marked), S_OK);
        // Mode 2 marks the out-of-gamut primary as black.
        EXPECT_EQ(marked->R + marked->G + marked->B, 0);
        __RGB_coordinate* clipped = nullptr;
        // Mode 5 clips to a non-black colour but still reports it as out of gamut.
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
    // An empty list succeeds, with a count of 0 and no RGB array, so only the list header is
    // freed.
    ASSERT_EQ(printer->TranslateXYZList(&empty, 1, 1, 1, 1, &result), S_OK);
    EXPECT_EQ(result->count, 0u);
    EXPECT_EQ(result->RGBs, nullptr);
    CoTaskMemFree(result);

    // A non-zero count with no colours is rejected. The sentinel 1 proves the out pointer is reset
    // to null.
    __XYZ_List broken{3, nullptr};
    result = reinterpret_cast<__RGB_List*>(1);
    EXPECT_EQ(printer->TranslateXYZList(&broken, 1, 1, 0, 0, &result), E_INVALIDARG);
    EXPECT_EQ(result, nullptr);
    // A null list is E_POINTER, distinct from the E_INVALIDARG of a malformed one.
    EXPECT_EQ(printer->TranslateXYZList(nullptr, 1, 1, 0, 0, &result), E_POINTER);
    // Adaptation needs a known pair.
    EXPECT_EQ(printer->TranslateXYZList(&empty, 10, 1, 1, 0, &result), E_INVALIDARG);
    printer->Release();
}

TEST_F(framework_test, DefaultDescriptionsAreInstalledOnFirstUse) {
    auto* monitor = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    ASSERT_NE(monitor, nullptr);
    // Creating the object is enough for both description files to exist.
    EXPECT_TRUE(std::filesystem::exists(device_file("monitor.txt")));
    EXPECT_TRUE(std::filesystem::exists(device_file("printer.txt")));
    char calibrated = 0;
    LONG time = 0;
    ASSERT_EQ(monitor->IsCalibrated(1, 1, &calibrated), S_OK);
    ASSERT_EQ(monitor->TimeOfLastCalibration(1, 1, &time), S_OK);
    EXPECT_EQ(calibrated, 1);
    // The calibration time of the default description.
    EXPECT_EQ(time, 1704067200);
    monitor->Release();
}

TEST_F(framework_test, ABadDescriptionIsAnErrorNamingTheFileAndTheFault) {
    // One broken description, with a phrase that must appear in the error text.
    struct row {
        const char* fault;
        std::string text;
        std::string message; // expected in the report, after the file's path
    };
    // Keys that complete an icc description after its Model and Profile lines.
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
        // Opening a FIFO for reading would wait for a writer for ever.
        {"a profile that is a FIFO", "Model = icc\nProfile = pipe.icc\n" + valid_tail,
         "pipe.icc is not a regular file"},
        {"a profile whose colorants are -32768 and 32767",
         "Model = icc\nProfile = absurd.icc\n" + valid_tail,
         "absurd.icc has a colorant component of -32768, beyond +-2"},
        {"binary rubbish", std::string("\x00\xff\x10=\x80", 5) + "\n", " line 1:"},
        {"a text far too large", std::string(70000, '#'), "too large"},
    };
    // The Framework folder must exist before the FIFO and the profile are made in it.
    std::filesystem::create_directories(device_file(""));
    ASSERT_EQ(::mkfifo(device_file("pipe.icc").c_str(), 0600), 0);
    {
        // A normal gamma-2.2 RGB profile whose red colorant tag is then overwritten with -32768
        // and 32767, the ends of the ICC s15Fixed16 range.
        const cmsCIExyY white{0.3457, 0.3585, 1.0};
        const cmsCIExyYTRIPLE colorants{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE absurd = cmsCreateRGBProfile(&white, &colorants, curves);
        cmsFreeToneCurve(gamma);
        cmsCIEXYZ red{-32768.0, 32767.0, -32768.0};
        ASSERT_TRUE(cmsWriteTag(absurd, cmsSigRedColorantTag, &red));
        ASSERT_TRUE(cmsSaveProfileToFile(absurd, device_file("absurd.icc").c_str()));
        cmsCloseProfile(absurd);
    }
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        // Each row overwrites monitor.txt, so every creation reads only that row's text.
        quaspect_test::write_file(device_file("monitor.txt"), r.text);
        // Standard output is captured to check the logged error line as well as the returned
        // error.
        testing::internal::CaptureStdout();
        void* object = nullptr;
        // Called directly so that both the HRESULT and a null out pointer can be checked.
        const HRESULT hr = CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IMonitorCalibrationData, &object);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(object, nullptr);
        // The caller learns the file and the fault from the error information.
        IErrorInfo* info = nullptr;
        // The failed creation leaves error information for the calling thread, and it carries the
        // description.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        bstr_holder description;
        info->GetDescription(description.out());
        info->Release();
        // rfind at position 0 returns 0 only when the description begins with the file's path.
        EXPECT_EQ(description.utf8().rfind(device_file("monitor.txt").string(), 0), 0u)
            << description.utf8();
        EXPECT_NE(description.utf8().find(r.message), std::string::npos) << description.utf8();
        // The log line carries the file's path right after a fixed error prefix.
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
    // The profile sits in the Framework folder, and the description names it by file name alone.
    ASSERT_TRUE(cmsSaveProfileToFile(sRGB, device_file("display.icc").c_str()));
    cmsCloseProfile(sRGB);
    // This icc description has no ToneCurve key.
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
    // Translated under the ICC description with marking off.
    ASSERT_EQ(monitor->TranslateXYZList(&list, 1, 1, 0, 0, &result), S_OK);
    std::filesystem::remove(device_file("monitor.txt"));
    // With monitor.txt removed, reloading installs the default analytic description and reads it.
    ASSERT_EQ(data->ReloadCalibration(1, 1), S_OK); // installs and reads the default again
    for (std::size_t i = 0; i < colours.size(); ++i) {
        __RGB_coordinate* analytic = nullptr;
        // Mode 5 clips, matching the unmarked list translated earlier.
        ASSERT_EQ(data->TranslateXYZRecord(&colours[i], 1, 1, 1, 5, &analytic), S_OK);
        EXPECT_LE(std::abs(analytic->R - result->RGBs[i].R), 1) << i;
        EXPECT_LE(std::abs(analytic->G - result->RGBs[i].G), 1) << i;
        EXPECT_LE(std::abs(analytic->B - result->RGBs[i].B), 1) << i;
        CoTaskMemFree(analytic);
    }
    ASSERT_EQ(data->TimeOfLastCalibration(1, 1, &time), S_OK);
    // The time is now the default description's, which proves the reload took effect.
    EXPECT_EQ(time, 1704067200);
    CoTaskMemFree(result->RGBs);
    CoTaskMemFree(result);
    data->Release();
    monitor->Release();
}

// Debian's icc-profiles-free, installed by scripts/setup.sh.
const std::filesystem::path system_profiles = "/usr/share/color/icc";

// A device description of an ICC profile with a D65 white of luminance 100.
std::string icc_description(const std::filesystem::path& profile) {
    // The same keys as the icc rows above, without ToneCurve, with calibration time 42.
    return "Model = icc\nProfile = " + profile.string() +
           "\nWhite = 0.3127 0.3290\nWhiteLuminance = 100\nCalibrated = yes\n"
           "CalibrationTime = 42\n";
}

// Linear sRGB (IEC 61966-2-1) to D65-relative XYZ with Y = 100 at white.
__XYZ_coordinate XYZ_of_linear_sRGB(const std::array<double, 3>& rgb) {
    // The rows give X, Y and Z. The Y row sums to 1.0, so (1, 1, 1) gives Y = 100. The X and Z
    // rows sum to 0.9505 and 1.089, giving the D65 white of about 95.05, 100, 108.9. No tone curve
    // is applied, because the inputs are linear.
    const double m[3][3] = {
        {0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
    __XYZ_coordinate out{};
    // Pointers to the three fields let one loop over the matrix rows fill them.
    float* xyz[3] = {&out.X, &out.Y, &out.Z};
    for (int r = 0; r < 3; ++r)
        *xyz[r] =
            static_cast<float>(100 * (m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2]));
    return out;
}

// `count` random linear sRGB colours, the first half inside the unit cube, the second half with
// at least one component outside it (in -0.4 .. 1.4).
std::vector<std::array<double, 3>> linear_sRGB_colours(std::size_t count) {
    // A fixed seed, so every test gets the same colours.
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> inside(0.0, 1.0);
    std::uniform_real_distribution<double> wide(-0.4, 1.4);
    std::vector<std::array<double, 3>> out;
    // The first count / 2 colours; an odd count gives the second half one more.
    while (out.size() < count / 2)
        out.push_back({inside(random), inside(random), inside(random)});
    // A draw with all three components inside 0 to 1 is thrown away. About (1 / 1.8)³, or 17 %, of
    // draws are.
    while (out.size() < count) {
        const std::array<double, 3> c{wide(random), wide(random), wide(random)};
        if (std::any_of(c.begin(), c.end(), [](double v) { return v < 0 || v > 1; }))
            out.push_back(c);
    }
    return out;
}

// Translates a list on the monitor as currently described.
std::vector<__RGB_coordinate> monitor_list(const std::vector<__XYZ_coordinate>& colours,
                                           char mark) {
    // A new object each call, so it reads monitor.txt as it stands now.
    auto* monitor =
        create_framework<ITranslate_XYZ_to_MonitorRGB>(IID_ITranslate_XYZ_to_MonitorRGB);
    std::vector<__RGB_coordinate> out;
    // An empty result makes the callers' size assertions fail.
    if (!monitor)
        return out;
    // A copy, because the list holds a non-const pointer into its colours.
    std::vector<__XYZ_coordinate> input = colours;
    __XYZ_List list{static_cast<ULONG>(input.size()), input.data()};
    __RGB_List* result = nullptr;
    // Pair 1/1 without adaptation, because the colours are already D65-relative.
    EXPECT_EQ(monitor->TranslateXYZList(&list, 1, 1, 0, mark, &result), S_OK);
    // Left null when the call fails, in which case nothing is copied or freed.
    if (result) {
        out.assign(result->RGBs, result->RGBs + result->count);
        CoTaskMemFree(result->RGBs);
        CoTaskMemFree(result);
    }
    monitor->Release();
    return out;
}

// The ICC sRGB monitor answers like the analytic sRGB monitor: the same device values (within
// one code) and the same gamut flags, in the list, the record translation and the gamut query.
TEST_F(framework_test, IccsRGBMonitorAgreesWithTheAnalyticOneOnValuesAndGamut) {
    const std::filesystem::path sRGB = system_profiles / "sRGB.icc";
    ASSERT_TRUE(std::filesystem::exists(sRGB)) << sRGB << ": run scripts/setup.sh";
    const auto linear = linear_sRGB_colours(1000);
    std::vector<__XYZ_coordinate> colours;
    for (const auto& c : linear)
        colours.push_back(XYZ_of_linear_sRGB(c));

    // Translated before monitor.txt is overwritten, so this uses the default analytic description.
    const auto analytic = monitor_list(colours, 0); // the default description
    quaspect_test::write_file(device_file("monitor.txt"), icc_description(sRGB));
    const auto icc = monitor_list(colours, 0);
    const auto icc_marked = monitor_list(colours, 1);
    ASSERT_EQ(analytic.size(), colours.size());
    ASSERT_EQ(icc.size(), colours.size());
    ASSERT_EQ(icc_marked.size(), colours.size());

    // Created after the ICC description was written, so the record and gamut queries below use the
    // profile.
    auto* data = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    ASSERT_NE(data, nullptr);
    // The profile's colorants are rounded to 16-bit fractions and adapted to D50 by its maker:
    // near the gamut edges its linear values differ from the analytic ones by up to about 5e-4. A
    // colour whose linear value lies within a hair (1e-3) of the edge of the tolerance band may
    // fall either way and is left out of the flag comparison.
    constexpr double hair = 1e-3;
    std::size_t compared = 0, outside = 0, excepted = 0;
    int worst = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "colour " << i << ": linear sRGB " << linear[i][0] << " "
                                        << linear[i][1] << " " << linear[i][2]);
        const __RGB_coordinate& a = analytic[i];
        const __RGB_coordinate& b = icc[i];
        worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
        EXPECT_LE(std::abs(a.R - b.R), 1);
        EXPECT_LE(std::abs(a.G - b.G), 1);
        EXPECT_LE(std::abs(a.B - b.B), 1);

        __RGB_coordinate* record = nullptr;
        char in_gamut = 2;
        ASSERT_EQ(data->TranslateXYZRecord(&colours[i], 1, 1, 0, 5, &record), S_OK);
        ASSERT_EQ(data->IsInGamut(&colours[i], 1, 1, &in_gamut), S_OK);
        // The record flag, the gamut query and the marked list must all agree with the unmarked
        // ICC list.
        EXPECT_EQ(record->in_gamut, b.in_gamut);
        EXPECT_EQ(in_gamut, b.in_gamut);
        EXPECT_EQ(icc_marked[i].in_gamut, b.in_gamut);
        if (!b.in_gamut) {
            EXPECT_EQ(icc_marked[i].R + icc_marked[i].G + icc_marked[i].B, 0);
        }
        CoTaskMemFree(record);

        // The flag boundary is taken to lie at -gamut_tolerance and 1 + gamut_tolerance in linear
        // sRGB. A component within the hair of either bound counts as near the edge.
        const bool near_edge = std::any_of(linear[i].begin(), linear[i].end(), [&](double v) {
            return std::abs(v + framework::gamut_tolerance) < hair ||
                   std::abs(v - 1 - framework::gamut_tolerance) < hair;
        });
        if (near_edge) {
            ++excepted;
            continue;
        }
        ++compared;
        outside += a.in_gamut ? 0 : 1;
        EXPECT_EQ(a.in_gamut, b.in_gamut);
    }
    RecordProperty("worst_code_difference", worst);
    RecordProperty("excepted_near_edge", static_cast<int>(excepted));
    // At most 10 of the 1000 colours may be set aside as near the edge.
    EXPECT_GE(compared, 990u);
    EXPECT_GE(outside, 490u); // the outside half is out of gamut on both
    data->Release();
}

// Writes an RGB matrix/shaper profile with sRGB's primaries and the same sampled tone curve
// (a 1024-entry table of gamma `gamma`) on each channel.
void write_table_curve_profile(const std::filesystem::path& path, double gamma) {
    // Entry i is round(65535 · (i / 1023)^gamma). For i = 511 and gamma 1.8 this is about 18790.
    std::vector<cmsUInt16Number> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(
            std::lround(65535 * std::pow(static_cast<double>(i) / (table.size() - 1), gamma)));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 1024, table.data());
    // The same curve serves all three channels.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
}

// A monitor described by a matrix/shaper profile gives LittleCMS's own device values for the
// profile (within one code), for colours inside and far outside its gamut, whatever kind of
// tone curve the profile holds: parametric (sRGB), a pure gamma (Adobe RGB), the L* curve, and
// sampled tables.
TEST_F(framework_test, MatrixShaperProfilesGiveLittleCMSsDeviceValues) {
    write_table_curve_profile(device_file("table_1_8.icc"), 1.8);
    write_table_curve_profile(device_file("table_2_6.icc"), 2.6);
    const std::filesystem::path profiles[] = {
        system_profiles / "sRGB.icc", system_profiles / "compatibleWithAdobeRGB1998.icc",
        system_profiles / "LStar-RGB.icc", device_file("table_1_8.icc"),
        device_file("table_2_6.icc")};

    const auto linear = linear_sRGB_colours(1000);
    std::vector<__XYZ_coordinate> colours;
    for (const auto& c : linear)
        colours.push_back(XYZ_of_linear_sRGB(c));
    // The device's own connection: D65-relative XYZ (Y = 100) adapted to D50 with Y = 1.
    const cmsCIExyY D65_xyY{0.3127, 0.3290, 1.0};
    cmsCIEXYZ D65{};
    cmsxyY2XYZ(&D65, &D65_xyY);

    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile.string());
        // The profile must exist before the description that names it is written.
        ASSERT_TRUE(std::filesystem::exists(profile)) << "run scripts/setup.sh";
        // Each profile replaces the description, so monitor_list reads it afresh.
        quaspect_test::write_file(device_file("monitor.txt"), icc_description(profile));
        const auto got = monitor_list(colours, 0);
        ASSERT_EQ(got.size(), colours.size());

        // The reference is LittleCMS's own transform from XYZ into the profile.
        cmsHPROFILE device = cmsOpenProfileFromFile(profile.c_str(), "r");
        cmsHPROFILE XYZ = cmsCreateXYZProfile();
        cmsHTRANSFORM to_device = cmsCreateTransform(XYZ, TYPE_XYZ_DBL, device, TYPE_RGB_DBL,
                                                     INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_NE(to_device, nullptr);
        int worst = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // The inverse of the colour set's scaling: Y = 100 back to 1, then adapted from D65 to
            // D50 for the connection space.
            const cmsCIEXYZ relative{colours[i].X / 100.0, colours[i].Y / 100.0,
                                     colours[i].Z / 100.0};
            cmsCIEXYZ pcs{};
            cmsAdaptToIlluminant(&pcs, &D65, cmsD50_XYZ(), &relative);
            double expected[3];
            cmsDoTransform(to_device, &pcs, expected, 1);
            const int codes[3] = {got[i].R, got[i].G, got[i].B};
            for (int c = 0; c < 3; ++c) {
                // Clamped to 0 to 1 before rounding, the range the list returns with marking off,
                // so far-outside colours compare against their clipped codes.
                const double clipped = std::clamp(expected[c], 0.0, 1.0);
                const int difference =
                    std::abs(codes[c] - static_cast<int>(std::lround(255 * clipped)));
                worst = std::max(worst, difference);
            }
        }
        EXPECT_LE(worst, 1);
        cmsDeleteTransform(to_device);
        cmsCloseProfile(XYZ);
        cmsCloseProfile(device);
    }
}

// A saturated green inside Adobe RGB (1998) lies outside sRGB: a printer described by the Adobe
// RGB profile holds it, a monitor described by the sRGB profile does not, in every translation.
TEST_F(framework_test, AdobeRgbGreenIsInGamutOnlyUnderTheAdobeRgbProfile) {
    const std::filesystem::path sRGB = system_profiles / "sRGB.icc";
    const std::filesystem::path adobe = system_profiles / "compatibleWithAdobeRGB1998.icc";
    ASSERT_TRUE(std::filesystem::exists(sRGB) && std::filesystem::exists(adobe))
        << "run scripts/setup.sh";
    // Both descriptions are written before any object is created, so each object reads them.
    quaspect_test::write_file(device_file("monitor.txt"), icc_description(sRGB));
    quaspect_test::write_file(device_file("printer.txt"), icc_description(adobe));
    auto* monitor =
        create_framework<ITranslate_XYZ_to_MonitorRGB>(IID_ITranslate_XYZ_to_MonitorRGB);
    auto* printer =
        create_framework<ITranslate_XYZ_to_PrinterRGB>(IID_ITranslate_XYZ_to_PrinterRGB);
    auto* monitor_data = create_framework<IMonitorCalibrationData>(IID_IMonitorCalibrationData);
    auto* printer_data = create_framework<IPrinterCalibrationData>(IID_IPrinterCalibrationData);
    ASSERT_TRUE(monitor && printer && monitor_data && printer_data);

    // Linear Adobe RGB 0.05, 0.8, 0.05 (D65): XYZ by the Adobe RGB (1998) primaries; its linear
    // sRGB red is about -0.25.
    __XYZ_coordinate green{18.66f, 52.06f, 10.75f};
    // And a mid grey, inside both.
    __XYZ_coordinate grey{0.3127f / 0.3290f * 20, 20, (1 - 0.3127f - 0.3290f) / 0.3290f * 20};
    // A colour with the gamut answer expected on each device.
    struct row {
        const char* name;
        __XYZ_coordinate XYZ;
        bool on_monitor;
        bool on_printer;
    };
    for (row r : {row{"green", green, false, true}, row{"grey", grey, true, true}}) {
        SCOPED_TRACE(r.name);
        char in = 2;
        ASSERT_EQ(monitor_data->IsInGamut(&r.XYZ, 1, 1, &in), S_OK);
        // The char flag is compared with a bool, so in must be exactly 1 or 0.
        EXPECT_EQ(in, r.on_monitor);
        ASSERT_EQ(printer_data->IsInGamut(&r.XYZ, 1, 1, &in), S_OK);
        EXPECT_EQ(in, r.on_printer);
        WORD R = 0, G = 0, B = 0;
        // The single-colour translation must report the same monitor gamut as the gamut query.
        ASSERT_EQ(monitor->TranslateXYZ(r.XYZ.X, r.XYZ.Y, r.XYZ.Z, 1, 1, 0, &R, &G, &B, &in), S_OK);
        EXPECT_EQ(in, r.on_monitor);
        __XYZ_coordinate item = r.XYZ;
        __XYZ_List list{1, &item};
        __RGB_List* result = nullptr;
        // Marking on, with a one-colour list.
        ASSERT_EQ(printer->TranslateXYZList(&list, 1, 1, 0, 1, &result), S_OK);
        EXPECT_EQ(result->RGBs[0].in_gamut, r.on_printer);
        CoTaskMemFree(result->RGBs);
        CoTaskMemFree(result);
        ASSERT_EQ(monitor->TranslateXYZList(&list, 1, 1, 0, 1, &result), S_OK);
        EXPECT_EQ(result->RGBs[0].in_gamut, r.on_monitor);
        CoTaskMemFree(result->RGBs);
        CoTaskMemFree(result);
    }
    monitor->Release();
    printer->Release();
    monitor_data->Release();
    printer_data->Release();
}

// Samples an sRGB transform of LittleCMS into a 33-point colour lookup table.
cmsInt32Number sample_transform(const cmsUInt16Number in[], cmsUInt16Number out[],
                                void* transform) {
    // Called once for each grid node with its 16-bit input. The transform arrives through the
    // cargo pointer, and returning TRUE continues the sampling.
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
    return TRUE;
}

cmsPipeline* lookup_table(cmsHTRANSFORM transform) {
    // A 3-in, 3-out pipeline holding one lookup table.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    // 33 grid points per axis, 33³ = 35937 nodes.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    cmsStageSampleCLut16bit(table, sample_transform, transform, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    return pipeline;
}

// Writes an sRGB display profile made of lookup tables only (Lab connection space, one table
// each way), as LUT-based profiles are made from measurements.
void write_lut_sRGB_profile(const std::filesystem::path& path) {
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE Lab = cmsCreateLab4Profile(nullptr);
    // The 16-bit Lab version 2 encoding, matching the profile version set below.
    cmsHTRANSFORM to_Lab =
        cmsCreateTransform(sRGB, TYPE_RGB_16, Lab, TYPE_LabV2_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM to_RGB =
        cmsCreateTransform(Lab, TYPE_LabV2_16, sRGB, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1); // lut16 tables, in the version 2 Lab encoding
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    // The connection space's own D50 white as the media white point.
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* A2B = lookup_table(to_Lab);
    cmsPipeline* B2A = lookup_table(to_RGB);
    // A2B0 maps device to Lab and B2A0 maps Lab back, each a sampled table of the LittleCMS sRGB
    // transform.
    cmsWriteTag(profile, cmsSigAToB0Tag, A2B);
    cmsWriteTag(profile, cmsSigBToA0Tag, B2A);
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsPipelineFree(A2B);
    cmsPipelineFree(B2A);
    cmsCloseProfile(profile);
    cmsDeleteTransform(to_Lab);
    cmsDeleteTransform(to_RGB);
    cmsCloseProfile(Lab);
    cmsCloseProfile(sRGB);
}

// CIELab of D65-relative XYZ (Y = 100 at white).
cmsCIELab Lab_of(const __XYZ_coordinate& c) {
    // Y is brought back to 1 and D65 is the reference white, so the white itself gives L* = 100.
    const cmsCIEXYZ XYZ{c.X / 100.0, c.Y / 100.0, c.Z / 100.0};
    const cmsCIExyY D65_xyY{0.3127, 0.3290, 1.0};
    cmsCIEXYZ D65{};
    cmsxyY2XYZ(&D65, &D65_xyY);
    cmsCIELab Lab{};
    cmsXYZ2Lab(&D65, &Lab, &XYZ);
    return Lab;
}

// A LUT profile answers by its round trip: colours well inside sRGB are in gamut, colours well
// outside are out of gamut. Within twice the round-trip limit of the gamut edge the tables'
// interpolation decides, and those colours are left out.
TEST_F(framework_test, LutProfileAnswersTheGamutByItsRoundTrip) {
    write_lut_sRGB_profile(device_file("lut_sRGB.icc"));
    // The profile is named by file name alone, relative to the Framework folder.
    quaspect_test::write_file(device_file("monitor.txt"), icc_description("lut_sRGB.icc"));
    const auto linear = linear_sRGB_colours(1000);
    std::vector<__XYZ_coordinate> colours;
    for (const auto& c : linear)
        colours.push_back(XYZ_of_linear_sRGB(c));
    // Marking off, with only the flags examined.
    const auto lut = monitor_list(colours, 0);
    ASSERT_EQ(lut.size(), colours.size());

    // A colour's distance from the gamut edge: outside, its colour difference from its clipped
    // self; inside, the least difference from the colours with one component moved to the
    // nearer face of the cube.
    auto edge_distance = [](const std::array<double, 3>& rgb, bool in_cube) {
        const cmsCIELab Lab = Lab_of(XYZ_of_linear_sRGB(rgb));
        double distance = 1e9;
        // An outside colour has a single candidate, all components clamped, so the loop runs once.
        for (int c = 0; c < (in_cube ? 3 : 1); ++c) {
            std::array<double, 3> moved = rgb;
            if (in_cube)
                moved[c] = moved[c] < 0.5 ? 0 : 1;
            else
                for (double& v : moved)
                    v = std::clamp(v, 0.0, 1.0);
            const cmsCIELab edge = Lab_of(XYZ_of_linear_sRGB(moved));
            // cmsDeltaE is the plain Euclidean distance in CIELab.
            distance = std::min(distance, cmsDeltaE(&Lab, &edge));
        }
        return distance;
    };
    std::size_t inside = 0, outside = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "colour " << i << ": linear sRGB " << linear[i][0] << " "
                                        << linear[i][1] << " " << linear[i][2]);
        const bool in_cube = std::all_of(linear[i].begin(), linear[i].end(),
                                         [](double v) { return v >= 0 && v <= 1; });
        const double distance = edge_distance(linear[i], in_cube);
        // Colours within twice the round-trip limit of the edge are skipped, because table
        // interpolation may place them either side.
        if (distance <= 2 * framework::icc_round_trip_limit)
            continue;
        ++(in_cube ? inside : outside);
        EXPECT_EQ(lut[i].in_gamut, in_cube ? 1 : 0) << "distance from the edge " << distance;
    }
    RecordProperty("inside", static_cast<int>(inside));
    RecordProperty("outside", static_cast<int>(outside));
    // At least 300 decided colours on each side keep the test from passing on skipped colours
    // alone.
    EXPECT_GE(inside, 300u);
    EXPECT_GE(outside, 300u);
}

// No fixture: this test initialises COM itself, and the class is unregistered when it starts.
TEST(framework_registration, CreatedOnlyWhileRegistered) {
    CoInitialize(nullptr);
    void* object = nullptr;
    // Before registration the class cannot be created.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights, &object),
        REGDB_E_CLASSNOTREG);
    // Registration writes the in-process server path, its threading model and the ProgID's CLSID.
    ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
    const std::string key = "CLSID\\" + guid_format(CLSID_Framework) + "\\InprocServer32";
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, key), FRAMEWORK_PATH);
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, key, "ThreadingModel"), "Both");
    // The ProgID must point back to the framework's CLSID.
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "CorvantixQUASPECT.Framework.1\\CLSID"),
              guid_format(CLSID_Framework));
    ASSERT_EQ(
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights, &object),
        S_OK);
    static_cast<IUnknown*>(object)->Release();

    // Unregistering removes both the CLSID key and the ProgID key, after which creation fails
    // again.
    ASSERT_EQ(unregister_module(FRAMEWORK_PATH), S_OK);
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + guid_format(CLSID_Framework)));
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CorvantixQUASPECT.Framework.1"));
    EXPECT_EQ(
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, IID_IWeights, &object),
        REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

} // namespace
