#include "toolbox/foundation/safe_write.h"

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
        ::close(fd);
        ::unlink(temporary_.c_str());
        error__report_detail(function, "unable to create file", target_);
    }
    stream_ = file_stream(file, temporary_);
}

file_replacement::~file_replacement() {
    if (!done_) {
        stream_.close();
        ::unlink(temporary_.c_str());
    }
}

bool file_replacement::commit() {
    if (done_)
        return false;
    done_ = true;
    if (!stream_.is_open() || std::fflush(stream_.handle()) != 0) {
        stream_.close();
        ::unlink(temporary_.c_str());
        return false;
    }
    // The platform syncs, closes and renames the descriptor; the stream only lets go of it.
    const int fd = ::dup(::fileno(stream_.handle()));
    const bool closed = stream_.close();
    if (!closed) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary_.c_str());
        return false;
    }
    return replace_file__commit(fd, temporary_, target_);
}

file_append::file_append(std::string_view path, std::string_view function) : path_(path) {
    if (!usable(path))
        error__report_detail(function, "unable to open file", path_);
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        error__report_detail(function, "unable to open file", path_);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &status) != 0) {
        ::close(fd);
        error__report_detail(function, "unable to open file", path_);
    }
    original_size_ = static_cast<std::uint64_t>(status.st_size);
    std::FILE* file = ::fdopen(fd, "r+b");
    if (!file) {
        ::close(fd);
        error__report_detail(function, "unable to open file", path_);
    }
    stream_ = file_stream(file, path_);
    if (::fseeko(file, 0, SEEK_END) != 0) {
        done_ = true;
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
    [[maybe_unused]] const int truncated = ::ftruncate(fd, static_cast<off_t>(original_size_));
    ::fsync(fd);
    stream_.close();
}
