/*
 * Launches the quaspect executable as a child with its standard output and error sent to per-call
 * files, then waits for it, kills it after a timeout and collects its status and both texts; it
 * also lists a folder and checks that a PNG decodes fully. start_tool and finish_tool share only
 * the tool_process value. finish_tool reads that value's two files and then deletes them, so each
 * started process is finished once.
 */
#include "tests/tools/tool_process.h"

#include "tests/support/test_home.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quaspect_test {

namespace {

// Counts calls so each start_tool in this process gets its own file names.
std::atomic<int> next_output{0};

} // namespace

tool_process start_tool(const std::vector<std::string>& arguments, const tool_limits& limits) {
    tool_process process;
    // Together with the pid this keeps names apart across calls and across test processes; e.g.
    // the third call in process 4242 writes home() + ".out.4242.2".
    const int number = next_output++;
    process.out =
        home().string() + ".out." + std::to_string(::getpid()) + "." + std::to_string(number);
    process.err =
        home().string() + ".err." + std::to_string(::getpid()) + "." + std::to_string(number);
    std::vector<std::string> argv_text{QUASPECT_TOOL_PATH, "--home", home().string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // argv points into argv_text, which is complete here and never resized again, and is built
    // before the fork so the child does no allocation before exec.
    std::vector<char*> argv;
    for (std::string& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    process.pid = ::fork();
    if (process.pid == 0) {
        const int out = ::open(process.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(process.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0)
            ::_exit(127);
        ::dup2(none, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (limits.file_size > 0) {
            // Past the limit a write fails with EFBIG instead of killing the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(limits.file_size),
                               static_cast<rlim_t>(limits.file_size)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return process;
}

tool_run finish_tool(const tool_process& process, int timeout_seconds) {
    tool_run run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (true) {
        // A zero return means the tool is still running; a negative one returns the default run at
        // once, leaving the files in place.
        const int done = ::waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid)
            break;
        if (done < 0)
            return run;
        // The blocking waitpid after SIGKILL reaps the child; status and signal then stay at -1
        // and 0 because the checks below are skipped.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(process.pid, SIGKILL);
            ::waitpid(process.pid, &status, 0);
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!run.timed_out && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    if (!run.timed_out && WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    run.out = read_file(process.out);
    run.err = read_file(process.err);
    std::error_code ignored;
    std::filesystem::remove(process.out, ignored);
    std::filesystem::remove(process.err, ignored);
    return run;
}

tool_run run_tool(const std::vector<std::string>& arguments, const tool_limits& limits) {
    // Uses the limits' own timeout, 60 seconds by default, not finish_tool's default of 120.
    return finish_tool(start_tool(arguments, limits), limits.timeout_seconds);
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder leaves ec set and gives an empty list rather than throwing;
    // sorting makes the order independent of the directory's.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// libpng reports failures by long jump: nothing with a destructor lives in this function.
bool decode(std::FILE* file, png_bytep row, png_size_t row_capacity, const char** reason) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *reason = "no memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *reason = "damaged or incomplete";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Checked before any row is read, so png_read_row never writes past the caller's buffer.
    if (png_get_rowbytes(png, info) > row_capacity) {
        png_destroy_read_struct(&png, &info, nullptr);
        *reason = "wider than this check reads";
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, row, nullptr);
    // Reading to the end also consumes the chunks after the pixel data, so a file cut there still
    // fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool png_decodes(const std::filesystem::path& path, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = "cannot be opened";
        return false;
    }
    const char* why = "";
    // One row of up to 1,048,576 bytes, reused for every row; an 8-bit RGBA row of 262,144 pixels
    // exactly fills it.
    std::vector<png_byte> row(1 << 20);
    const bool ok = decode(file, row.data(), row.size(), &why);
    std::fclose(file);
    reason = why;
    return ok;
}

} // namespace quaspect_test
