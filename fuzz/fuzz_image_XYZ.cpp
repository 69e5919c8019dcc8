// The XYZ image reader over arbitrary bytes: both body forms, the old header layout and the colour
// map. An image that reads must write again as both forms, and the full-colour file must read
// back to the same size.

#include "fuzz/fuzz_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/formats/image_XYZ.h"

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__start_colour_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_generic image;
    bool read = false;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        read = image_XYZ__read_generic(stream, image, {});
    } catch (const E_tanagrin_exception&) {
        return 0; // a damaged header, reported as such
    }
    if (!read)
        return 0;
    if (!image_generic__is_consistent(image))
        std::abort();
    // Writing is only worth its time for small images.
    if (std::uint64_t{image.width} * image.height > 4096)
        return 0;
    const std::string path =
        (std::filesystem::path(std::getenv("QUASPECT_HOME")) / "round_trip.xyz").string();
    if (!image_XYZ__build_from_image_generic(image, "fuzz", path, 60, 3, {}))
        std::abort();
    image_generic again;
    if (!image_XYZ__build_image_generic(path, again, {}) || again.width != image.width ||
        again.height != image.height)
        std::abort();
    return 0;
}
