/*
 * Works out once per process which component modules to register: the paths beside the running
 * executable when every listed module is a regular file there, else the paths built into this
 * build. Registration registers each module in order, then writes CommonDir and an identity string
 * of the set in one registry update. Unregistration removes the modules in reverse and deletes the
 * tool's key. tool__ensure_registered compares the stored identity with the current one, so
 * repeated runs skip the work. A result code becomes hex text, preceded by advice for the codes
 * listed here.
 */
#include "tools/quaspect/registration.h"

#include "build_modules.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The parent key that holds CommonDir; unregistration deletes only tool_key below it, so CommonDir
// stays.
constexpr const char* corvantix_key = "SOFTWARE\\Corvantix";
constexpr const char* tool_key = "SOFTWARE\\Corvantix\\QUASPECT tool";
constexpr const char* registered_modules_value = "RegisteredModules";

struct module_set {
    std::vector<std::string> modules;
    std::string resources;
    std::string page; // the workbench's page
};

// The modules an installed tool finds beside it, else those of the build that made it.
const module_set& modules() {
    // Computed on the first call only, and thread-safe as a function-local static; later changes
    // on disk are not seen by this process.
    static const module_set set = [] {
        std::error_code ec;
        // When the executable's link cannot be read, ec is set and the build's paths are used.
        const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            module_set installed;
            const std::filesystem::path folder = tool.parent_path();
            for (const char* path : installed_module_paths)
                installed.modules.push_back((folder / path).lexically_normal().string());
            installed.resources =
                (folder / installed_resource_directory).lexically_normal().string();
            installed.page = (folder / installed_page_directory).lexically_normal().string();
            // Only the modules decide completeness; the resource and page folders are not checked.
            // An error from is_regular_file counts as missing and so falls back to the build.
            bool complete = true;
            for (const std::string& path : installed.modules)
                complete = complete && std::filesystem::is_regular_file(path, ec);
            if (complete)
                return installed;
        }
        // The build's set is used as it stands, without checking that its files exist.
        module_set build{{std::begin(build_module_paths), std::end(build_module_paths)},
                         build_resource_directory,
                         build_page_directory};
        return build;
    }();
    return set;
}

// The identity of the module set, remembered after a successful registration.
std::string module_set_identity() {
    // Modules "/a/m1" and "/a/m2" with resources "/a/res" give "/a/m1;/a/m2;/a/res". The page
    // folder is not part of it, so a changed page alone does not cause a new registration.
    std::string identity;
    for (const std::string& path : modules().modules)
        identity += path + ";";
    return identity + modules().resources;
}

} // namespace

HRESULT tool__register_modules() {
    // Stops at the first failing module; modules registered before it stay registered and no
    // registry value is written.
    for (const std::string& path : modules().modules)
        if (const HRESULT hr = register_module(path.c_str()); FAILED(hr))
            return hr;
    return registry::update([](registry::store& s) {
        s.set_value(HKEY_LOCAL_MACHINE, corvantix_key, "CommonDir", modules().resources);
        // The identity is written only after every module registered, so a registration that
        // failed part way is tried again by tool__ensure_registered.
        s.set_value(HKEY_LOCAL_MACHINE, tool_key, registered_modules_value, module_set_identity());
        return true;
    });
}

std::string tool__resource_directory() {
    return modules().resources;
}

std::string tool__workbench_page_directory() {
    return modules().page;
}

HRESULT tool__unregister_modules() {
    HRESULT first_failure = S_OK;
    const std::vector<std::string>& paths = modules().modules;
    // Failures do not stop the loop, so as many modules as possible are removed; only the first
    // failure is kept.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        if (const HRESULT hr = unregister_module(it->c_str());
            FAILED(hr) && SUCCEEDED(first_failure))
            first_failure = hr;
    const HRESULT hr = registry::delete_tree(HKEY_LOCAL_MACHINE, tool_key);
    // A module failure is answered in preference to the result of deleting the key.
    return FAILED(first_failure) ? first_failure : hr;
}

HRESULT tool__ensure_registered() {
    // Any difference from the stored value, such as a moved build or another set of modules, leads
    // to a full registration.
    if (registry::get_value(HKEY_LOCAL_MACHINE, tool_key, registered_modules_value) ==
        module_set_identity())
        return S_OK;
    return tool__register_modules();
}

std::string tool__result_text(HRESULT hr) {
    // Sixteen bytes hold "0x", eight hex digits and the terminator.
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
    // Linear search; a code not in the table yields the hex text alone.
    for (const known& k : meanings)
        if (k.code == hr)
            return std::string(k.meaning) + ", " + text;
    return text;
}
