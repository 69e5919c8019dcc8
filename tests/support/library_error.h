#pragma once

#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quaspect_test {

// Runs `action`, expecting the library error `message` from `function`; answers what was written
// to standard output.
inline std::string expect_error(const std::function<void()>& action, const std::string& function,
                                const std::string& message) {
    testing::internal::CaptureStdout();
    try {
        action();
        ADD_FAILURE() << "no error raised; expected " << function << ": " << message;
    } catch (const E_tanagrin_error& error) {
        EXPECT_EQ(error.function(), function);
        EXPECT_EQ(error.message(), message);
    }
    return testing::internal::GetCapturedStdout();
}

} // namespace quaspect_test
