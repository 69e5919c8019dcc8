#include "toolbox/foundation/progress.h"

#include "toolbox/foundation/message.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/progress_internal.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double tolerance = 0.000499;
constexpr double print_margin = 4.99e-7;
constexpr double first_threshold = 0.01;
constexpr const char* default_title = "Progress...";

struct progress_frame {
    double step_size = 100.0; // percent of the whole that one step of this range is worth
    std::optional<std::string> title;
    double end = 100.0; // the value of current once this range is complete
    bool cancellable = false;
};

struct progress_state {
    std::uint32_t active = 0;
    std::uint32_t nested_levels = 0;
    double current = 0.0;
    double next_threshold = first_threshold;
    std::int64_t start_time = 0;
    bool checking = false;
    bool showing = false;
    std::vector<progress_frame> frames; // back() is the current frame; front() the root
};

progress_state progress;

// A steady clock in milliseconds: elapsed time is counted in whole seconds from the start itself,
// so a progress that ends within its first second never shows, whenever it starts.
std::int64_t system_clock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

progress_clock clock_now = system_clock;

progress_frame& current_frame() {
    if (progress.frames.empty())
        progress.frames.emplace_back();
    return progress.frames.back();
}

// Taken once, at the first change of the percentage after the first second: show percentages
// when the whole progress, projected from the part done so far, takes more than a second.
void decide_whether_to_show() {
    if (!progress.checking || progress.showing)
        return;
    const double done = progress.current > 0.001 + tolerance ? progress.current : 0.001;
    const double elapsed = static_cast<double>((clock_now() - progress.start_time) / 1000);
    if (elapsed - 1.0 >= -tolerance) {
        if (100.0 / done * elapsed > 1.0 + tolerance)
            progress.showing = true;
        progress.checking = false;
    }
}

// Percentages are due every hundredth of a percent below 0.1 %, every tenth below 1 % and
// every whole percent above.
void advance_threshold() {
    const float current = static_cast<float>(progress.current);
    if (0.1 - current > tolerance)
        progress.next_threshold = progress.current + 0.01;
    else if (1.0 - current > tolerance)
        progress.next_threshold = progress.current + 0.1;
    else
        progress.next_threshold = progress.current + 1.0;
}

bool line_due() {
    return progress.showing && progress.current - progress.next_threshold > print_margin;
}

void percentage_changed() {
    decide_whether_to_show();
    if (!line_due())
        return;
    const progress_frame& frame = current_frame();
    std::string line = frame.title.value_or("");
    line += ": ";
    line += number__format(progress.current, 2, 3, true);
    line += "% \r";
    message__status_line(line);
    advance_threshold();
}

// A nested range subdivides one step of the enclosing range and never reaches past its end, so
// that the percentage of the whole stays within 0 to 100.
void push_nested(std::uint32_t steps, std::optional<std::string> title) {
    const progress_frame& enclosing = current_frame();
    progress_frame frame;
    frame.end = std::min(progress.current + enclosing.step_size, enclosing.end);
    const double width = std::max(frame.end - progress.current, 0.0);
    frame.step_size = steps == 0 ? width : width / steps;
    frame.cancellable = enclosing.cancellable;
    frame.title = title ? std::move(title) : enclosing.title;
    ++progress.nested_levels;
    progress.frames.push_back(std::move(frame));
}

void start_outermost(const char* title, std::uint32_t steps) {
    progress_frame& frame = current_frame();
    progress.active = 1;
    frame.step_size = steps == 0 ? 100.0 : 100.0 / steps;
    frame.end = 100.0;
    frame.cancellable = false;
    frame.title = title ? title : default_title;
    progress.current = 0.0;
    progress.next_threshold = first_threshold;
    progress.start_time = clock_now();
    progress.showing = false;
    progress.checking = true;
}

void close_nested_frame() {
    progress.current = std::max(progress.current, progress.frames.back().end);
    progress.frames.pop_back();
    decide_whether_to_show();
    if (line_due()) {
        message__write_kind(message_kind::progress, "\n", true);
        advance_threshold();
    }
}

void end_whole_progress() {
    progress_frame& frame = current_frame();
    if (progress.showing) {
        message__write_kind(message_kind::progress, frame.title.value_or("") + ": Complete.\n",
                            true);
    }
    progress.current = 0.0;
    progress.next_threshold = first_threshold;
    progress.showing = false;
    progress.checking = false;
    frame.step_size = 100.0;
    frame.title.reset();
}

} // namespace

void progress__initialise() {
    progress = progress_state{};
    progress.frames.emplace_back();
}

void progress__terminate() {
    progress = progress_state{};
}

void progress__start(const char* title, std::uint32_t steps) {
    if (progress.active == 0)
        start_outermost(title, steps);
    else
        push_nested(steps, std::nullopt);
}

void progress__start_cancellable(const char* title, std::uint32_t steps, bool cancellable) {
    progress__start(title, steps);
    current_frame().cancellable = cancellable;
}

void progress__start_titled(const char* title, std::uint32_t steps) {
    if (progress.active == 0)
        start_outermost(title, steps);
    else
        push_nested(steps, title ? std::optional<std::string>(title) : std::nullopt);
}

bool progress__start_if_idle(const char* title, std::uint32_t steps) {
    if (progress.active != 0)
        return false;
    start_outermost(title, steps);
    return true;
}

void progress__step_if_owned(bool owned) {
    if (owned)
        progress__step();
}

void progress__finish_if_owned(bool owned) {
    if (owned)
        progress__finish();
}

void progress__step() {
    progress__advance(1);
}

// The percentage moves forward only, and never past the end of the current range.
void progress__advance(std::int32_t n) {
    if (progress.active == 0)
        return;
    const progress_frame& frame = current_frame();
    if (n > 0)
        progress.current =
            std::max(progress.current, std::min(progress.current + n * frame.step_size, frame.end));
    percentage_changed();
}

bool progress__step_and_continue() {
    progress__step();
    return true;
}

void progress__finish() {
    if (progress.nested_levels > 0) {
        --progress.nested_levels;
        if (progress.frames.size() > 1)
            close_nested_frame();
        return;
    }
    // A finish without a start has nothing to end.
    if (progress.active == 0)
        return;
    progress.active = 0;
    end_whole_progress();
}

progress_clock progress__set_clock(progress_clock clock) {
    const progress_clock previous = clock_now;
    clock_now = clock ? clock : system_clock;
    return previous;
}

double progress__current() {
    return progress.current;
}
