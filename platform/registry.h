#pragma once

// A file-backed registry with the roots HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE. Keys form a
// tree addressed by paths with "\\" separators (case-insensitive, as on the platform it
// imitates); each key has a default value (name "") and named string values.
//
// The file is human-readable text at $QUASPECT_REGISTRY, else $QUASPECT_HOME/registry. Every
// change rewrites it to a temporary file renamed over the old one while an advisory lock is
// held, so a crash or a second process sees either the old or the new state, never half of it.

#include "platform/com_types.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum HKEY_ROOT { HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE };

namespace registry {

struct QUASPECT_PLATFORM_API case_insensitive_less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct key_values {
    std::map<std::string, std::string, case_insensitive_less> values; // "" is the default value
};

// The whole registry in memory: full key path (root name first) -> its values.
class QUASPECT_PLATFORM_API store {
public:
    bool key_exists(HKEY_ROOT root, std::string_view key) const;
    // Creates the key and every missing ancestor.
    void create_key(HKEY_ROOT root, std::string_view key);
    std::optional<std::string> get_value(HKEY_ROOT root, std::string_view key,
                                         std::string_view name) const;
    // Creates the key when needed.
    void set_value(HKEY_ROOT root, std::string_view key, std::string_view name,
                   std::string_view value);
    bool delete_value(HKEY_ROOT root, std::string_view key, std::string_view name);
    // Removes the key with all its subkeys; false when it did not exist.
    bool delete_tree(HKEY_ROOT root, std::string_view key);
    // Names of the direct subkeys, in sorted order.
    std::vector<std::string> subkeys(HKEY_ROOT root, std::string_view key) const;
    // Names of the key's values ("" for the default value).
    std::vector<std::string> value_names(HKEY_ROOT root, std::string_view key) const;

    std::string serialise() const;
    // Empty optional when the text is not a registry file.
    static std::optional<store> parse(std::string_view text);

private:
    std::map<std::string, key_values, case_insensitive_less> keys_;
};

QUASPECT_PLATFORM_API std::filesystem::path file_path();

// Reads the current state (an empty store when the file does not exist yet).
// Fails with REGDB_E_READREGDB when the file exists but cannot be read or parsed.
QUASPECT_PLATFORM_API HRESULT load(store& out);

// Applies `change` to the current state and commits the result atomically under the lock.
// The change may return false to commit nothing.
QUASPECT_PLATFORM_API HRESULT update(const std::function<bool(store&)>& change);

// Conveniences over load and update.
QUASPECT_PLATFORM_API std::optional<std::string> get_value(HKEY_ROOT root, std::string_view key,
                                                           std::string_view name = {});
QUASPECT_PLATFORM_API bool key_exists(HKEY_ROOT root, std::string_view key);
QUASPECT_PLATFORM_API HRESULT set_value(HKEY_ROOT root, std::string_view key, std::string_view name,
                                        std::string_view value);
QUASPECT_PLATFORM_API HRESULT delete_tree(HKEY_ROOT root, std::string_view key);

} // namespace registry
