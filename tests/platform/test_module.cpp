// A minimal in-process server for the platform tests: one class, one interface.

#include "tests/platform/test_module.h"
#include "platform/module_path.h"
#include "platform/registrar.h"
#include "platform/server.h"

#include <atomic>

namespace {

// Counts the module's outstanding locks; each test_counter holds one from construction to
// destruction, and DllCanUnloadNow answers from this count.
module_lock_count locks;
// Shared by all objects in the module, so LiveObjects reports every live test_counter, not only
// the one asked.
std::atomic<long> live_objects{0};

class test_counter final : public ITestCounter {
public:
    test_counter() {
        locks.lock();
        ++live_objects;
    }
    ~test_counter() {
        --live_objects;
        locks.unlock();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ITestCounter) {
            *object = static_cast<ITestCounter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    // At zero the object deletes itself, and its destructor then gives back its module lock.
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT LiveObjects(long* count) override {
        *count = live_objects;
        return S_OK;
    }

private:
    // Starts at zero, so the first QueryInterface or AddRef takes the first reference.
    std::atomic<ULONG> references_{0};
};

// Given the same lock count that the objects use.
standard_class_factory factory(&server__create_object<test_counter>, locks);

// Registers the class under CLSID with the module path as InprocServer32; the class key is
// force-removed on unregistration, while the shared CLSID key stays.
std::vector<registrar_key> script() {
    registrar_key server{"InprocServer32", registrar_key::removal::plain, "%MODULE%", {}, {}};
    registrar_key cls{guid_format(CLSID_test_counter),
                      registrar_key::removal::force_remove,
                      "Test counter",
                      {},
                      {server}};
    return {registrar_key{"CLSID", registrar_key::removal::no_remove, std::nullopt, {}, {cls}}};
}

} // namespace

QUASPECT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // Answers only for CLSID_test_counter, which is compared against the requested class.
    return server__get_class_object(clsid, CLSID_test_counter, factory, iid, object);
}

QUASPECT_EXPORT HRESULT DllCanUnloadNow() {
    return locks.can_unload_now();
}

QUASPECT_EXPORT HRESULT DllRegisterServer() {
    // The path is looked up from the address of a variable in this module, so it names the loaded
    // file itself.
    return registrar_register(HKEY_CLASSES_ROOT, script(), module_path_of(&locks));
}

QUASPECT_EXPORT HRESULT DllUnregisterServer() {
    return registrar_unregister(HKEY_CLASSES_ROOT, script());
}
