#include "toolbox/foundation/safe_write.h"

#include "platform/interrupt_cleanup.h"
#include "platform/replace_file.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool usable(std::string_view path) {
    return path__has_text(path) && path.find('\0') == std::string_view::npos;
}

// Makes the creation or removal of a name in the file's folder durable.
void sync_folder(const std::string& path) {
    const int fd = ::open(path__directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An append's journal holds one line: the file's size before the append, its device and inode
// (so that a journal never cuts a different file that took the name meanwhile).
struct journal_line {
    std::uintmax_t size = 0, device = 0, inode = 0;
};

// Writes the journal and makes it durable before a byte is appended.
bool write_journal(const std::string& journal, const struct stat& status) {
    const std::string line = std::to_string(status.st_size) + " " + std::to_string(status.st_dev) +
                             " " + std::to_string(status.st_ino) + "\n";
    const int fd =
        ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool synced = written && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) {
        ::unlink(journal.c_str());
        return false;
    }
    sync_folder(journal);
    return true;
}

// Finishes what an interrupted append left: the locked file `fd` is cut back to the size its
// journal recorded, and the journal removed. A journal that cannot be read was interrupted while
// it was written, before anything was appended. False only when the file cannot be cut back.
bool roll_back_unfinished(int fd, const std::string& journal) {
    const int journal_fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (journal_fd < 0)
        return errno == ENOENT;
    char text[96] = {};
    const ssize_t length = ::read(journal_fd, text, sizeof text - 1);
    ::close(journal_fd);
    journal_line line;
    struct stat status {};
    if (length > 0 &&
        std::sscanf(text, "%ju %ju %ju", &line.size, &line.device, &line.inode) == 3 &&
        ::fstat(fd, &status) == 0 && line.device == status.st_dev && line.inode == status.st_ino &&
        line.size < static_cast<std::uintmax_t>(status.st_size)) {
        if (::ftruncate(fd, static_cast<off_t>(line.size)) != 0 || ::fsync(fd) != 0)
            return false;
    }
    ::unlink(journal.c_str());
    sync_folder(journal);
    return true;
}

} // namespace

file_replacement::file_replacement(std::string_view target, std::string_view function)
    : target_(target) {
    if (!usable(target))
        error__report_detail(function, "unable to create file", target_);
    const int fd = replace_file__create_temporary(target_, temporary_);
    if (fd < 0)
        error__report_detail(function, "unable to create file", target_);
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        replace_file__discard(fd, temporary_);
        error__report_detail(function, "unable to create file", target_);
    }
    stream_ = file_stream(file, temporary_);
}

file_replacement::~file_replacement() {
    if (!done_) {
        stream_.close();
        replace_file__discard(-1, temporary_);
    }
}

bool file_replacement::commit() {
    if (done_)
        return false;
    done_ = true;
    if (!stream_.is_open() || std::fflush(stream_.handle()) != 0) {
        stream_.close();
        replace_file__discard(-1, temporary_);
        return false;
    }
    // The platform syncs, closes and renames the descriptor; the stream only lets go of it.
    const int fd = ::dup(::fileno(stream_.handle()));
    const bool closed = stream_.close();
    if (!closed) {
        replace_file__discard(fd, temporary_);
        return false;
    }
    return replace_file__commit(fd, temporary_, target_);
}

file_append::file_append(std::string_view path, std::string_view function) : path_(path) {
    if (!usable(path))
        error__report_detail(function, "unable to open file", path_);
    std::string journal_name = ".";
    journal_name += path__name_part(path_);
    journal_name += ".append";
    journal_ = path__join(path__directory(path_), journal_name);
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        error__report_detail(function, "unable to open file", path_);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Under the lock no other append is running, so a journal found now is an unfinished one.
    if (::flock(fd, LOCK_EX) != 0 || !roll_back_unfinished(fd, journal_) ||
        ::fstat(fd, &status) != 0) {
        ::close(fd);
        error__report_detail(function, "unable to open file", path_);
    }
    original_size_ = static_cast<std::uint64_t>(status.st_size);
    {
        const interrupt_cleanup_hold hold;
        if (!write_journal(journal_, status)) {
            ::close(fd);
            error__report_detail(function, "unable to create file", journal_);
        }
        interrupt_cleanup__add_append(fd, original_size_, journal_);
    }
    std::FILE* file = ::fdopen(fd, "r+b");
    if (!file) {
        end_journal();
        ::close(fd);
        error__report_detail(function, "unable to open file", path_);
    }
    stream_ = file_stream(file, path_);
    if (::fseeko(file, 0, SEEK_END) != 0) {
        roll_back();
        error__report_detail(function, "unable to set file position", path_);
    }
}

file_append::~file_append() {
    if (!done_)
        roll_back();
}

bool file_append::commit() {
    if (done_)
        return false;
    const bool ok = stream_.is_open() && std::fflush(stream_.handle()) == 0 &&
                    ::fsync(::fileno(stream_.handle())) == 0;
    if (!ok) {
        roll_back();
        return false;
    }
    done_ = true;
    end_journal();
    // Closing releases the lock; the data is already on disk.
    stream_.close();
    return true;
}

void file_append::roll_back() {
    done_ = true;
    if (!stream_.is_open())
        return;
    // Buffered bytes that never reached the file must not land after the truncation.
    std::FILE* file = stream_.handle();
    const int fd = ::fileno(file);
    ::__fpurge(file);
    std::clearerr(file);
    const bool truncated = ::ftruncate(fd, static_cast<off_t>(original_size_)) == 0;
    // A journal whose truncation failed stays, for the next append or reader to finish it.
    if (::fsync(fd) == 0 && truncated)
        end_journal();
    else
        interrupt_cleanup__forget(journal_);
    stream_.close();
}

void file_append::end_journal() {
    const interrupt_cleanup_hold hold;
    ::unlink(journal_.c_str());
    sync_folder(journal_);
    interrupt_cleanup__forget(journal_);
}
