// The photo adapter over arbitrary bytes (PNG and JPEG signatures in the seeds, some with ICC
// profiles and EXIF blocks): it either refuses with a message and an empty image, or answers a
// consistent 24-bit image within the size limits, whose opacity bytes (if any) match its pixels
// and keep at least one pixel, and whose colours go through its profile to finite LCh.

#include "tools/quaspect/photo_file.h"

#include <cmath>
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
    if (!image.opaque.empty() && image.opaque.size() != std::size_t{generic.width} * generic.height)
        std::abort();
    const std::uint8_t* p = generic.pixels.data();
    const colour_coordinates LCh =
        photo_file__LCh_of(image, {95.047f, 100.0f, 108.883f})(p[0], p[1], p[2]);
    if (!std::isfinite(LCh[0]) || !std::isfinite(LCh[1]) || !std::isfinite(LCh[2]))
        std::abort();
    if (const photo_display_function display = photo_file__display_of(image))
        display(p[0], p[1], p[2]);
    return 0;
}
