#pragma once

// What the gamut adjustment modes need from a library start: the locations (for the colour
// module), the Framework's services and device translations, the default colour and the eight
// registered modes. Plus two in-gamut tests: a cylinder of known boundaries and the sRGB
// monitor of the Framework.

#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "tests/support/test_home.h"
#include "toolbox/base_colour/gamut_mode.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/environment.h"
#include "toolbox/environment/framework_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

class gamut_started : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        const auto templates =
            quaspect_test::home() / "installation" / "Corvantix Quaspect XYZ to RGB";
        for (const char* kind : {"Quaspect_WinUser", "Quaspect_Global", "Quaspect_Terminal"})
            quaspect_test::write_file(templates / kind / "readme.txt", kind);
        ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                      (quaspect_test::home() / "installation").string()),
                  S_OK);
        ASSERT_EQ(register_module(LOCATIONS_PATH), S_OK);
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        testing::internal::CaptureStdout();
        sys_clr_env__start();
        framework__start();
        weights__start();
        colour__start();
        gamut_mode__start();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        colour__stop();
        weights__stop();
        framework__stop();
        sys_clr_env__stop();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
};

// Inside when 20 <= L <= 80 and C <= 40, at every hue.
inline bool cylinder_test(const colour_coordinates& LCh, std::uint32_t, std::uint32_t) {
    return LCh[0] >= 20.0f && LCh[0] <= 80.0f && LCh[1] <= 40.0f;
}

// The cylinder as a test object that counts its calls.
class counting_cylinder : public gamut_test_object {
public:
    bool is_in_gamut(const colour_coordinates& LCh, std::uint32_t illuminant,
                     std::uint32_t observer) override {
        ++calls;
        return cylinder_test(LCh, illuminant, observer);
    }
    unsigned long calls = 0;
};

// The Framework's monitor (sRGB, D65 white of Y = 100) asked about the colour's XYZ.
inline bool monitor_test(const colour_coordinates& LCh, std::uint32_t illuminant,
                         std::uint32_t observer) {
    const colour_coordinates XYZ = translate__LCh_to_XYZ(LCh, illuminant, observer);
    return framework__is_in_gamut({XYZ[0], XYZ[1], XYZ[2]}, illuminant, observer);
}

// Runs `action` and answers what it wrote to standard output.
inline std::string output_of(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
