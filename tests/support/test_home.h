#pragma once

#include <filesystem>
#include <string>

namespace quaspect_test {

// The QUASPECT_HOME of the running test: a fresh directory made before each test and removed
// after it.
std::filesystem::path home();

// Reads a whole file as bytes (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// Writes bytes to a file, creating its directory.
void write_file(const std::filesystem::path& path, const std::string& bytes);

} // namespace quaspect_test
