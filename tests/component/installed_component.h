#pragma once

// A component installed as a user would have it: the component, the locations service and the
// Framework registered, CommonDir pointing at the shipped resources.

#include "component/image_support_interfaces.h"
#include "platform/com_runtime.h"
#include "platform/error_info.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

class InstalledComponent : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        for (const char* module :
             {COMPONENT_MODULE_PATH, LOCATIONS_MODULE_PATH, FRAMEWORK_MODULE_PATH})
            ASSERT_EQ(register_module(module), S_OK) << module;
        ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                      RESOURCE_DIRECTORY),
                  S_OK);
    }
    void TearDown() override {
        // The last release shuts the library down.
        if (object_)
            object_->Release();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    template <class Interface> Interface* get(REFIID iid) {
        if (!object_) {
            EXPECT_EQ(CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IUnknown, reinterpret_cast<void**>(&object_)),
                      S_OK);
        }
        Interface* result = nullptr;
        if (object_) {
            EXPECT_EQ(object_->QueryInterface(iid, reinterpret_cast<void**>(&result)), S_OK);
        }
        // The object keeps the interface alive; the test does not hold its own reference.
        if (result)
            result->Release();
        return result;
    }

    IUnknown* object_ = nullptr;
};
