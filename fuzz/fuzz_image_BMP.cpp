// The BMP reader over arbitrary bytes: whatever it accepts must be a consistent image of the
// size its header announced, with the depth kind its bit count implies.

#include "fuzz/fuzz_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/formats/image_BMP.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_generic image;
    bool read = false;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        read = image_bmp__read_from_stream(stream, "fuzz.bmp", image);
    } catch (const E_tanagrin_exception&) {
        return 0; // a damaged file, reported as such
    }
    if (!read) {
        if (!image.pixels.empty() || image.width != 0)
            std::abort(); // a refusal leaves the image untouched
        return 0;
    }
    if (!image_generic__is_consistent(image) || image.width == 0 || image.height == 0 ||
        image.source_width != image.width || image.source_height != image.height)
        std::abort();
    return 0;
}
