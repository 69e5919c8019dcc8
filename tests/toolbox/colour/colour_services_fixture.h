#pragma once

// The Framework's illuminant, observer and weights services connected as the library's start
// connects them, for tests that need whites or weights.

#include "platform/com_runtime.h"
#include "toolbox/foundation/error.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"

#include <gtest/gtest.h>

class colour_services : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        framework__start_services();
        weights__start();
    }
    void TearDown() override {
        weights__stop();
        framework__stop();
    }
};
