#pragma once

// Runs the quaspect tool as a separate process, as a user would, and collects what it said.

#include <filesystem>
#include <string>
#include <vector>

namespace quaspect_test {

struct tool_run {
    int status = -1; // exit status; -1 when the tool did not exit normally
    int signal = 0;  // the signal that ended the tool; 0 when it exited
    bool timed_out = false;
    std::string out, err; // standard output and standard error
};

struct tool_limits {
    // A file-size limit for the tool (RLIMIT_FSIZE); 0 for none. Writes past it fail with EFBIG.
    long long file_size = 0;
    int timeout_seconds = 60;
};

// Runs the tool with the arguments under the test's home; killed after the timeout.
tool_run run_tool(const std::vector<std::string>& arguments, const tool_limits& limits = {});

// Starts the tool without waiting; finish_tool collects it.
struct tool_process {
    int pid = -1;
    std::filesystem::path out, err;
};
tool_process start_tool(const std::vector<std::string>& arguments, const tool_limits& limits = {});
tool_run finish_tool(const tool_process& process, int timeout_seconds = 120);

// The files in a folder, by name.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// Decodes a PNG file completely; false (with the reason) when it is damaged or incomplete.
bool png_decodes(const std::filesystem::path& path, std::string& reason);

} // namespace quaspect_test
