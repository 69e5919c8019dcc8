/*
 * Implements the path helpers on string_view text, splitting at either separator. Most helpers
 * first call path__has_text and give an empty result or false for blank input. path__parent steps
 * upward through path__strip_separator, path__directory and path__is_root. The three extension
 * helpers share extension_dot, which ignores a "." that lies in a directory name.
 */
#include "toolbox/foundation/path.h"

namespace {

constexpr std::string_view separators = "/\\";

// Folds only the ASCII letters; every other byte is compared as it is.
char fold_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Position of the "." that starts the extension, or npos when the name part has none.
std::size_t extension_dot(std::string_view path) {
    // "dir.d/name" has its last "." before the last separator, so it has no extension. ".bashrc"
    // gives the dot at 0, and "name." a dot with an empty extension after it.
    const std::size_t last_separator = path.find_last_of(separators);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return dot;
    if (last_separator != std::string_view::npos && dot < last_separator)
        return std::string_view::npos;
    return dot;
}

} // namespace

bool path__has_text(std::string_view path) {
    return path.find_first_not_of(' ') != std::string_view::npos;
}

bool path__is_separator(char c) {
    return c == '/' || c == '\\';
}

// "a/" and "b" give "a/b", and "  " and "b" give "b". A b made only of blanks is not empty, so it
// is still appended.
std::string path__join(std::string_view a, std::string_view b) {
    if (!path__has_text(a))
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string joined(a);
    // joined is not empty here, because a has text.
    if (!path__is_separator(joined.back()))
        joined += path__separator;
    joined += b;
    return joined;
}

bool path__is_root(std::string_view path) {
    // "\\\\" in the source is two backslashes; "//" is not a root.
    if (path == "/" || path == "\\" || path == "\\\\")
        return true;
    const bool letter = path.size() == 3 &&
                        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && path__is_separator(path[2]);
}

std::string path__strip_separator(std::string_view path) {
    if (!path__has_text(path))
        return {};
    // "/usr//" gives "/usr", and "///" shrinks to "/", where the root check stops it.
    while (!path.empty() && path__is_separator(path.back()) && !path__is_root(path))
        path.remove_suffix(1);
    return std::string(path);
}

std::string path__directory(std::string_view path) {
    if (!path__has_text(path))
        return {};
    const std::size_t last = path.find_last_of(separators);
    // A bare name such as "name" gives ".".
    if (last == std::string_view::npos)
        return ".";
    const std::string_view before = path.substr(0, last);
    // A name directly under a root keeps the root: the directory of "/name" is "/", of "C:\\x"
    // is "C:\\".
    if (before.empty() || path__is_root(path.substr(0, last + 1)))
        return std::string(path.substr(0, last + 1));
    return std::string(before);
}

std::string path__parent(std::string_view path, unsigned levels) {
    std::string current = path__strip_separator(path);
    // "/a/b/c/" with 2 levels gives "/a". A bare name gives "." after one level, and because "."
    // is its own directory, the break below ends further steps.
    for (unsigned i = 0; i < levels && !current.empty() && !path__is_root(current); ++i) {
        std::string up = path__directory(current);
        if (up == current)
            break;
        current = path__strip_separator(up);
    }
    return current;
}

std::string path__name_part(std::string_view path) {
    if (!path__has_text(path))
        return {};
    const std::size_t last = path.find_last_of(separators);
    // A trailing separator gives an empty name: "a/b/" gives "".
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

bool path__split_extension(std::string_view path, std::string& base, std::string& extension) {
    if (!path__has_text(path))
        return false;
    const std::size_t dot = extension_dot(path);
    if (dot == std::string_view::npos)
        return false;
    // The base keeps the directory: "dir/x.tar.gz" gives "dir/x.tar" and "gz".
    base.assign(path.substr(0, dot));
    extension.assign(path.substr(dot + 1));
    return true;
}

std::string path__strip_extension(std::string_view path) {
    if (!path__has_text(path))
        return {};
    const std::size_t dot = extension_dot(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

bool path__has_extension(std::string_view path, std::optional<std::string_view> extension,
                         bool ignore_case) {
    if (!path__has_text(path))
        return false;
    const std::size_t dot = extension_dot(path);
    if (!extension)
        return dot == std::string_view::npos;
    if (dot == std::string_view::npos)
        return false;
    const std::string_view actual = path.substr(dot + 1);
    // Unequal lengths are rejected before the loop, so it never reads past the shorter text.
    if (actual.size() != extension->size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const char a = ignore_case ? fold_upper(actual[i]) : actual[i];
        const char b = ignore_case ? fold_upper((*extension)[i]) : (*extension)[i];
        if (a != b)
            return false;
    }
    return true;
}

bool path__has_extension(std::string_view path, std::optional<std::string_view> extension) {
    // Compares without case, so "A.TXT" matches "txt".
    return path__has_extension(path, extension, true);
}
