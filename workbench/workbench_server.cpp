/*
 * Serves the workbench page and its JSON, PNG and SVG API over the files of one directory,
 * answering GET requests only. A `state` owns the settings, the directory, the three page files
 * read at construction, the library, the component and the HTTP server; `routes` binds each path
 * to a handler wrapped by `guarded`, which starts the component runtime once per worker thread and
 * turns every exception into a JSON error. A request is checked by `query`, its file is resolved
 * in the directory, and its colour goes through `library.translate` before anything is rendered.
 * Accepted connections go to `bounded_pool`. The calls run in the order constructor, `bind`,
 * `run`, with `stop` from another thread; `workbench__serve` does this with a thread that waits
 * for signals.
 */
#include "workbench/workbench_server.h"

#include "platform/com_runtime.h"
#include "tools/quaspect/colour_target.h"
#include "tools/quaspect/png_file.h"
#include "workbench/workbench_component.h"
#include "workbench/workbench_directory.h"
#include "workbench/workbench_error.h"
#include "workbench/workbench_library.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// What one request may carry: the request line and headers are bounded by the HTTP library
// (8 kB each); GET requests carry no body.
constexpr std::size_t largest_body = 1024;
// Connections accepted and waiting for a worker; past this the server stops accepting until a
// worker is free, and the system's backlog holds the rest.
constexpr std::size_t waiting_connections = 64;
// The renders are sent fast rather than small: zlib's fastest level.
constexpr int png_compression = 1;

// A pool of a fixed number of workers with a bounded queue of accepted connections.
class bounded_pool : public httplib::TaskQueue {
public:
    // The workers start here and each runs `work` until shutdown, so the pool is serving as soon
    // as the HTTP library creates it.
    bounded_pool(std::size_t workers, std::size_t queued) : queued_(queued) {
        for (std::size_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> job) override {
        std::unique_lock<std::mutex> hold(lock_);
        // Blocks the accepting thread while `queued_` connections are already waiting, which is
        // what stops the server accepting; after shutdown it no longer waits.
        room_.wait(hold, [&] { return jobs_.size() < queued_ || shutdown_; });
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }

    // `shutdown_` is set under the lock so no worker can miss it between its check and its wait;
    // both conditions are woken so blocked workers and a blocked `enqueue` all see it before the
    // joins.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

private:
    void work() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ready_.wait(hold, [&] { return !jobs_.empty() || shutdown_; });
                // A worker returns only when the queue is empty as well as shut down, so jobs
                // queued before shutdown still run.
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Wakes one blocked `enqueue` now that a slot is free; the job runs outside the lock
            // so the workers serve in parallel.
            room_.notify_one();
            job();
        }
    }

    // The capacity of `jobs_`: with 64, the 65th waiting connection blocks `enqueue` until a
    // worker takes one.
    std::size_t queued_;
    std::mutex lock_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool shutdown_ = false;
};

// The component runtime initialised for the life of a worker thread.
struct thread_runtime {
    // Used as a `thread_local` in `guarded`, so the runtime is initialised on a worker's first
    // request and uninitialised when that thread ends.
    thread_runtime() { CoInitialize(nullptr); }
    ~thread_runtime() { CoUninitialize(); }
    thread_runtime(const thread_runtime&) = delete;
    thread_runtime& operator=(const thread_runtime&) = delete;
};

std::string json_text(const nlohmann::ordered_json& value) {
    // Compact output; invalid UTF-8 (a file name with stray bytes, say) is replaced rather than
    // thrown, so it cannot turn a listing into a 500.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void answer_error(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    // Errors are never cached, so a retried request is answered afresh.
    res.set_header("Cache-Control", "no-store");
    res.set_content(json_text({{"error", message}}), "application/json");
}

// Read whole, in binary, when the state is built: a missing page file makes the server fail to
// start instead of failing on the first request.
std::string read_page_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("the workbench page is missing: " + path.string() +
                                 " cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The query of one request, checked: only the parameters the endpoint knows (with those of a
// colour when it takes one), each at most once.
class query {
public:
    // Every parameter is checked before any is read. For example `/api/object?image=a&x=1&y=2&z=3`
    // gives 400 unknown parameter "z", and `image=a&image=b` gives 400 "given twice".
    query(const httplib::Request& req, std::initializer_list<const char*> known,
          bool takes_colour = false)
        : req_(req) {
        std::set<std::string> names(known.begin(), known.end());
        if (takes_colour)
            names.insert(std::begin(colour_target_query_parameters),
                         std::end(colour_target_query_parameters));
        for (const auto& [name, value] : req.params) {
            if (!names.count(name))
                throw workbench_error(400, "unknown parameter \"" + name + "\"");
            if (req.get_param_value_count(name) > 1)
                throw workbench_error(400, "the parameter \"" + name + "\" is given twice");
        }
    }

    std::optional<std::string> text(const char* name) const {
        if (!req_.has_param(name))
            return std::nullopt;
        // Returns the first value; the constructor has already refused a name given twice.
        return req_.get_param_value(name);
    }

    std::string required(const char* name) const {
        std::optional<std::string> value = text(name);
        if (!value)
            throw workbench_error(400, std::string("the parameter \"") + name + "\" is missing");
        return *value;
    }

    // A whole number within [low, high], or the default when absent.
    std::uint32_t whole(const char* name, std::uint32_t low, std::uint32_t high,
                        std::uint32_t absent) const {
        // An absent parameter yields the default without any range check, so the default may lie
        // outside [low, high], as `info.principal` may.
        if (!text(name))
            return absent;
        const std::optional<std::uint32_t> number = colour_target__read_whole(*text(name));
        if (!number)
            throw workbench_error(400, std::string("the parameter \"") + name +
                                           "\" is not a whole number");
        // For example `object=0` against 1 .. 65535 gives 400 "outside 1 .. 65535".
        if (*number < low || *number > high)
            throw workbench_error(400, std::string("the parameter \"") + name + "\" is outside " +
                                           std::to_string(low) + " .. " + std::to_string(high));
        return *number;
    }

    bool flag(const char* name) const {
        const std::optional<std::string> value = text(name);
        // Only "0" and "1" are accepted; "true" or an empty value give 400.
        if (!value || *value == "0")
            return false;
        if (*value == "1")
            return true;
        throw workbench_error(400, std::string("the parameter \"") + name + "\" is 0 or 1");
    }

    // The colour the query gives in any of the tool's forms. A colour file is found in the
    // directory as images are, and `file_name` keeps its name as the request gives it.
    colour_target colour(const workbench_directory& directory, std::string& file_name) const {
        colour_target target;
        std::string error;
        // The colour parameters are read through `text`, so they are the same checked values the
        // other getters see.
        if (!colour_target__from_query([this](const char* name) { return text(name); }, target,
                                       error))
            throw workbench_error(400, error);
        if (target.form == colour_target_form::file) {
            // The request's name is kept for the messages of `translate`, and the target is given
            // the resolved path, found by the same lookup as images.
            file_name = target.file;
            target.file = directory.resolve(file_name).path.string();
        }
        return target;
    }

    workbench_view view() const {
        workbench_view view;
        // Illuminant and observer accept any 32-bit number here and default to 1.
        view.illuminant = whole("illuminant", 0, 0xFFFFFFFFu, 1);
        view.observer = whole("observer", 0, 0xFFFFFFFFu, 1);
        const std::string device = text("device").value_or("monitor");
        if (device != "monitor" && device != "printer")
            throw workbench_error(400, "the parameter \"device\" is monitor or printer");
        view.printer = device == "printer";
        view.adapt = flag("adapt");
        view.mark = flag("mark");
        return view;
    }

private:
    const httplib::Request& req_;
};

std::string caption_text(const workbench_caption& caption) {
    char text[8];
    // Only the low 8 bits of each channel are used; the buffer holds "#", six hex digits and the
    // terminator. For example {255, 128, 0} gives "#ff8000".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", caption[0] & 0xFFu, caption[1] & 0xFFu,
                  caption[2] & 0xFFu);
    return text;
}

void answer_png(httplib::Response& res, const workbench_pixels& pixels) {
    std::string png;
    // Level 1 trades size for speed; a failed encoding is a server fault, hence 500.
    if (!png_file__encode_rgba(pixels.width, pixels.height, pixels.rgba, png_compression, png))
        throw workbench_error(500, "the image could not be encoded as PNG");
    char percent[32];
    // Two decimals, so 87.456 is sent as "87.46".
    std::snprintf(percent, sizeof percent, "%.2f", static_cast<double>(pixels.percent_in_gamut));
    res.set_header("X-Percent-In-Gamut", percent);
    // A render depends on the file and the query only; a page that asked for its numbers shows
    // the same image from the browser's cache.
    res.set_header("Cache-Control", "private, max-age=60");
    res.set_content(png, "image/png");
}

} // namespace

// Members are built in declaration order and destroyed in reverse, so `http`, whose handlers use
// the library and the component, is destroyed before them.
struct workbench_server::state {
    workbench_settings settings;
    workbench_directory directory;
    std::string index_html, style_css, script_js;
    workbench_library library;
    workbench_component component;
    httplib::Server http;
    int port = 0;

    explicit state(const workbench_settings& s)
        : settings(s), directory(s.directory), index_html(read_page_file(s.page / "index.html")),
          style_css(read_page_file(s.page / "workbench.css")),
          script_js(read_page_file(s.page / "workbench.js")) {}

    using handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Every answer comes from here: request errors become their JSON status, everything else a
    // 500 with the reason; nothing escapes to the HTTP library.
    httplib::Server::Handler guarded(handler work) {
        return [work = std::move(work)](const httplib::Request& req, httplib::Response& res) {
            // Constructed at most once per thread, on the first request that thread handles.
            thread_local thread_runtime runtime;
            try {
                work(req, res);
            } catch (const workbench_error& error) {
                answer_error(res, error.status(), error.what());
            } catch (const std::bad_alloc&) {
                answer_error(res, 503, "out of memory");
            } catch (const std::exception& error) {
                answer_error(res, 500, error.what());
            }
        };
    }

    void page(const char* path, const std::string& content, const char* type) {
        // The content is captured by reference: the strings are members of this state, which
        // outlives `http`.
        http.Get(path, guarded([&content, type](const httplib::Request&, httplib::Response& res) {
                     // no-cache makes the browser check again, so an edited page is seen after a
                     // restart.
                     res.set_header("Cache-Control", "no-cache");
                     res.set_content(content, type);
                 }));
    }

    nlohmann::ordered_json images() {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const workbench_file& file : directory.files()) {
            // Files the library does not take for LCh images are left out of the list entirely.
            if (!library.is_LCh_image(file))
                continue;
            try {
                const workbench_image_info info = library.describe(file);
                nlohmann::ordered_json objects = nlohmann::ordered_json::array();
                for (const workbench_object& object : info.objects)
                    objects.push_back({{"id", object.id},
                                       {"name", object.name},
                                       {"pixels", object.pixels},
                                       {"displayed", object.displayed},
                                       {"principal", object.id == info.principal}});
                list.push_back({{"name", file.name},
                                {"width", info.width},
                                {"height", info.height},
                                {"principal", info.principal},
                                {"objects", objects}});
            } catch (const workbench_error& error) {
                list.push_back({{"name", file.name}, {"error", error.what()}});
            }
        }
        return list;
    }

    nlohmann::ordered_json colours() {
        std::vector<workbench_file_problem> problems;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // Unreadable colour files are collected in `problems` and listed beside the colours rather
        // than failing the answer.
        for (const workbench_swatch& swatch : library.swatches(directory.files(), problems))
            list.push_back({{"file", swatch.file},
                            {"index", swatch.index},
                            {"name", swatch.name},
                            {"X", swatch.XYZ[0]},
                            {"Y", swatch.XYZ[1]},
                            {"Z", swatch.XYZ[2]},
                            {"hex", swatch.hex}});
        nlohmann::ordered_json unread = nlohmann::ordered_json::array();
        for (const workbench_file_problem& problem : problems)
            unread.push_back({{"file", problem.file}, {"error", problem.message}});
        return {{"colours", list}, {"problems", unread}};
    }

    void render(const httplib::Request& req, httplib::Response& res) {
        const query q(req, {"image", "illuminant", "observer", "object", "device", "adapt", "mark"},
                      true);
        const workbench_file file = directory.resolve(q.required("image"));
        // The view and the colour are parsed before the image is described, so a bad query fails
        // with 400 before the file is opened.
        const workbench_view view = q.view();
        std::string colour_file;
        const colour_target target = q.colour(directory, colour_file);
        const std::array<float, 3> XYZ =
            library.translate(target, colour_file, view.illuminant, view.observer).XYZ;
        // The library's description refuses damaged and oversized images before any render.
        const workbench_image_info info = library.describe(file);
        const std::uint16_t object =
            static_cast<std::uint16_t>(q.whole("object", 1, 0xFFFF, info.principal));
        workbench_caption caption{};
        workbench_pixels pixels;
        // For example with principal 3, no `object` or `object=3` renders through the component,
        // which also gives the caption; `object=5` renders through the library and asks the
        // component only for the caption.
        if (object == info.principal) {
            pixels = component.render(file, view, XYZ, caption);
        } else {
            // No method of the component recolours another object than the principal one.
            pixels = library.render(file, view, object, XYZ);
            caption = component.caption(view, XYZ);
        }
        res.set_header("X-Caption-Colour", caption_text(caption));
        answer_png(res, pixels);
    }

    void original(const httplib::Request& req, httplib::Response& res) {
        // Colour parameters are not accepted here, so a colour in the query gives 400.
        const query q(req, {"image", "illuminant", "observer", "device", "adapt", "mark"});
        const workbench_file file = directory.resolve(q.required("image"));
        const workbench_view view = q.view();
        // The result is unused: the call is made for its 422 and 413 checks before rendering.
        library.describe(file);
        answer_png(res, library.render(file, view, std::nullopt, {}));
    }

    void object_at(const httplib::Request& req, httplib::Response& res) {
        const query q(req, {"image", "x", "y"});
        const workbench_file file = directory.resolve(q.required("image"));
        // Described first, for the bounds of x and y.
        const workbench_image_info info = library.describe(file);
        // Both are required explicitly, since `whole` would otherwise default a missing coordinate
        // to 0.
        if (!q.text("x") || !q.text("y"))
            throw workbench_error(400, "the parameters \"x\" and \"y\" are needed");
        // For a 640-pixel-wide image x runs over 0 .. 639; `x=640` gives 400.
        const std::uint32_t x = q.whole("x", 0, info.width - 1u, 0);
        const std::uint32_t y = q.whole("y", 0, info.height - 1u, 0);
        const std::optional<std::uint16_t> object = library.object_at(file, x, y);
        // An object under a pixel is never cached, unlike the renders.
        res.set_header("Cache-Control", "no-store");
        res.set_content(json_text({{"object", object ? nlohmann::ordered_json(*object)
                                                     : nlohmann::ordered_json(nullptr)}}),
                        "application/json");
    }

    void curve(const httplib::Request& req, httplib::Response& res) {
        const query q(req, {"illuminant", "observer"}, true);
        const std::uint32_t illuminant = q.whole("illuminant", 0, 0xFFFFFFFFu, 1);
        const std::uint32_t observer = q.whole("observer", 0, 0xFFFFFFFFu, 1);
        std::string colour_file;
        const colour_target target = q.colour(directory, colour_file);
        const std::array<float, 3> XYZ =
            library.translate(target, colour_file, illuminant, observer).XYZ;
        res.set_header("Cache-Control", "private, max-age=60");
        // The curve is made from the translated XYZ, so every form of colour the query accepts can
        // be charted.
        res.set_content(library.curve_svg(XYZ, illuminant, observer), "image/svg+xml");
    }

    void colour(const httplib::Request& req, httplib::Response& res) {
        const query q(req, {"illuminant", "observer"}, true);
        const std::uint32_t illuminant = q.whole("illuminant", 0, 0xFFFFFFFFu, 1);
        const std::uint32_t observer = q.whole("observer", 0, 0xFFFFFFFFu, 1);
        std::string colour_file;
        // Translated under the requested pair; the answer gives XYZ, Lab and sRGB hex together.
        const workbench_colour c =
            library.translate(q.colour(directory, colour_file), colour_file, illuminant, observer);
        res.set_header("Cache-Control", "private, max-age=60");
        res.set_content(json_text({{"X", c.XYZ[0]},
                                   {"Y", c.XYZ[1]},
                                   {"Z", c.XYZ[2]},
                                   {"L", c.Lab[0]},
                                   {"a", c.Lab[1]},
                                   {"b", c.Lab[2]},
                                   {"hex", c.hex}}),
                        "application/json");
    }

    void routes() {
        page("/", index_html, "text/html; charset=utf-8");
        page("/workbench.css", style_css, "text/css; charset=utf-8");
        page("/workbench.js", script_js, "text/javascript; charset=utf-8");
        auto json = [this](std::function<nlohmann::ordered_json()> make) {
            return guarded(
                [make = std::move(make)](const httplib::Request& req, httplib::Response& res) {
                    // A temporary, built only for its checks: the list endpoints take no
                    // parameters, so any parameter gives 400.
                    query(req, {});
                    res.set_header("Cache-Control", "no-store");
                    res.set_content(json_text(make()), "application/json");
                });
        };
        http.Get("/api/images", json([this] {
                     return nlohmann::ordered_json{{"images", images()}};
                 }));
        http.Get("/api/colours", json([this] { return colours(); }));
        http.Get("/api/render", guarded([this](const auto& req, auto& res) { render(req, res); }));
        http.Get("/api/original",
                 guarded([this](const auto& req, auto& res) { original(req, res); }));
        http.Get("/api/object",
                 guarded([this](const auto& req, auto& res) { object_at(req, res); }));
        http.Get("/api/curve", guarded([this](const auto& req, auto& res) { curve(req, res); }));
        http.Get("/api/colour", guarded([this](const auto& req, auto& res) { colour(req, res); }));
        // Whatever no route answers (unknown paths, other methods, requests the HTTP library
        // refused) is told in JSON with its status.
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // A body already written, such as a JSON error from a handler, is left unchanged.
            if (res.body.empty())
                answer_error(res, res.status,
                             res.status == 404 ? "nothing here"
                                               : "the request could not be answered (HTTP " +
                                                     std::to_string(res.status) + ")");
        });
        // Sent with every response: no content-type sniffing, and content only from this origin,
        // with images also from blob and data URLs.
        http.set_default_headers(
            {{"X-Content-Type-Options", "nosniff"},
             {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:"}});
    }
};

workbench_server::workbench_server(const workbench_settings& settings)
    : state_(std::make_unique<state>(settings)) {
    state& s = *state_;
    // A configured count of 0 still gives one worker.
    const std::size_t workers = settings.workers == 0 ? 1 : settings.workers;
    // A new pool is made for each server run; the HTTP library takes and uses the returned object.
    s.http.new_task_queue = [workers] { return new bounded_pool(workers, waiting_connections); };
    // At most 1024 bytes of body; the HTTP library refuses larger ones.
    s.http.set_payload_max_length(largest_body);
    // Read 5 s, write 10 s, keep-alive 2 s, so a slow or idle client cannot hold a worker for
    // long.
    s.http.set_read_timeout(5, 0);
    s.http.set_write_timeout(10, 0);
    s.http.set_keep_alive_timeout(2);
    // The port may be taken again at once after a stop, but never shared with a server that is
    // still running (the HTTP library's default would also allow that).
    s.http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        // Only SO_REUSEADDR is set; the function given replaces the library's own socket options.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.routes();
}

workbench_server::~workbench_server() = default;

int workbench_server::bind() {
    state& s = *state_;
    // Port 0 asks the system for a free port; a negative result is folded into 0, the failure
    // value checked below.
    if (s.settings.port == 0) {
        s.port = s.http.bind_to_any_port(s.settings.address);
        if (s.port < 0)
            s.port = 0;
    } else if (s.http.bind_to_port(s.settings.address, s.settings.port)) {
        s.port = s.settings.port;
    }
    // For example when 8080 is taken, `s.port` stays 0 and construction of the message reports
    // port 8080.
    if (s.port == 0)
        throw std::runtime_error("cannot listen on " + s.settings.address + " port " +
                                 std::to_string(s.settings.port));
    return s.port;
}

std::string workbench_server::url() const {
    const std::string& address = state_->settings.address;
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(state_->port) +
           "/";
}

bool workbench_server::run() {
    // Blocks, serving, until `stop` is called; `bind` must have succeeded first.
    return state_->http.listen_after_bind();
}

bool workbench_server::running() const {
    return state_->http.is_running();
}

void workbench_server::stop() {
    state_->http.stop();
}

int workbench__serve(const workbench_settings& settings) {
    // SIGINT and SIGTERM are taken by one waiting thread (every thread made later inherits the
    // mask), which stops the server: the requests under way finish, then the process ends.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before any thread is made, so no thread receives the signals and they stay pending
    // for `sigtimedwait`.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    int status = 1;
    try {
        workbench_server server(settings);
        server.bind();
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            // 100 ms, so the waiter sees `done` and exits soon after `run` returns without a
            // signal.
            const timespec tick{0, 100000000};
            // Leaves the loop when a signal is taken or the server has finished.
            while (!done && sigtimedwait(&stop_signals, nullptr, &tick) < 0) {
            }
            // A signal that came before the server listened stops it once it does.
            while (!done) {
                // Polled every 20 ms, since `stop` has no effect before the server is listening.
                if (server.running()) {
                    server.stop();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::fprintf(stderr, "quaspect: the workbench serves %s at %s (Ctrl-C stops it)\n",
                     settings.directory.c_str(), server.url().c_str());
        // Blocks until the waiter stops the server or listening fails.
        const bool served = server.run();
        // Set before the join so a waiter that got no signal leaves its loop.
        done = true;
        waiter.join();
        if (served) {
            std::fprintf(stderr, "quaspect: the workbench stopped\n");
            status = 0;
        } else {
            std::fprintf(stderr, "quaspect: the workbench could not listen at %s\n",
                         server.url().c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quaspect: %s\n", error.what());
    }
    // 0 only when the server listened and stopped; construction, bind or listen failures give 1.
    return status;
}
