/*
 * Turns registrar scripts and type-library descriptions into registry changes, each public call
 * running inside one registry::update so that the whole change commits or none of it does.
 * Registration walks each script key depth-first, joining parent and child names with a backslash
 * and writing values after %MODULE% expansion. Unregistration walks the same tree, removing
 * children before it decides on their parent. Every update lambda here returns true, so the file
 * is rewritten even when nothing changed.
 */
#include "platform/registrar.h"

#include <filesystem>

namespace {

// Replaces every %MODULE% with the module path; the search resumes after the inserted text, so a
// path that itself contains the token is not expanded again. Example: "%MODULE%,1" with
// "/lib/a.so" gives "/lib/a.so,1".
std::string expand(const std::string& text, const std::string& module_path) {
    std::string out = text;
    const std::string token = "%MODULE%";
    for (std::size_t pos = out.find(token); pos != std::string::npos;
         pos = out.find(token, pos + module_path.size()))
        out.replace(pos, token.size(), module_path);
    return out;
}

void add_key(registry::store& s, HKEY_ROOT root, const std::string& parent,
             const registrar_key& key, const std::string& module_path) {
    const std::string path = parent.empty() ? key.name : parent + "\\" + key.name;
    // A ForceRemove key is cleared first, so values and subkeys left from an earlier registration
    // do not survive.
    if (key.mode == registrar_key::removal::force_remove)
        s.delete_tree(root, path);
    s.create_key(root, path);
    if (key.default_value)
        s.set_value(root, path, "", expand(*key.default_value, module_path));
    for (const auto& [name, value] : key.values)
        s.set_value(root, path, name, expand(value, module_path));
    for (const auto& sub : key.subkeys)
        add_key(s, root, path, sub, module_path);
}

void remove_key(registry::store& s, HKEY_ROOT root, const std::string& parent,
                const registrar_key& key) {
    const std::string path = parent.empty() ? key.name : parent + "\\" + key.name;
    if (!s.key_exists(root, path))
        return;
    if (key.mode == registrar_key::removal::force_remove) {
        s.delete_tree(root, path);
        return;
    }
    // Children go first so that a plain parent can then be found empty and deleted; a NoRemove key
    // still has its children visited.
    for (const auto& sub : key.subkeys)
        remove_key(s, root, path, sub);
    if (key.mode == registrar_key::removal::no_remove)
        return;
    if (key.default_value)
        s.delete_value(root, path, "");
    for (const auto& [name, value] : key.values)
        s.delete_value(root, path, name);
    // Deleted only when nothing outside the script remains in it, neither a subkey nor a value.
    if (s.subkeys(root, path).empty() && s.value_names(root, path).empty())
        s.delete_tree(root, path);
}

std::string type_library_key(const type_library_description& library) {
    return "TypeLib\\" + guid_format(library.libid);
}

} // namespace

HRESULT registrar_register(HKEY_ROOT root, const std::vector<registrar_key>& script,
                           const std::string& module_path) {
    return registry::update([&](registry::store& s) {
        for (const auto& key : script)
            add_key(s, root, "", key, module_path);
        return true;
    });
}

HRESULT registrar_unregister(HKEY_ROOT root, const std::vector<registrar_key>& script) {
    return registry::update([&](registry::store& s) {
        for (const auto& key : script)
            remove_key(s, root, "", key);
        return true;
    });
}

HRESULT type_library_register(const type_library_description& library,
                              const std::string& module_path) {
    const std::string key = type_library_key(library) + "\\" + library.version;
    // HELPDIR is the folder holding the module, e.g. /usr/lib for /usr/lib/x.so.
    const std::string help_directory = std::filesystem::path(module_path).parent_path().string();
    return registry::update([&](registry::store& s) {
        s.set_value(HKEY_CLASSES_ROOT, key, "", library.help_string);
        s.set_value(HKEY_CLASSES_ROOT, key + "\\" + library.locale + "\\win32", "", module_path);
        s.set_value(HKEY_CLASSES_ROOT, key + "\\FLAGS", "", "0");
        s.set_value(HKEY_CLASSES_ROOT, key + "\\HELPDIR", "", help_directory);
        return true;
    });
}

HRESULT type_library_unregister(const type_library_description& library) {
    const std::string library_key = type_library_key(library);
    return registry::update([&](registry::store& s) {
        s.delete_tree(HKEY_CLASSES_ROOT, library_key + "\\" + library.version);
        // The library's key goes too once no other version is registered under it.
        if (s.key_exists(HKEY_CLASSES_ROOT, library_key) &&
            s.subkeys(HKEY_CLASSES_ROOT, library_key).empty() &&
            s.value_names(HKEY_CLASSES_ROOT, library_key).empty())
            s.delete_tree(HKEY_CLASSES_ROOT, library_key);
        return true;
    });
}
