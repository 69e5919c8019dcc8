#include "platform/replace_file.h"

#include "platform/interrupt_cleanup.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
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

// The folder part (with its separator) and the name part of a path.
void split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name finally stands for, its links followed (a relative link read from the link's
// own folder), so that a replacement replaces the linked file and the link stays. A dangling link
// gives the name it points to; a chain of more than 40 links gives the name itself, which is then
// refused as not replaceable.
std::string final_name(const std::string& target) {
    std::string name = target;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return name;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
        if (length <= 0 || length >= PATH_MAX)
            return name;
        link.resize(static_cast<std::size_t>(length));
        std::string folder, base;
        split(name, folder, base);
        name = link.front() == '/' ? link : folder + link;
    }
    return target;
}

} // namespace

void replace_file__discard(int fd, const std::string& temporary) {
    if (fd >= 0)
        ::close(fd);
    ::unlink(temporary.c_str());
    interrupt_cleanup__forget(temporary);
}

bool replace_file__replaceable(const std::string& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0)
        return S_ISREG(status.st_mode);
    return errno == ENOENT;
}

int replace_file__create_temporary(const std::string& link_or_target, std::string& temporary) {
    temporary.clear();
    const std::string target = final_name(link_or_target);
    std::string folder, name;
    split(target, folder, name);
    if (name.empty() || target.find('\0') != std::string::npos ||
        !replace_file__replaceable(target))
        return -1;
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    // A new file gets 0666 less the umask from the kernel; a replacement keeps the old bits.
    const mode_t mode = status.st_mode & 07777;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "." + name + "." + random_suffix() + ".tmp";
        const interrupt_cleanup_hold hold;
        // O_EXCL with O_CREAT never follows a link at the name: a planted link is a clash.
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              exists ? 0600 : 0666);
        if (fd >= 0) {
            if (exists)
                ::fchmod(fd, mode);
            interrupt_cleanup__add_file(temporary);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    temporary.clear();
    return -1;
}

bool replace_file__commit(int fd, const std::string& temporary, const std::string& link_or_target) {
    const std::string target = final_name(link_or_target);
    if (fd < 0) {
        replace_file__discard(-1, temporary);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced || !replace_file__replaceable(target) ||
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        replace_file__discard(-1, temporary);
        return false;
    }
    interrupt_cleanup__forget(temporary);
    return true;
}

bool replace_file__write(const std::string& target, std::string_view content) {
    std::string temporary;
    const int fd = replace_file__create_temporary(target, temporary);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            replace_file__discard(fd, temporary);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return replace_file__commit(fd, temporary, target);
}
