#pragma once

// What a colour translation needs from a library start: the Framework's services and device
// translations, the curve specifications and the synthetic-reflectance methods.

#include "platform/com_runtime.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/synthetic/synthetic.h"

#include <gtest/gtest.h>

#include <string>

class translation_started : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        framework__start();
        weights__start();
        curve__read_specifications(QUASPECT_RESOURCE_DIR
                                   "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                                   "curves.res/specify.crv");
        synthetic__start();
    }
    void TearDown() override {
        synthetic__stop();
        curve__stop();
        weights__stop();
        framework__stop();
    }
};

// Runs `action`, which must raise `message` under `function`. The checks come after the capture
// of standard output ends, so that their reports are seen.
template <typename Action>
void expect_raise(Action action, const std::string& function, const std::string& message) {
    testing::internal::CaptureStdout();
    bool raised = false;
    std::string raised_function, raised_message;
    try {
        action();
    } catch (const E_tanagrin_error& error) {
        raised = true;
        raised_function = error.function();
        raised_message = error.message();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(raised) << "expected '" << message << "' under " << function;
    if (raised) {
        EXPECT_EQ(raised_function, function);
        EXPECT_EQ(raised_message, message);
    }
}

// Runs `action` and answers what it wrote to standard output.
template <typename Action> std::string output_of(Action action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
