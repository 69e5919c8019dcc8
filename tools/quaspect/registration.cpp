#include "tools/quaspect/registration.h"

#include "build_modules.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr const char* corvantix_key = "SOFTWARE\\Corvantix";
constexpr const char* tool_key = "SOFTWARE\\Corvantix\\QUASPECT tool";
constexpr const char* registered_modules_value = "RegisteredModules";

// The identity of this build's module set, remembered after a successful registration.
std::string module_set() {
    std::string set;
    for (const char* path : build_module_paths)
        set += std::string(path) + ";";
    return set + build_resource_directory;
}

} // namespace

HRESULT tool__register_modules() {
    for (const char* path : build_module_paths)
        if (const HRESULT hr = register_module(path); FAILED(hr))
            return hr;
    return registry::update([](registry::store& s) {
        s.set_value(HKEY_LOCAL_MACHINE, corvantix_key, "CommonDir", build_resource_directory);
        s.set_value(HKEY_LOCAL_MACHINE, tool_key, registered_modules_value, module_set());
        return true;
    });
}

HRESULT tool__unregister_modules() {
    HRESULT first_failure = S_OK;
    for (auto it = std::rbegin(build_module_paths); it != std::rend(build_module_paths); ++it)
        if (const HRESULT hr = unregister_module(*it); FAILED(hr) && SUCCEEDED(first_failure))
            first_failure = hr;
    const HRESULT hr = registry::delete_tree(HKEY_LOCAL_MACHINE, tool_key);
    return FAILED(first_failure) ? first_failure : hr;
}

HRESULT tool__ensure_registered() {
    if (registry::get_value(HKEY_LOCAL_MACHINE, tool_key, registered_modules_value) == module_set())
        return S_OK;
    return tool__register_modules();
}

std::string tool__result_text(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    // The platform's codes with what a user can do about them.
    struct known {
        HRESULT code;
        const char* meaning;
    };
    static constexpr known meanings[] = {
        {REGDB_E_CLASSNOTREG, "class not registered: run `quaspect register`"},
        {CO_E_DLLNOTFOUND, "a registered module cannot be loaded: run `quaspect register` with "
                           "this build, or rebuild it"},
        {CO_E_ERRORINDLL, "a registered module lacks its entry points: run `quaspect register` "
                          "with this build"},
        {CO_E_NOTINITIALIZED, "the component runtime was not initialised on this thread"},
        {E_OUTOFMEMORY, "out of memory"},
        {REGDB_E_READREGDB, "the registry file cannot be read: check its permissions or run "
                            "`quaspect register`"},
        {REGDB_E_WRITEREGDB, "the registry file cannot be written: check that its folder is "
                             "writable and not full"},
        {E_ACCESSDENIED, "access denied: check the permissions of the home directory"},
    };
    for (const known& k : meanings)
        if (k.code == hr)
            return std::string(k.meaning) + ", " + text;
    return text;
}
