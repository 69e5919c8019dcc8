/*
 * Reads the requested file whole on every call. When the bytes match a kept copy of the same file
 * with the same illuminant, observer and render mode, that copy's image is reused. Otherwise the
 * image is read from the new bytes, and those bytes enter a least-recently-used list bounded by
 * file count and total size.
 */
#include "component/opened_images.h"

#include "toolbox/foundation/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Reads the whole of a regular file into `bytes` (its storage reused); false when it cannot be
// read, or when it grows while it is read.
bool read_whole_file(const std::string& file_name, std::vector<std::uint8_t>& bytes) {
    const int descriptor = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // Only a regular file is read, and its fstat size sizes the buffer. Anything else leaves read
    // false and the bytes empty.
    bool read = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    // One byte more than the file holds, to see its end.
    bytes.resize(read ? static_cast<std::size_t>(status.st_size) + 1 : 0);
    std::size_t size = 0;
    while (read && size < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + size, bytes.size() - size);
        if (count == 0)
            break;
        if (count < 0 && errno != EINTR)
            read = false;
        else if (count > 0)
            size += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    bytes.resize(size);
    // Filling the extra byte means the file was longer than fstat said: a 100-byte file that
    // yields 101 bytes is refused.
    return read && size < static_cast<std::size_t>(status.st_size) + 1;
}

std::optional<LCh_image> read_image(const std::vector<std::uint8_t>& bytes,
                                    const std::string& file_name, std::uint32_t illuminant,
                                    std::uint32_t observer, std::uint32_t render_mode) {
    file_stream stream = file__open_memory(bytes, file_name);
    std::optional<LCh_image> image =
        image_LCh__read_from_file(stream, illuminant, observer, true, render_mode, true);
    if (image)
        image->file_name = file_name;
    return image;
}

} // namespace

LCh_image* opened_images::open(const std::string& file_name, std::uint32_t illuminant,
                               std::uint32_t observer, std::uint32_t render_mode) {
    if (!read_whole_file(file_name, bytes_))
        return nullptr;
    const auto same_request = [&](const kept_file& kept) {
        return kept.file_name == file_name && kept.illuminant == illuminant &&
               kept.observer == observer && kept.render_mode == render_mode;
    };
    const auto found = std::find_if(kept_.begin(), kept_.end(), same_request);
    // A match needs the same request and identical bytes. A changed file falls through with found
    // still pointing at its stale entry.
    if (found != kept_.end() && found->bytes == bytes_) {
        kept_.splice(kept_.begin(), kept_, found);
        kept_file& kept = kept_.front();
        // A new entry holds only bytes, and its image is read on the first reuse. A failed read
        // leaves the entry at the front without an image.
        if (!kept.image) {
            kept.image = read_image(kept.bytes, file_name, illuminant, observer, render_mode);
            if (!kept.image)
                return nullptr;
        }
        working_ = *kept.image;
        return &working_;
    }

    std::optional<LCh_image> image =
        read_image(bytes_, file_name, illuminant, observer, render_mode);
    if (!image)
        return nullptr;
    working_ = std::move(*image);
    // The file's new bytes replace what was kept of it; the least recently used files go while
    // there are too many or too many bytes.
    if (found != kept_.end())
        kept_.erase(found);
    // A file over the limit is not kept, and any stale entry for it is already gone.
    if (bytes_.size() <= kept_bytes_largest) {
        kept_.push_front(kept_file{file_name, illuminant, observer, render_mode, std::move(bytes_),
                                   std::nullopt});
        std::size_t total = 0;
        std::size_t files = 0;
        for (auto it = kept_.begin(); it != kept_.end();) {
            // The loop goes on after an erasure, so a smaller file further back can still fit.
            // With 10, 30, 30 and 5 MiB in that order, the second 30 is dropped and the 5 kept: 45
            // MiB in three files.
            if (files == kept_files || total + it->bytes.size() > kept_bytes_largest) {
                it = kept_.erase(it);
                continue;
            }
            total += it->bytes.size();
            ++files;
            ++it;
        }
    }
    return &working_;
}
