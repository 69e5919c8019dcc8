#pragma once

#include "toolbox/foundation/file.h"

#include <cstdint>
#include <string>
#include <string_view>

// Writers of user data use these two so that a failure never loses what was there before.

// A file that replaces `target` only when everything was written. The content goes to a fresh
// temporary file created exclusively beside the target (never through a link planted at its
// name); commit() flushes it to disk and renames it over the target in one step. Destroyed
// without a successful commit, the temporary file is removed and the target stays as it was.
//
//     file_replacement out(path);             // raises when the target cannot be replaced
//     bool ok = file__write_u32(out.stream(), 7) && ...;
//     return ok && out.commit();
class file_replacement {
public:
    // Raises "unable to create file" [target] under `function` when the target exists and is not
    // a regular file (a device, a directory, a pipe), or when no temporary file can be created.
    explicit file_replacement(std::string_view target, std::string_view function = "file__create");
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;
    ~file_replacement();

    file_stream& stream() { return stream_; }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

    // Closes, syncs and renames the temporary file over the target; false (temporary file
    // removed, target untouched) when any of those fails or commit() ran already.
    bool commit();

private:
    std::string target_;
    std::string temporary_;
    file_stream stream_;
    bool done_ = false;
};

// An append to an existing file that leaves the file as it was unless commit() succeeds. It takes
// an exclusive advisory lock (so two processes never interleave their records), remembers the
// size, and positions the stream at the end. Destroyed without a successful commit, the file is
// truncated back to the remembered size.
//
// So that a process killed in the middle loses nothing either, the size is first made durable in
// a journal beside the file (".NAME.append", removed once the append is on disk); the next append
// to the file finds a journal left behind and cuts the file back to it first. An interrupted
// process that installed interrupt_cleanup__install() cuts it back at once.
class file_append {
public:
    // Raises "unable to open file" [path] under `function` when the file is missing, not a
    // regular file, cannot be opened for update or cut back after an interrupted append; "unable
    // to create file" [journal] when no journal can be written beside it. Never creates the file.
    explicit file_append(std::string_view path, std::string_view function = "file__open");
    file_append(const file_append&) = delete;
    file_append& operator=(const file_append&) = delete;
    ~file_append();

    file_stream& stream() { return stream_; }
    std::uint64_t original_size() const { return original_size_; }

    // Flushes and syncs the appended bytes; false (file truncated back) when that fails.
    bool commit();
    // Truncates back to the original size now; the append is over.
    void roll_back();

private:
    // Removes the journal: the file is complete again.
    void end_journal();

    std::string path_;
    std::string journal_;
    file_stream stream_;
    std::uint64_t original_size_ = 0;
    bool done_ = false;
};
