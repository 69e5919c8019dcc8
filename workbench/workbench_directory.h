#pragma once

// The served directory: names from requests are resolved to regular files inside it, and nothing
// outside it is ever read. A name is a plain file name (no folder part); a symbolic link is
// followed only when it ends inside the directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A file of the directory and what identifies its content: a file replaced or written again gets
// another modification time or size.
struct workbench_file {
    std::string name;
    std::filesystem::path path; // canonical
    std::int64_t modified_ns = 0;
    std::uintmax_t size = 0;
};

class workbench_directory {
public:
    // Throws std::runtime_error naming the directory when it is no readable directory.
    explicit workbench_directory(const std::filesystem::path& directory);

    const std::filesystem::path& root() const { return root_; }

    // The regular file that `name` names. Throws workbench_error: 400 for a name that is no plain
    // file name, 403 for a link that leads outside, 404 when no regular file is there.
    workbench_file resolve(std::string_view name) const;

    // The names that resolve, sorted by name.
    std::vector<workbench_file> files() const;

private:
    std::filesystem::path root_;
};
