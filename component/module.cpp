// The component's four exports.

#include "component/image_support.h"
#include "component/registration.h"
#include "platform/module_path.h"
#include "platform/server.h"

#include <mutex>

namespace {

standard_class_factory& class_object() {
    // Created once, on first request, and kept for the life of the module.
    static standard_class_factory factory(&server__create_object<CQUASPECT_image_support>,
                                          component__module_locks());
    return factory;
}

// Passes the address of a function in this module, so the lookup yields this module's own file
// path; both registration steps are given that path.
std::string own_path() {
    return module_path_of(reinterpret_cast<const void*>(&class_object));
}

} // namespace

QUASPECT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return server__get_class_object(clsid, CLSID_QUASPECT_image_support, class_object(), iid,
                                    object);
}

// Whether unloading is allowed comes from the shared module lock count, the same one the factory
// was given.
QUASPECT_EXPORT HRESULT DllCanUnloadNow() {
    return component__module_locks().can_unload_now();
}

// An unknown path fails before the registry is touched. The type library is registered only after
// the registry script succeeds.
QUASPECT_EXPORT HRESULT DllRegisterServer() {
    const std::string path = own_path();
    if (path.empty())
        return E_FAIL;
    if (const HRESULT hr =
            registrar_register(HKEY_CLASSES_ROOT, component__registrar_script(), path);
        FAILED(hr))
        return hr;
    return type_library_register(component__type_library(), path);
}

// Removal runs in the same order, so when removing the script fails, the type library stays
// registered.
QUASPECT_EXPORT HRESULT DllUnregisterServer() {
    if (const HRESULT hr = registrar_unregister(HKEY_CLASSES_ROOT, component__registrar_script());
        FAILED(hr))
        return hr;
    return type_library_unregister(component__type_library());
}
