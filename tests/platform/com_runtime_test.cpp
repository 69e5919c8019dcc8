/*
 * Exercises the in-process object runtime against the test module. Registration records the module
 * path under the class key, creation loads the module from that path, and CoFreeUnusedLibraries
 * unloads it only once no objects of it are alive. Failures are reported by distinct codes:
 * unregistered class, missing module, unsupported interface, null out pointer and uninitialised
 * thread. The fixture initialises the runtime for each test and frees unused libraries before
 * uninitialising. Error objects, ProgID lookup and per-thread counting of initialisation are
 * checked on their own.
 */
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/error_info.h"
#include "platform/registry.h"
#include "platform/task_memory.h"
#include "tests/platform/test_module.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class ComRuntime : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Starts at -1, so a LiveObjects call that writes nothing also fails the equality check that
    // follows.
    static long live_objects(ITestCounter* counter) {
        long count = -1;
        EXPECT_EQ(counter->LiveObjects(&count), S_OK);
        return count;
    }
};

TEST_F(ComRuntime, CreatesObjectsOfARegisteredModuleThroughDlopen) {
    // Seeded with a non-null value, so the check below proves that a failed creation clears the
    // out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    // Registration must store the path exactly as given as the InprocServer32 default value,
    // because creation later loads the module from that value.
    ASSERT_EQ(register_module(TEST_MODULE_PATH), S_OK);
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT,
                                  "CLSID\\" + guid_format(CLSID_test_counter) + "\\InprocServer32"),
              std::string(TEST_MODULE_PATH));

    ITestCounter* first = nullptr;
    ITestCounter* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    // Both objects live in the one loaded copy of the module.
    EXPECT_EQ(live_objects(first), 2);
    // The count drops as soon as the last reference goes, because Release deletes the object when
    // its count reaches zero.
    second->Release();
    EXPECT_EQ(live_objects(first), 1);

    // A module with live objects stays loaded.
    CoFreeUnusedLibraries();
    EXPECT_EQ(live_objects(first), 1);
    // Releasing the last object is what lets the module report that it can be unloaded.
    first->Release();

    // Unloaded once unused, and loaded again on the next request.
    CoFreeUnusedLibraries();
    // Creation after an unload must succeed by loading the module again from its registered path.
    ASSERT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    EXPECT_EQ(live_objects(first), 1);
    first->Release();

    // Unregistering deletes the class key, which the module's script marks for forced removal, but
    // keeps the shared CLSID key, which the script marks no_remove.
    ASSERT_EQ(unregister_module(TEST_MODULE_PATH), S_OK);
    EXPECT_FALSE(
        registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + guid_format(CLSID_test_counter)));
    EXPECT_TRUE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(ComRuntime, ReportsMissingModulesExportsAndInterfaces) {
    // Points the class at a path that does not exist, so creation fails with CO_E_DLLNOTFOUND
    // rather than REGDB_E_CLASSNOTREG.
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT,
                                  "CLSID\\" + guid_format(CLSID_test_counter) + "\\InprocServer32",
                                  "", "/nonexistent/module.so"),
              S_OK);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               &object),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(register_module("/nonexistent/module.so"), CO_E_DLLNOTFOUND);

    // Registering again overwrites the bad path with the real module.
    ASSERT_EQ(register_module(TEST_MODULE_PATH), S_OK);
    // The module answers only IUnknown and ITestCounter, so any other interface gives
    // E_NOINTERFACE and a null out pointer.
    EXPECT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ISupportErrorInfo, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               nullptr),
              E_POINTER);
}

TEST(ComRuntimeInitialisation, IsCountedPerThreadAndRequiredForCreation) {
    void* object = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second initialisation on the same thread returns S_FALSE and needs its own CoUninitialize,
    // hence the two calls below.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    HRESULT other_thread = E_FAIL;
    std::thread([&] {
        // Another thread keeps its own count, so its first call returns S_OK even though this
        // thread is already initialised.
        other_thread = CoInitialize(nullptr);
        CoUninitialize();
    }).join();
    EXPECT_EQ(other_thread, S_OK);
    CoUninitialize();
    CoUninitialize();
    // Creation is refused again only after both uninitialise calls.
    EXPECT_EQ(
        CoCreateInstance(CLSID_test_counter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        CO_E_NOTINITIALIZED);
}

TEST(ErrorInfo, IsPerThreadAndHandedOverOnce) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetGUID(IID_IClassFactory);
    std::u16string description = u"Unknown C Exception";
    create->SetDescription(description.data());
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // SetErrorInfo keeps its own reference, because the object is still readable after both local
    // references are released.
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    info->Release();
    create->Release();

    IErrorInfo* seen_elsewhere = reinterpret_cast<IErrorInfo*>(1);
    HRESULT elsewhere = S_OK;
    // The error object belongs to the thread that set it, so another thread gets S_FALSE and a
    // null pointer.
    std::thread([&] { elsewhere = GetErrorInfo(0, &seen_elsewhere); }).join();
    EXPECT_EQ(elsewhere, S_FALSE);
    EXPECT_EQ(seen_elsewhere, nullptr);

    IErrorInfo* got = nullptr;
    // Getting the object hands it over and clears the thread's slot, which is why the last call
    // returns S_FALSE.
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    GUID guid{};
    got->GetGUID(&guid);
    EXPECT_EQ(guid, IID_IClassFactory);
    bstr_holder text;
    got->GetDescription(text.out());
    EXPECT_EQ(text.utf8(), "Unknown C Exception");
    bstr_holder source;
    got->GetSource(source.out());
    // A source that was never set reads back as an empty string.
    EXPECT_EQ(source.utf8(), "");
    got->Release();
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
}

TEST(ErrorInfo, ProgIdComesFromTheClassKey) {
    // The non-null seed shows that a failed lookup clears the out pointer.
    LPOLESTR prog_id = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_test_counter, &prog_id), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(prog_id, nullptr);
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT,
                                  "CLSID\\" + guid_format(CLSID_test_counter) + "\\ProgID", "",
                                  "Test.Counter.1"),
              S_OK);
    // The ProgID comes from the default value of the class's ProgID key, as a task-memory string
    // that the caller frees with CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_test_counter, &prog_id), S_OK);
    EXPECT_EQ(std::u16string(prog_id), u"Test.Counter.1");
    CoTaskMemFree(prog_id);
}

} // namespace
