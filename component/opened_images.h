#pragma once

// The LCh images an image-support object has read, kept so that rendering the same file again
// costs a recolour, not a read of the image. A kept image is used only while the file holds
// exactly the bytes it was read from: the file is read on every call and compared.

#include "toolbox/image/image_LCh.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

class opened_images {
public:
    // The image as image_LCh__open reads it with marking and the skipped RGB check, from the
    // file's bytes now; null when the file cannot be read or the reader gives no image. The
    // image is the caller's to change until the next call. Not thread-safe: the component's
    // method lock serialises the calls.
    LCh_image* open(const std::string& file_name, std::uint32_t illuminant, std::uint32_t observer,
                    std::uint32_t render_mode);

    // At most this many files are kept, holding at most kept_bytes_largest bytes of file between
    // them (their images take a few times that); a larger file is read again on every call.
    static constexpr std::size_t kept_files = 4;
    static constexpr std::size_t kept_bytes_largest = std::size_t{64} << 20;

private:
    struct kept_file {
        std::string file_name;
        std::uint32_t illuminant = 0, observer = 0, render_mode = 0;
        std::vector<std::uint8_t> bytes;
        // Read from `bytes` on the second use, so that a file rendered once costs one read.
        std::optional<LCh_image> image;
    };

    std::list<kept_file> kept_;       // the most recently used first
    std::vector<std::uint8_t> bytes_; // the file as read by this call
    LCh_image working_;               // what the caller changes
};
