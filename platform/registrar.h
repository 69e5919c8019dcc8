#pragma once

// Registrar scripts: a tree of keys that a module adds to the registry on registration and
// removes on unregistration. A ForceRemove key is deleted whole before it is written and on
// removal; a NoRemove key is never deleted; a plain key is deleted on removal once it holds
// nothing the script did not add.

#include "platform/com_types.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

struct registrar_key {
    enum class removal { plain, force_remove, no_remove };

    std::string name;
    removal mode = removal::plain;
    // The default value, if the script sets one; "%MODULE%" stands for the module's path.
    std::optional<std::string> default_value;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<registrar_key> subkeys;
};

// Applies or removes the script's keys under `root` in one atomic registry change.
QUASPECT_PLATFORM_API HRESULT registrar_register(HKEY_ROOT root,
                                                 const std::vector<registrar_key>& script,
                                                 const std::string& module_path);
QUASPECT_PLATFORM_API HRESULT registrar_unregister(HKEY_ROOT root,
                                                   const std::vector<registrar_key>& script);

// The registry entries that describe a type library (HKCR\TypeLib\{libid}\<version>).
struct type_library_description {
    GUID libid;
    std::string version; // "1.0"
    std::string help_string;
    std::string locale = "0";
};
QUASPECT_PLATFORM_API HRESULT type_library_register(const type_library_description& library,
                                                    const std::string& module_path);
QUASPECT_PLATFORM_API HRESULT type_library_unregister(const type_library_description& library);
