/*
 * Keeps a fixed table of 64 slots that writers fill and empty from ordinary code while the
 * SIGINT/SIGTERM handler reads it. Each slot's atomic state goes from free to busy to live on add,
 * and from live to free on forget. The handler acts only on live slots, so it never sees
 * half-written fields. After cleaning, it restores the default action and raises the signal again.
 */
#include "platform/interrupt_cleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

// busy marks a slot that add has claimed but whose fields are still being written.
enum entry_state : int { entry_free, entry_busy, entry_live };
enum entry_kind : int { kind_file, kind_append };

struct entry {
    std::atomic<int> state{entry_free};
    entry_kind kind = kind_file;
    int fd = -1;
    off_t size = 0;
    char path[PATH_MAX] = {};
};

// Lock-free atomics are async-signal-safe; a slot is read by the handler only while live.
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int entry_count = 64;
entry entries[entry_count];

void add(entry_kind kind, int fd, off_t size, const std::string& path) {
    // A path is entered only if it fits in PATH_MAX with its terminator; otherwise, or when every
    // slot is taken, nothing is entered.
    if (path.empty() || path.size() >= PATH_MAX)
        return;
    for (entry& e : entries) {
        int expected = entry_free;
        // The exchange lets only one thread claim a given free slot, even when two threads add at
        // once.
        if (!e.state.compare_exchange_strong(expected, entry_busy))
            continue;
        e.kind = kind;
        e.fd = fd;
        e.size = size;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        // Stored after the fields, so a handler that reads live sees them complete.
        e.state.store(entry_live);
        return;
    }
}

void clean_up(int signal_number) {
    for (entry& e : entries) {
        if (e.state.load() != entry_live)
            continue;
        if (e.kind == kind_append) {
            [[maybe_unused]] const int truncated = ::ftruncate(e.fd, e.size);
            ::fsync(e.fd);
        }
        ::unlink(e.path);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    // Delivered with the default action as soon as the handler returns.
    ::raise(signal_number);
}

} // namespace

void interrupt_cleanup__add_file(const std::string& path) {
    add(kind_file, -1, 0, path);
}

void interrupt_cleanup__add_append(int fd, std::uint64_t size, const std::string& journal) {
    add(kind_append, fd, static_cast<off_t>(size), journal);
}

void interrupt_cleanup__forget(const std::string& path) {
    for (entry& e : entries) {
        int expected = entry_live;
        if (e.state.load() == entry_live && path == e.path &&
            e.state.compare_exchange_strong(expected, entry_free))
            return;
    }
}

void interrupt_cleanup__install() {
    struct sigaction action {};
    action.sa_handler = clean_up;
    sigemptyset(&action.sa_mask);
    // Either signal waits while the other's handler runs.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
