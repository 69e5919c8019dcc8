/*
 * Checks, creates, removes, copies, lists and walks directories through POSIX calls and
 * std::filesystem, rejecting any path without text or with an embedded zero byte. Listing,
 * emptiness checks and walking all read entries through for_each_entry, which skips "." and ".."
 * and closes its handle on every exit. A walk reports the root first at depth 0, then each real
 * subdirectory before its own contents.
 */
#include "toolbox/foundation/directory.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/path.h"

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool usable(std::string_view path) {
    // A zero byte inside the path would silently shorten it once it is passed as a C string to the
    // system calls.
    return path__has_text(path) && path.find('\0') == std::string_view::npos;
}

char fold_upper(char c) {
    // Only ASCII letters fold, so name matching ignores case for them alone and compares every
    // other byte as it is.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_upper(a[i]) != fold_upper(b[i]))
            return false;
    return true;
}

bool is_directory(const std::string& path) {
    struct stat status {};
    // stat follows links, so here a link to a directory counts as a directory, unlike in walk.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct directory_closer {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using directory_handle = std::unique_ptr<DIR, directory_closer>;

// Calls `each` with the name of every entry except "." and "..", in the system's order.
template <typename Each> void for_each_entry(const std::string& directory, Each each) {
    directory_handle handle(::opendir(directory.c_str()));
    if (!handle)
        return;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            each(std::string(name));
    }
}

// depth is that of `directory`, and its subdirectories are reported at depth + 1 before being
// entered, so root/a/b gives root 0, a 1 and b 2.
void walk(const std::string& directory, unsigned depth, const directory_visitor& visit) {
    for_each_entry(directory, [&](const std::string& name) {
        const std::string path = path__join(directory, name);
        struct stat status {};
        // lstat: a link to a directory is not entered, so a link cycle cannot trap the walk.
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            visit(path, true, depth + 1);
            walk(path, depth + 1, visit);
        }
    });
}

} // namespace

bool check_directory_exists(std::string_view path, bool create, bool raise) {
    // An empty path gives false without raising; otherwise an existing directory wins before any
    // creation is tried, and the error is raised only when both fail.
    if (!path__has_text(path))
        return false;
    if (directory__exists(path))
        return true;
    if (create && directory__create(path))
        return true;
    if (raise)
        error__report_detail("check_directory_exists", "unable to create directory", path);
    return false;
}

bool directory__exists(std::string_view path) {
    return usable(path) && is_directory(std::string(path));
}

bool directory__create(std::string_view path) {
    if (!usable(path))
        return false;
    std::error_code ignored;
    // The outcome is judged by checking for the directory afterwards, so a filesystem error is not
    // needed; missing parents are created too.
    fs::create_directories(fs::path(path__strip_separator(path)), ignored);
    return directory__exists(path);
}

bool directory__is_empty(std::string_view path) {
    if (!directory__exists(path))
        return false;
    bool empty = true;
    for_each_entry(std::string(path), [&](const std::string&) { empty = false; });
    return empty;
}

bool directory__remove(std::string_view path, bool whole_tree) {
    if (!usable(path))
        return false;
    const std::string name = path__strip_separator(path);
    // The root and anything that is not a directory are refused. A non-empty directory without
    // whole_tree makes fs::remove fail, so the answer is false.
    if (path__is_root(name) || !is_directory(name))
        return false;
    std::error_code error;
    if (whole_tree)
        fs::remove_all(fs::path(name), error);
    else
        fs::remove(fs::path(name), error);
    return !error && !directory__exists(name);
}

bool directory__copy(std::string_view from, std::string_view to) {
    if (!directory__exists(from) || !directory__create(to))
        return false;
    std::error_code error;
    // The target and its parents are created first. Links are copied as links rather than
    // followed, and files of the same name are replaced.
    fs::copy(fs::path(from), fs::path(to),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                 fs::copy_options::copy_symlinks,
             error);
    return !error;
}

common_strings directory__list(std::string_view directory, std::string_view name_filter,
                               std::string_view extension_filter, bool names_only,
                               bool full_paths) {
    common_strings list;
    common__strings_init(list);
    if (!usable(directory))
        return list;
    const std::string base(directory);
    for_each_entry(base, [&](const std::string& name) {
        const std::string path = path__join(base, name);
        // Without names_only, only entries that stat as regular files are kept, including links to
        // them. With it, every entry, directories included, is listed.
        if (!names_only) {
            struct stat status {};
            if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
                return;
        }
        if (!extension_filter.empty()) {
            // With filter "qtx", the name "a.QTX" has suffix 4, a '.' at index 1 and "QTX" after
            // it, so it passes; "qtx" itself is shorter than 4 and is rejected.
            const std::size_t suffix = extension_filter.size() + 1;
            if (name.size() < suffix || name[name.size() - suffix] != '.' ||
                !equal_folded(std::string_view(name).substr(name.size() - suffix + 1),
                              extension_filter))
                return;
        }
        if (!name_filter.empty()) {
            // Only the shorter length is compared, so filter "abc" passes both "abcd" and "ab".
            const std::size_t shorter = std::min(name.size(), name_filter.size());
            if (!equal_folded(std::string_view(name).substr(0, shorter),
                              name_filter.substr(0, shorter)))
                return;
        }
        // Entries come in the system's order, unsorted.
        common__strings_append(list, (full_paths ? path : name).c_str());
    });
    return list;
}

void directory__walk(std::string_view directory, const directory_visitor& visit) {
    if (!path__has_text(directory))
        return;
    const std::string root = path__strip_separator(directory);
    const bool exists = directory__exists(root);
    // The root is reported even when missing, with false, and only an existing root is walked.
    visit(root, exists, 0);
    if (exists)
        walk(root, 0, visit);
}
