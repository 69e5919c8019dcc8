#pragma once

// The Framework registered in the test's registry and created through CoCreateInstance, as
// the library creates it.

#include "marshalling/interface_definitions.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/task_memory.h"

#include <gtest/gtest.h>


template <class Interface> Interface* create_framework(const IID& iid) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
    return static_cast<Interface*>(object);
}

class framework_test : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
};

// Frees an out record of the task allocator.
struct task_free {
    void operator()(void* block) const { CoTaskMemFree(block); }
};
