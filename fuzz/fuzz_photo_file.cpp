// The photo adapter over arbitrary bytes (PNG and JPEG signatures in the seeds): it either
// refuses with a message and an empty image, or answers a consistent 24-bit image within the
// size limits, whose opacity bytes (if any) match its pixels and keep at least one pixel.

#include "tools/quaspect/photo_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    photo_image image;
    std::string error;
    if (!photo_file__decode(data, size, image, error)) {
        if (error.empty() || !image.generic.pixels.empty() || !image.opaque.empty())
            std::abort();
        return 0;
    }
    const image_generic& generic = image.generic;
    if (generic.depth_kind != image_generic_24_bit || !image_generic__is_consistent(generic) ||
        !image_generic__size_is_acceptable(generic.width, generic.height))
        std::abort();
    if (!image.opaque.empty() &&
        image.opaque.size() != std::size_t{generic.width} * generic.height)
        std::abort();
    return 0;
}
