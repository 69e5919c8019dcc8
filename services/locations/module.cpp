// Corvantix_CommonLocations: answers the data directories of a product under QUASPECT_HOME.

#include "platform/bstr.h"
#include "platform/module_path.h"
#include "platform/registrar.h"
#include "platform/server.h"
#include "services/locations/common_locations.h"
#include "services/locations/product_directory.h"

#include <atomic>

namespace {

// A count shared by the whole module: each common_locations object adds to it for its lifetime,
// the class factory is given it, and DllCanUnloadNow answers from it.
module_lock_count locks;

// ICommonLocations2 adds no slots, so one vtable serves both interface IDs.
class common_locations final : public ICommonLocations2 {
public:
    common_locations() { locks.lock(); }
    ~common_locations() { locks.unlock(); }
    common_locations(const common_locations&) = delete;
    common_locations& operator=(const common_locations&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        // IUnknown and both interface IDs get the same pointer, cast to the most derived
        // interface. Any other ID nulls the out pointer.
        if (iid == IID_IUnknown || iid == IID_ICommonLocations || iid == IID_ICommonLocations2) {
            *object = static_cast<ICommonLocations2*>(this);
            // The caller owns the reference taken here and gives it back through Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // references_ starts at zero, so the object counts only the references handed out, for example
    // by QueryInterface.
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The decremented value is kept in a local because the object may be deleted before the
        // return.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT ApplicationDirectory(BSTR product, BSTR* directory) override {
        return answer(product, "Application", directory);
    }
    HRESULT CommonDirectory(BSTR product, BSTR* directory) override {
        return answer(product, "Common", directory);
    }
    HRESULT UserDirectory(BSTR product, BSTR* directory) override {
        return answer(product, "User", directory);
    }
    HRESULT SharedDirectory(BSTR product, BSTR* directory) override {
        return answer(product, "Shared", directory);
    }

private:
    // The out pointer is nulled before any work, so every failure leaves it null. A name that
    // locations__product_directory refuses gives E_INVALIDARG, and a null BSTR from the conversion
    // gives E_OUTOFMEMORY. Example: product "Paint" with kind "User" gives "<home>/Paint/User/".
    static HRESULT answer(BSTR product, const char* kind, BSTR* directory) {
        if (!directory)
            return E_POINTER;
        *directory = nullptr;
        // The kind string becomes the last directory name in the path.
        const auto path = locations__product_directory(bstr_to_utf8(product), kind);
        if (!path)
            return E_INVALIDARG;
        *directory = bstr_from_utf8(*path);
        return *directory ? S_OK : E_OUTOFMEMORY;
    }

    std::atomic<ULONG> references_{0};
};

standard_class_factory& class_object() {
    // The factory is a function-local static, built once on the first call and shared by every
    // call after it. It holds the same lock count as the objects.
    static standard_class_factory factory(&server__create_object<common_locations>, locks);
    return factory;
}

// The tree is CLSID (no_remove, so unregistration keeps the shared key), then the class key
// (force_remove, so its subtree goes with it), then InprocServer32 holding "%MODULE%" and
// ThreadingModel "Both".
std::vector<registrar_key> script() {
    registrar_key server{"InprocServer32",
                         registrar_key::removal::plain,
                         "%MODULE%",
                         {{"ThreadingModel", "Both"}},
                         {}};
    registrar_key cls{guid_format(CLSID_Corvantix_CommonLocations),
                      registrar_key::removal::force_remove,
                      "Corvantix_CommonLocations",
                      {},
                      {server}};
    return {registrar_key{"CLSID", registrar_key::removal::no_remove, std::nullopt, {}, {cls}}};
}

} // namespace

QUASPECT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // Only requests for CLSID_Corvantix_CommonLocations can reach this module's factory.
    return server__get_class_object(clsid, CLSID_Corvantix_CommonLocations, class_object(), iid,
                                    object);
}

QUASPECT_EXPORT HRESULT DllCanUnloadNow() {
    return locks.can_unload_now();
}

QUASPECT_EXPORT HRESULT DllRegisterServer() {
    // The address of a variable in this module is used to find the file path of the module that
    // registration writes.
    return registrar_register(HKEY_CLASSES_ROOT, script(), module_path_of(&locks));
}

QUASPECT_EXPORT HRESULT DllUnregisterServer() {
    // Unregistration walks the same script, so each key's removal kind decides what is deleted.
    return registrar_unregister(HKEY_CLASSES_ROOT, script());
}
