#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

// The process-wide progress tracker. Long operations open a progress of n equal steps and step
// it; an operation that started inside another one subdivides exactly one step of the enclosing
// range. Percentages are printed as an overwritable status line ("<title>: 12.34% \r") only once
// a progress has run for a second and looks likely to take longer than that, and such a
// progress ends with "<title>: Complete.\n". Every start is paired with one finish. A range never
// runs past the end of the range it lies in, and the percentage never goes back: steps beyond a
// range's count, or nested ranges beyond it, add nothing, so every line shown stays within 0 to
// 100 %.
//
// A null title means "no title": the outermost progress then uses "Progress...".

// Sets up the root frame; called by the library start. Starting a progress before that sets it
// up on first use.
void progress__initialise();
// Frees every frame and returns the tracker to idle; called by the library shutdown.
void progress__terminate();

// Begins a progress of `steps` equal steps (0 counts as one), or, while one is running, a nested
// range of `steps` steps inside the current step (the title is then ignored).
void progress__start(const char* title, std::uint32_t steps);
// As progress__start, then marks the current range as cancellable or not.
void progress__start_cancellable(const char* title, std::uint32_t steps, bool cancellable);
// As the nested progress__start, but the new range shows `title` (the enclosing title when
// null). With no progress running it is progress__start.
void progress__start_titled(const char* title, std::uint32_t steps);

// Starts a progress only when none is running; the answer says whether this caller owns it and
// is passed to the *_if_owned functions, which act only for the owner.
bool progress__start_if_idle(const char* title, std::uint32_t steps);
void progress__step_if_owned(bool owned);
void progress__finish_if_owned(bool owned);

// One step, or n steps at once, of the current range.
void progress__step();
void progress__advance(std::int32_t n);
// One step; answers true ("go on").
bool progress__step_and_continue();

// Ends the current nested range (the whole progress then stands at the end of the step that
// the range subdivided), or the whole progress. Harmless when no progress is running.
void progress__finish();

// A titled range (progress__start_titled) finished when the scope ends, also when an error
// unwinds through it. Step counts beyond what the tracker counts are capped.
class progress_range {
public:
    progress_range(const char* title, std::uint64_t steps) {
        progress__start_titled(title, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                          steps, std::numeric_limits<std::uint32_t>::max())));
    }
    progress_range(const std::string& title, std::uint64_t steps)
        : progress_range(title.c_str(), steps) {}
    ~progress_range() { progress__finish(); }
    progress_range(const progress_range&) = delete;
    progress_range& operator=(const progress_range&) = delete;
    void step() { progress__step(); }
    // A step that answers whether to go on.
    [[nodiscard]] bool step_and_continue() { return progress__step_and_continue(); }
};
