#include "toolbox/foundation/safe_write.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string random_suffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           static_cast<std::uint64_t>(::getpid())};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += hex[generator() & 15];
    return text;
}

bool usable(std::string_view path) {
    return path__has_text(path) && path.find('\0') == std::string_view::npos;
}

} // namespace

file_replacement::file_replacement(std::string_view target, std::string_view function)
    : target_(target) {
    if (!usable(target))
        error__report_detail(function, "unable to create file", target_);
    struct stat status {};
    if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        error__report_detail(function, "unable to create file", target_);

    // The temporary file keeps the target's permissions when it replaces an existing file; a
    // new file gets what the process's file-creation mask leaves of 0666.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode =
        ::stat(target_.c_str(), &status) == 0 ? (status.st_mode & 07777) : (0666 & ~mask);
    const std::string directory = path__directory(target_);
    std::string hidden_name(1, '.');
    hidden_name.append(path__name_part(target_)).push_back('.');
    const std::string base = path__join(directory, hidden_name);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary_ = base + random_suffix() + ".tmp";
        // O_EXCL with O_CREAT never follows a link at the name: a planted link is a clash.
        fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        error__report_detail(function, "unable to create file", target_);
    ::fchmod(fd, mode);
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
    bool ok = stream_.is_open() && std::fflush(stream_.handle()) == 0 &&
              ::fsync(::fileno(stream_.handle())) == 0;
    ok = stream_.close() && ok;
    // A target that turned into something else meanwhile is not replaced.
    struct stat status {};
    if (ok && ::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        ok = false;
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) == 0)
        return true;
    ::unlink(temporary_.c_str());
    return false;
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
