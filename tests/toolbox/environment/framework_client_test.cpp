/*
 * Checks the framework client's free functions against a registered framework module: a start that
 * fails while the component is unregistered, the illuminant and observer queries, reference whites
 * and weight sets, and how the printer flag changes device translations. Each test registers the
 * module at FRAMEWORK_PATH before framework__start, and the fixture stops the framework after
 * every test, so each test begins with nothing connected.
 */
#include "toolbox/environment/framework_client.h"

#include "platform/com_runtime.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

namespace {

class framework_client : public ::testing::Test {
protected:
    // Also runs after a test has already called framework__stop itself, so stopping must be
    // harmless when nothing is started.
    void TearDown() override { framework__stop(); }
};

TEST_F(framework_client, UnregisteredFrameworkIsAClearErrorAndLeavesNothingConnected) {
    testing::internal::CaptureStdout();
    // The module is not yet registered here, so the start throws and prints an error naming
    // framework__start_services and the creation failure.
    EXPECT_THROW(framework__start(), E_tanagrin_error);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("***** ERROR: [framework__start_services]: 'the Framework component "
                          "cannot be created with IIlluminant2 (0x80040154)'."),
              std::string::npos)
        << output;
    // A failed start leaves neither half connected: the services flag and the translation flag
    // both stay false.
    EXPECT_FALSE(framework__services_started());
    EXPECT_FALSE(framework__translation_started());

    // Once registered, the next start succeeds.
    ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
    framework__start();
    EXPECT_TRUE(framework__services_started());
    EXPECT_TRUE(framework__translation_started());
    // Stopping clears both flags again, as the failed start left them.
    framework__stop();
    EXPECT_FALSE(framework__services_started());
    EXPECT_FALSE(framework__translation_started());
}

TEST_F(framework_client, ServicesAnswerThroughTheWrappers) {
    ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
    framework__start();
    EXPECT_TRUE(framework__illuminant_is_valid(1));
    EXPECT_TRUE(framework__illuminant_is_valid(4));
    EXPECT_FALSE(framework__illuminant_is_valid(10));
    EXPECT_TRUE(framework__observer_is_valid(2));
    EXPECT_FALSE(framework__observer_is_valid(3));
    EXPECT_EQ(framework__illuminant_name(2), "D50");
    EXPECT_EQ(framework__illuminant_name(99), "Unknown");
    EXPECT_EQ(framework__observer_name(2), "10");
    // With true the list holds 13 ids in ascending order but not contiguous: 1 to 9, then 20, 41,
    // 42 and 43.
    EXPECT_EQ(framework__illuminant_list(true),
              (std::vector<ULONG>{1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 41, 42, 43}));
    EXPECT_EQ(framework__observer_list(), (std::vector<ULONG>{1, 2}));

    const framework_triple white = framework__reference_white(1, 1);
    EXPECT_NEAR(white[0], 95.047, 0.15);
    EXPECT_NEAR(white[2], 108.883, 0.15);
    // The Y weights hold 43 values, the first at 360, and sum to 100 within 1e-3.
    const framework_weight_set set = framework__weight_set(1, 1, true, 10);
    ASSERT_EQ(set.Y.values.size(), 43u);
    EXPECT_EQ(set.Y.first, 360);
    float sum = 0;
    for (float w : set.Y.values)
        sum += w;
    EXPECT_NEAR(sum, 100.0f, 1e-3);

    // A failing white request is an error, never a silent zero.
    testing::internal::CaptureStdout();
    // Illuminant 10 is invalid, as checked above, so the request throws and names
    // framework__reference_white in its output instead of answering zeros.
    EXPECT_THROW(framework__reference_white(10, 1), E_tanagrin_error);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[framework__reference_white]"),
              std::string::npos);
}

TEST_F(framework_client, PrinterFlagSwitchesEveryDeviceQuery) {
    ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
    framework__start();
    // The flag starts false, so the first block of queries answers for the monitor.
    EXPECT_FALSE(framework__printer());
    // A saturated sRGB green: inside the monitor's gamut, outside the printer's.
    const __XYZ_coordinate green{35.76f, 71.52f, 11.92f};

    const __RGB_coordinate on_monitor = framework__translate_XYZ(green, 1, 1, false, 2);
    const std::vector<__RGB_coordinate> monitor_list =
        framework__translate_XYZ_list(std::span(&green, 1), 1, 1, false, true);
    EXPECT_TRUE(framework__is_in_gamut(green, 1, 1));
    EXPECT_EQ(on_monitor.G, 255);
    EXPECT_EQ(on_monitor.in_gamut, 1);
    ASSERT_EQ(monitor_list.size(), 1u);
    EXPECT_EQ(monitor_list[0].G, 255);
    EXPECT_EQ(framework__white_luminance(1, 1), 100.0f);

    framework__set_printer(true);
    EXPECT_FALSE(framework__is_in_gamut(green, 1, 1));
    const __RGB_coordinate on_printer = framework__translate_XYZ(green, 1, 1, false, 2);
    EXPECT_EQ(on_printer.in_gamut, 0);
    // The single translation marks an out-of-gamut colour black, R + G + B = 0, while the list
    // below, called with false as its last argument, clips instead and keeps G above 0.
    EXPECT_EQ(on_printer.R + on_printer.G + on_printer.B, 0); // marked in black
    const std::vector<__RGB_coordinate> printer_list =
        framework__translate_XYZ_list(std::span(&green, 1), 1, 1, false, false);
    EXPECT_EQ(printer_list[0].in_gamut, 0);
    EXPECT_GT(printer_list[0].G, 0); // clipped, not marked
    // A white record on the printer gives Y 85, yet framework__white_luminance still answers 100.
    const __XYZ_coordinate paper = framework__translate_RGB_record({255, 255, 255, 0}, 1, 1);
    EXPECT_NEAR(paper.Y, 85.0f, 1e-3);
    EXPECT_EQ(framework__white_luminance(1, 1), 100.0f);
    // Switched back so the calibration queries below answer for the monitor.
    framework__set_printer(false);

    EXPECT_TRUE(framework__is_calibrated(1, 1));
    EXPECT_EQ(framework__time_of_last_calibration(1, 1), 1704067200);
    EXPECT_TRUE(framework__translate_XYZ_list({}, 1, 1, true, true).empty());
}

} // namespace
