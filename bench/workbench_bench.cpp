// The workbench against the command line on the 800 x 600 sample image:
//   request   one GET /api/render of a running `quaspect serve` (the principal object, through
//             the component's GetImageData), PNG received;
//   object    the same for another object (recoloured from the image the server keeps open);
//   process   one `quaspect render` process making the same picture as a PNG file, the peer:
//             what a page would cost that ran the tool per view.
// Each is timed (wall clock) over several runs after one unmeasured run; prints the medians and
// request / process (the target is 0.1 or less, so that dragging a slider feels live).

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int runs = 15;

// Runs the tool; its standard error goes to `err` when given. Answers the pid.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& err = {}) {
    std::vector<std::string> text{QUASPECT_TOOL};
    text.insert(text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& t : text)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool wait_ok(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double median_ms(const std::function<bool()>& work) {
    if (!work())
        return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work())
            return -1;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main() {
    char pattern[] = "/tmp/quaspect-workbench-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path home = pattern;
    setenv("QUASPECT_HOME", home.c_str(), 1);
    const fs::path served = home / "served";
    fs::create_directories(served);
    const std::string image = (served / "cloth.lch").string();
    if (!wait_ok(spawn({"sample", image}))) {
        std::fprintf(stderr, "the sample image could not be made\n");
        return 1;
    }

    const fs::path told = home / "serve.err";
    const pid_t server = spawn({"serve", served.string(), "--port", "0"}, told.string());
    int port = 0;
    const std::regex url(R"(http://127\.0\.0\.1:([0-9]+)/)");
    for (int i = 0; i < 1200 && port == 0; ++i) {
        std::smatch match;
        const std::string text = read_all(told);
        if (std::regex_search(text, match, url))
            port = std::stoi(match[1]);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 1;
    if (port != 0) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        auto request = [&](const std::string& target) {
            const httplib::Result res = client.Get(target.c_str());
            return res && res->status == 200 && res->body.size() > 1000;
        };
        const std::string query = "/api/render?image=cloth.lch&X=30&Y=25&Z=12";
        const double principal = median_ms([&] { return request(query); });
        // The backdrop: the object painted at the top-left corner.
        const httplib::Result corner = client.Get("/api/object?image=cloth.lch&x=2&y=2");
        std::smatch id;
        const std::string corner_body = corner ? corner->body : "";
        const bool has_backdrop =
            std::regex_search(corner_body, id, std::regex(R"("object":([0-9]+))"));
        const double other =
            has_backdrop ? median_ms([&] { return request(query + "&object=" + id[1].str()); })
                         : -1;
        const std::string output = (home / "render.png").string();
        const double process = median_ms([&] {
            return wait_ok(spawn({"render", image, "30", "25", "12", "--output", output}));
        });
        std::printf("workbench on the 800 x 600 sample, median of %d runs (wall clock)\n", runs);
        std::printf("  render request, principal object (GetImageData):  %8.2f ms\n", principal);
        std::printf("  render request, another object (image kept open):  %8.2f ms\n", other);
        std::printf("  quaspect render process:                           %8.2f ms\n", process);
        std::printf("  request / process: %.3f (target 0.1 or less); another object / process: "
                    "%.3f\n",
                    principal / process, other / process);
        status = principal > 0 && process > 0 ? 0 : 1;
    } else {
        std::fprintf(stderr, "the server told no URL: %s\n", read_all(told).c_str());
    }
    ::kill(server, SIGTERM);
    wait_ok(server);
    fs::remove_all(home);
    return status;
}
