/*
 * Implements class-object lookup and module loading over dlopen. Initialisation is a per-thread
 * counter, and CoGetClassObject requires it to be nonzero. That function reads the class's module
 * path from the registry, loads the module once into a process-wide path-to-handle map guarded by
 * a mutex, and calls its DllGetClassObject. CoCreateInstance asks for IClassFactory and creates
 * the object through it, while CoFreeUnusedLibraries closes cached modules that agree to unload.
 */
#include "platform/com_runtime.h"

#include "platform/registry.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace {

// Each initialise call adds one, and only the step from zero returns S_OK.
thread_local int initialisation_count = 0;

struct loaded_modules {
    std::mutex mutex;
    std::map<std::string, void*> handles; // module path -> dlopen handle
};

loaded_modules& modules() {
    // A function-local static exists before its first use, whichever module or thread calls first.
    static loaded_modules instance;
    return instance;
}

void* load_module(const std::string& path) {
    auto& m = modules();
    std::lock_guard lock(m.mutex);
    // Handles are keyed by the exact path string, so a repeat lookup reuses the handle instead of
    // opening the module again.
    if (auto it = m.handles.find(path); it != m.handles.end())
        return it->second;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps each module's exports reachable only through its own handle.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        m.handles.emplace(path, handle);
    return handle;
}

HRESULT call_registration(const char* path, const char* export_name) {
    if (!path)
        return E_POINTER;
    // This handle is not cached; it is closed right after the call, and if the module is also
    // cached, dlclose only drops this extra reference.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, export_name));
    const HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    ::dlclose(handle);
    return hr;
}

} // namespace

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD) {
    // Flags are ignored, and every call counts toward the matching CoUninitialize calls.
    return initialisation_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initialisation_count > 0)
        --initialisation_count;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // This check follows the clearing of *object, so every failure leaves the out-pointer null.
    if (initialisation_count == 0)
        return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    const auto path =
        registry::get_value(HKEY_CLASSES_ROOT, "CLSID\\" + guid_format(clsid) + "\\InprocServer32");
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    void* handle = load_module(*path);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    auto get_class_object =
        reinterpret_cast<DllGetClassObject_fn>(::dlsym(handle, "DllGetClassObject"));
    if (!get_class_object)
        return CO_E_ERRORINDLL;
    return get_class_object(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // The factory is released whatever CreateInstance returns; a created object holds its own
    // references.
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    auto& m = modules();
    std::lock_guard lock(m.mutex);
    // erase returns the next iterator, so the loop advances by hand only when it keeps an entry.
    for (auto it = m.handles.begin(); it != m.handles.end();) {
        auto can_unload =
            reinterpret_cast<DllCanUnloadNow_fn>(::dlsym(it->second, "DllCanUnloadNow"));
        // A module without the export is never unloaded.
        if (can_unload && can_unload() == S_OK) {
            ::dlclose(it->second);
            it = m.handles.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT register_module(const char* path) {
    return call_registration(path, "DllRegisterServer");
}

HRESULT unregister_module(const char* path) {
    return call_registration(path, "DllUnregisterServer");
}
