/*
 * Tests the common-locations component through COM. Each test starts COM, registers the module and
 * creates the component for the newer interface, then queries directories for a product name under
 * the test's QUASPECT_HOME. TearDown releases the pointer before uninitializing. One test checks
 * the three directory kinds, that answering never creates them, and that the older interface
 * works; the other checks how product names are made safe or refused.
 */
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "services/locations/common_locations.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

namespace {

class CommonLocations : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_EQ(register_module(LOCATIONS_MODULE_PATH), S_OK);
        // If creation fails, the ASSERT ends SetUp with locations_ still null, which is why
        // TearDown checks it before Release.
        ASSERT_EQ(CoCreateInstance(CLSID_Corvantix_CommonLocations, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICommonLocations2, reinterpret_cast<void**>(&locations_)),
                  S_OK);
    }
    void TearDown() override {
        if (locations_)
            locations_->Release();
        // Lets the runtime unload libraries no longer in use before COM is uninitialized.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    ICommonLocations2* locations_ = nullptr;
};

TEST_F(CommonLocations, AnswersTheProductsDirectoriesWithoutCreatingThem) {
    const std::string home = quaspect_test::home().string();
    bstr_holder product(bstr_from_utf8("Corvantix QUASPECT"));
    struct {
        // A member pointer into the older interface; calling it through locations_ compiles only
        // because ICommonLocations2 derives from ICommonLocations.
        HRESULT (ICommonLocations::*query)(BSTR, BSTR*);
        std::string expected;
    } cases[] = {
        {&ICommonLocations::ApplicationDirectory, home + "/Corvantix QUASPECT/Application/"},
        {&ICommonLocations::UserDirectory, home + "/Corvantix QUASPECT/User/"},
        {&ICommonLocations::SharedDirectory, home + "/Corvantix QUASPECT/Shared/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        bstr_holder directory;
        ASSERT_EQ((locations_->*c.query)(product.get(), directory.out()), S_OK);
        EXPECT_EQ(directory.utf8(), c.expected);
        // Installation decides what to do by whether the directory exists.
        EXPECT_FALSE(std::filesystem::exists(c.expected));
    }

    // The older interface answers the same queries at the same slots.
    ICommonLocations* first = nullptr;
    // QueryInterface adds a reference to the returned pointer, which the test drops with Release
    // at the end.
    ASSERT_EQ(locations_->QueryInterface(IID_ICommonLocations, reinterpret_cast<void**>(&first)),
              S_OK);
    bstr_holder legacy(bstr_from_utf8("Tanagrin")), directory;
    ASSERT_EQ(first->SharedDirectory(legacy.get(), directory.out()), S_OK);
    EXPECT_EQ(directory.utf8(), home + "/Tanagrin/Shared/");
    first->Release();
}

TEST_F(CommonLocations, MakesProductNamesSafeAndRefusesEmptyOnes) {
    const std::string home = quaspect_test::home().string();
    struct {
        const char* product;
        HRESULT result;
        std::string expected;
    } cases[] = {
        {"../escape", S_OK, home + "/.._escape/User/"},
        {"a/b\\c:d", S_OK, home + "/a_b_c_d/User/"},
        {"", E_INVALIDARG, ""},
        {"   ", E_INVALIDARG, ""},
        {"..", E_INVALIDARG, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        bstr_holder product(bstr_from_utf8(c.product)), directory;
        EXPECT_EQ(locations_->UserDirectory(product.get(), directory.out()), c.result);
        EXPECT_EQ(directory.utf8(), c.expected);
    }
    bstr_holder directory;
    EXPECT_EQ(locations_->UserDirectory(nullptr, directory.out()), E_INVALIDARG);
    // With both arguments null the result is E_POINTER, not E_INVALIDARG, so the out pointer is
    // checked before the product name.
    EXPECT_EQ(locations_->UserDirectory(nullptr, nullptr), E_POINTER);
}

} // namespace
