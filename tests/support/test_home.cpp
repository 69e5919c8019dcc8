/*
 * Implements the test-home helpers. The home path comes from the environment variable set by the
 * test runner, and files are read and written whole as raw bytes.
 */
#include "tests/support/test_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quaspect_test {

std::filesystem::path home() {
    const char* value = std::getenv("QUASPECT_HOME");
    // An unset variable gives an empty path, so paths built on it become relative to the working
    // directory.
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // A bare file name has no parent, so nothing is created and the file lands in the working
    // directory.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace quaspect_test
