#pragma once

// What an interrupted process must put right before it goes: temporary files that would stay
// behind, and appends that would leave part of a record at the end of a file. Writers enter each
// such file while it is unfinished and take it out once it is complete or cleaned up; a program
// that installs the handler then leaves no trace of its unfinished writes when it is stopped by
// SIGINT or SIGTERM. The handler uses only async-signal-safe calls.
//
// The table is process-wide (one copy in this shared library, whichever module writes) and has
// a fixed size; a file that finds no free entry, or whose path is too long, is simply not
// entered: its writer still removes or truncates it on every ordinary failure.

#include "platform/com_types.h"

#include <csignal>
#include <cstdint>
#include <string>

// A file to remove when the process is interrupted.
QUASPECT_PLATFORM_API void interrupt_cleanup__add_file(const std::string& path);

// An append in progress: on interruption the open file `fd` is truncated to `size` and synced,
// then `journal` (the file that records the size for a later process) is removed.
QUASPECT_PLATFORM_API void interrupt_cleanup__add_append(int fd, std::uint64_t size,
                                                         const std::string& journal);

// Takes the file (by its path) or the append (by its journal's path) out of the table.
QUASPECT_PLATFORM_API void interrupt_cleanup__forget(const std::string& path);

// Holds SIGINT and SIGTERM back in this thread for its lifetime, so that an interruption never
// falls between making a file and entering it (or between removing it and taking it out): a
// signal that comes meanwhile arrives when the hold ends.
class interrupt_cleanup_hold {
public:
    interrupt_cleanup_hold() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~interrupt_cleanup_hold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    interrupt_cleanup_hold(const interrupt_cleanup_hold&) = delete;
    interrupt_cleanup_hold& operator=(const interrupt_cleanup_hold&) = delete;

private:
    sigset_t previous_;
};

// Installs the handler of SIGINT and SIGTERM: it removes and truncates what the table holds,
// then ends the process by the same signal with its default action.
QUASPECT_PLATFORM_API void interrupt_cleanup__install();
