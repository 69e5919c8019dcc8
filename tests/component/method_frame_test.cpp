/*
 * Checks the wrapper that every component method runs through, plus two small helpers.
 * component__run_method is given the interface's IID, a start step, the work and a clean-up step;
 * any throw from the start step or the work ends in DISP_E_EXCEPTION, runs the clean-up and leaves
 * an error object on the thread for take_error_info to read. The tests also check that
 * component__zero_outputs clears output targets and that the module's version text and string
 * resources are read correctly.
 */
#include "component/image_support_interfaces.h"
#include "component/method_frame.h"
#include "component/module_resources.h"
#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/registry.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// Copies of the error object's fields, so the strings outlive the IErrorInfo released in
// take_error_info.
struct reported_error {
    GUID guid{};
    std::string source, description, cause;
};

// GetErrorInfo hands over the thread's error object and clears it. When none is set it returns
// S_FALSE, so the EXPECT fails and an empty record with a zero GUID comes back.
reported_error take_error_info() {
    reported_error seen;
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
    if (!info)
        return seen;
    info->GetGUID(&seen.guid);
    bstr_holder source, description;
    info->GetSource(source.out());
    info->GetDescription(description.out());
    seen.source = source.utf8();
    seen.description = description.utf8();
    seen.cause = GetErrorInfoCause(info);
    info->Release();
    return seen;
}

TEST(MethodFrame, AnyFailureBecomesDispExceptionWithErrorInformation) {
    // Registers a ProgID under the class's CLSID key so the error source can be compared against
    // it.
    ASSERT_EQ(
        registry::set_value(HKEY_CLASSES_ROOT,
                            "CLSID\\" + guid_format(CLSID_QUASPECT_image_support) + "\\ProgID", "",
                            "CorvantixQUASPECT_image_support.QUASPECT_image_support.1"),
        S_OK);
    // The description is the contract's; a library error's own words travel as the cause.
    struct {
        const char* name;
        void (*raise)();
        const char* cause;
    } failures[] = {
        {"library error", [] { error__report("colour__build", "unknown colour kind"); },
         "[colour__build] unknown colour kind"},
        {"allocation failure", [] { throw std::bad_alloc(); }, "out of memory"},
        {"any other exception", [] { throw 42; }, ""},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        // Starts as a non-null dummy, so the later null check proves the clean-up lambda ran on
        // the failure path.
        __Lab_coordinate* retval = reinterpret_cast<__Lab_coordinate*>(16);
        // Captures stdout and discards it, keeping the test's own output clean.
        testing::internal::CaptureStdout();
        const HRESULT hr = component__run_method(
            IID_ICoordinateTranslations2, [] {},
            [&]() -> HRESULT {
                failure.raise();
                return S_OK;
            },
            [&] { retval = nullptr; });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(retval, nullptr);
        const reported_error seen = take_error_info();
        EXPECT_EQ(seen.guid, IID_ICoordinateTranslations2);
        // All three failures share this fixed description; only the cause differs: "[function]
        // message" for a library error, "out of memory" for bad_alloc, and empty for a
        // non-standard throw.
        EXPECT_EQ(seen.description, "Unknown C Exception");
        EXPECT_EQ(seen.cause, failure.cause);
        EXPECT_EQ(seen.source, "CorvantixQUASPECT_image_support.QUASPECT_image_support.1");
    }
}

// A throw in the start step skips the work, yet still yields DISP_E_EXCEPTION and an error object
// carrying the interface's IID.
TEST(MethodFrame, AFailingInitialisationIsCaughtAndTheWorkDoesNotRun) {
    bool worked = false;
    const HRESULT hr = component__run_method(
        IID_IImageSupport, [] { throw std::runtime_error("start failed"); },
        [&] {
            worked = true;
            return S_OK;
        },
        [] {});
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(worked);
    // Without a registered ProgID the error has no source, but still its interface.
    const reported_error seen = take_error_info();
    EXPECT_EQ(seen.guid, IID_IImageSupport);
    EXPECT_EQ(seen.source, "");
}

// Every non-null target is zeroed even when another one is null; a null target only turns the
// result false, as the zeroed a shows afterwards.
TEST(MethodFrame, ZeroOutputsZeroesEveryNonNullTargetAndReportsANullOne) {
    int a = 5;
    float b = 2.5f;
    BSTR c = reinterpret_cast<BSTR>(8);
    EXPECT_TRUE(component__zero_outputs(&a, &b, &c));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, nullptr);
    a = 5;
    EXPECT_FALSE(component__zero_outputs(&a, static_cast<float*>(nullptr)));
    EXPECT_EQ(a, 0);
}

TEST(ModuleResources, VersionTextSplitsAtItsLastComma) {
    // "12,0,0,2" splits into "12,0,0" and build "2"; text with no comma comes back whole from both
    // functions.
    EXPECT_EQ(module__release_version("12,0,0,2"), "12,0,0");
    EXPECT_EQ(module__build("12,0,0,2"), "2");
    EXPECT_EQ(module__release_version("12"), "12");
    EXPECT_EQ(module__build("12"), "12");
    EXPECT_EQ(module__load_string(IDS_PROJNAME, 128), "CorvantixQUASPECT_image_support");
    // The second argument limits the length: with 10, the 31-character name is cut to "Corvantix",
    // its first 9 characters.
    EXPECT_EQ(module__load_string(IDS_PROJNAME, 10), "Corvantix");
    EXPECT_EQ(module__load_string(101, 128), std::nullopt);
}

} // namespace
