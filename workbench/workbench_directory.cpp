/*
 * Canonicalises the served root once, then resolves each name by refusing anything that is not a
 * plain file name, canonicalising root plus name (which follows links), requiring the result to
 * sit directly in the root and to be a regular file. files() runs every directory entry through
 * resolve, so the listing and the serving of a name agree.
 */
#include "workbench/workbench_directory.h"

#include "workbench/workbench_error.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace {

// Longer names than any file system here stores are refused before touching the disk.
constexpr std::size_t longest_name = 255;

} // namespace

workbench_directory::workbench_directory(const std::filesystem::path& directory) {
    std::error_code ec;
    // The root is kept canonical so the parent comparison in resolve compares like with like.
    root_ = std::filesystem::canonical(directory, ec);
    if (ec || !std::filesystem::is_directory(root_, ec))
        throw std::runtime_error(directory.string() + " is not a directory that can be read");
}

workbench_file workbench_directory::resolve(std::string_view name) const {
    if (name.empty() || name.size() > longest_name || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        // The name is cut to longest_name characters in the message, so an oversized name does not
        // enlarge the answer.
        throw workbench_error(400, "\"" + std::string(name.substr(0, longest_name)) +
                                       "\" is not the name of a file in the served directory");
    }
    std::error_code ec;
    // canonical fails for a missing file or a link that leads nowhere, both answered 404.
    const std::filesystem::path path = std::filesystem::canonical(root_ / name, ec);
    if (ec) {
        throw workbench_error(404, "no file \"" + std::string(name) + "\" in the served directory");
    }
    // A link to root/sub/x resolves with parent root/sub, which differs from the root, so it is
    // refused with 403 even though it stays inside.
    if (path.parent_path() != root_) {
        throw workbench_error(403,
                              "\"" + std::string(name) + "\" leads outside the served directory");
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw workbench_error(404, "\"" + std::string(name) + "\" is not a regular file");
    }
    workbench_file file;
    file.name = std::string(name);
    file.path = path;
    // Nanoseconds since the epoch: 12 s and 5 ns give 12000000005.
    file.modified_ns = std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    file.size = static_cast<std::uintmax_t>(status.st_size);
    return file;
}

std::vector<workbench_file> workbench_directory::files() const {
    std::vector<workbench_file> found;
    std::error_code ec;
    // A root that cannot be listed sets ec and yields no entries, so the list is empty rather than
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
        try {
            found.push_back(resolve(entry.path().filename().string()));
        } catch (const workbench_error&) {
            // Links that lead outside, and anything that is no regular file, are not served.
        }
    }
    // directory_iterator has no order of its own; sorting makes the listing stable.
    std::sort(found.begin(), found.end(),
              [](const workbench_file& a, const workbench_file& b) { return a.name < b.name; });
    return found;
}
