/*
 * Keeps the registry as one text file and rebuilds it in memory on every access. load parses the
 * whole file into a store; update locks a sibling .lock file, loads, lets the caller change the
 * store, and writes the serialised result through replace_file. The store is a flat map from full
 * key paths, root name first, to their values, ordered case-insensitively, so subkeys are found by
 * prefix scans rather than by walking a nested tree. The free functions at the end wrap load and
 * update for single reads and writes.
 */
#include "platform/registry.h"

#include "platform/home.h"
#include "platform/replace_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace registry {

namespace {

// Written at the top of every file; parse skips it like any line starting with ';'.
constexpr std::string_view file_header = "; QUASPECT registry";

std::string_view root_name(HKEY_ROOT root) {
    return root == HKEY_CLASSES_ROOT ? "HKEY_CLASSES_ROOT" : "HKEY_LOCAL_MACHINE";
}

// Full path of a key: the root's name, then the key's components without empty ones, so that
// "CLSID\\{x}\\" and "CLSID\\{x}" name the same key.
std::string full_path(HKEY_ROOT root, std::string_view key) {
    std::string path(root_name(root));
    std::size_t start = 0;
    // The <= also runs the loop once for an empty key, which then yields the root name alone, e.g.
    // "HKEY_CLASSES_ROOT".
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > start) {
            path += '\\';
            path.append(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

bool is_descendant(std::string_view candidate, std::string_view ancestor) {
    // Requires a backslash right after the ancestor's length and at least one character after it,
    // then compares the prefix both ways case-insensitively; so "HKEY_CLASSES_ROOT\CLSIDX" is not
    // under "HKEY_CLASSES_ROOT\CLSID", but "hkey_classes_root\clsid\{x}" is.
    return candidate.size() > ancestor.size() + 1 && candidate[ancestor.size()] == '\\' &&
           !case_insensitive_less{}(candidate.substr(0, ancestor.size()), ancestor) &&
           !case_insensitive_less{}(ancestor, candidate.substr(0, ancestor.size()));
}

// Escapes quotes, backslashes and line breaks so that each value stays on one line of the file;
// unquote reverses it.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out + '"';
}

// Reads a quoted string starting at text[pos] == '"'; advances pos past the closing quote.
std::optional<std::string> unquote(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (++pos >= text.size())
                return std::nullopt;
            switch (text[pos]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            // Any other escaped character stands for itself, which covers the escaped quote and
            // backslash.
            default:
                out += text[pos];
            }
        } else {
            out += c;
        }
    }
    // The line ended before a closing quote.
    return std::nullopt;
}

// Holds an exclusive flock on a separate lock file for its lifetime; held() is false when the file
// cannot be opened or locked. The lock is advisory, so it orders only the processes that take it.
class file_lock {
public:
    explicit file_lock(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;
    ~file_lock() {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Every writer gets its own temporary file, renamed over the registry when complete.
HRESULT write_atomically(const std::filesystem::path& path, const std::string& text) {
    return replace_file__write(path.string(), text) ? S_OK : REGDB_E_WRITEREGDB;
}

} // namespace

// Compares byte by byte after tolower, with a shorter prefix sorting first; the cast keeps bytes
// above 127 from reaching tolower as negative values.
bool case_insensitive_less::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

bool store::key_exists(HKEY_ROOT root, std::string_view key) const {
    return keys_.find(full_path(root, key)) != keys_.end();
}

void store::create_key(HKEY_ROOT root, std::string_view key) {
    const std::string path = full_path(root, key);
    // Adds every prefix that ends before a backslash, so each ancestor exists as its own key.
    // Example: HKEY_CLASSES_ROOT plus key "A\B" adds "HKEY_CLASSES_ROOT", then
    // "HKEY_CLASSES_ROOT\A", then the full path at the next line.
    for (std::size_t pos = path.find('\\'); pos != std::string::npos;
         pos = path.find('\\', pos + 1))
        keys_.try_emplace(path.substr(0, pos));
    keys_.try_emplace(path);
}

std::optional<std::string> store::get_value(HKEY_ROOT root, std::string_view key,
                                            std::string_view name) const {
    const auto k = keys_.find(full_path(root, key));
    if (k == keys_.end())
        return std::nullopt;
    const auto v = k->second.values.find(name);
    if (v == k->second.values.end())
        return std::nullopt;
    return v->second;
}

void store::set_value(HKEY_ROOT root, std::string_view key, std::string_view name,
                      std::string_view value) {
    create_key(root, key);
    // An empty name sets the key's default value; an existing value is overwritten.
    keys_[full_path(root, key)].values[std::string(name)] = std::string(value);
}

bool store::delete_value(HKEY_ROOT root, std::string_view key, std::string_view name) {
    const auto k = keys_.find(full_path(root, key));
    if (k == keys_.end())
        return false;
    const auto v = k->second.values.find(name);
    if (v == k->second.values.end())
        return false;
    k->second.values.erase(v);
    return true;
}

bool store::delete_tree(HKEY_ROOT root, std::string_view key) {
    const std::string path = full_path(root, key);
    const auto k = keys_.find(path);
    if (k == keys_.end())
        return false;
    keys_.erase(k);
    // Descendants are found by scanning the whole map, since the map holds no tree links.
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (is_descendant(it->first, path))
            it = keys_.erase(it);
        else
            ++it;
    }
    return true;
}

std::vector<std::string> store::subkeys(HKEY_ROOT root, std::string_view key) const {
    const std::string path = full_path(root, key);
    std::vector<std::string> names;
    for (const auto& [candidate, values] : keys_) {
        // A direct child has no further backslash after the parent's path and its separator; names
        // come back in the map's case-insensitive order.
        if (is_descendant(candidate, path) &&
            candidate.find('\\', path.size() + 1) == std::string::npos)
            names.push_back(candidate.substr(path.size() + 1));
    }
    return names;
}

std::vector<std::string> store::value_names(HKEY_ROOT root, std::string_view key) const {
    std::vector<std::string> names;
    const auto k = keys_.find(full_path(root, key));
    if (k != keys_.end())
        for (const auto& [name, value] : k->second.values)
            names.push_back(name);
    return names;
}

// Writes one [path] section for each key, including keys without values, so empty keys survive a
// round trip; the default value is written as @.
std::string store::serialise() const {
    std::string text(file_header);
    text += '\n';
    for (const auto& [path, key] : keys_) {
        text += "\n[" + path + "]\n";
        for (const auto& [name, value] : key.values)
            text += (name.empty() ? std::string("@") : quote(name)) + "=" + quote(value) + "\n";
    }
    return text;
}

std::optional<store> store::parse(std::string_view text) {
    store result;
    std::string current;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos)
            line_end = text.size();
        std::string_view line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // "[]" and a line that does not end in ']' are rejected.
            if (line.back() != ']' || line.size() < 3)
                return std::nullopt;
            current = std::string(line.substr(1, line.size() - 2));
            // rfind at position 0 is a prefix test: every section must start with a root name.
            if (current.rfind("HKEY_CLASSES_ROOT", 0) != 0 &&
                current.rfind("HKEY_LOCAL_MACHINE", 0) != 0)
                return std::nullopt;
            // A repeated section merges into the same key; a later value with the same name
            // overwrites the earlier one.
            result.keys_.try_emplace(current);
            continue;
        }
        // A value line before any section has no key to belong to.
        if (current.empty())
            return std::nullopt;
        std::size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else {
            auto quoted = unquote(line, pos);
            if (!quoted)
                return std::nullopt;
            name = std::move(*quoted);
        }
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        ++pos;
        auto value = unquote(line, pos);
        // Nothing may follow the value's closing quote.
        if (!value || pos != line.size())
            return std::nullopt;
        result.keys_[current].values[name] = std::move(*value);
    }
    return result;
}

std::filesystem::path file_path() {
    if (const char* explicit_path = std::getenv("QUASPECT_REGISTRY");
        explicit_path && *explicit_path)
        return explicit_path;
    return quaspect_home_directory() / "registry";
}

HRESULT load(store& out) {
    const std::filesystem::path path = file_path();
    std::ifstream in(path, std::ios::binary);
    // A missing file is an empty registry, but an existing file that cannot be opened is an error,
    // so update will not overwrite it with an empty store.
    if (!in) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            return REGDB_E_READREGDB;
        out = store();
        return S_OK;
    }
    std::stringstream content;
    content << in.rdbuf();
    auto parsed = store::parse(content.str());
    if (!parsed)
        return REGDB_E_READREGDB;
    out = std::move(*parsed);
    return S_OK;
}

HRESULT update(const std::function<bool(store&)>& change) {
    const std::filesystem::path path = file_path();
    std::error_code ec;
    // Folders are created before the lock file, which lives beside the registry; a failure here
    // shows up as the lock not being held.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    file_lock lock(path.string() + ".lock");
    if (!lock.held())
        return REGDB_E_WRITEREGDB;
    store current;
    // Loaded only after the lock is held, so the change applies to the latest committed state and
    // no other locking updater can commit in between.
    if (const HRESULT hr = load(current); FAILED(hr))
        return hr;
    // A change that returns false leaves the file untouched and still reports success.
    if (!change(current))
        return S_OK;
    return write_atomically(path, current.serialise());
}

// Reads take no lock; they rely on each commit replacing the file whole.
std::optional<std::string> get_value(HKEY_ROOT root, std::string_view key, std::string_view name) {
    store current;
    if (FAILED(load(current)))
        return std::nullopt;
    return current.get_value(root, key, name);
}

bool key_exists(HKEY_ROOT root, std::string_view key) {
    store current;
    return SUCCEEDED(load(current)) && current.key_exists(root, key);
}

HRESULT set_value(HKEY_ROOT root, std::string_view key, std::string_view name,
                  std::string_view value) {
    return update([&](store& s) {
        s.set_value(root, key, name, value);
        return true;
    });
}

HRESULT delete_tree(HKEY_ROOT root, std::string_view key) {
    // A missing key makes delete_tree return false, which skips the write and still answers S_OK.
    return update([&](store& s) { return s.delete_tree(root, key); });
}

} // namespace registry
