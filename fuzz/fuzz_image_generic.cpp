// The generic RGB file reader over arbitrary bytes. A file that reads must write, and what it
// writes must read back to the same image; small images also go through the depth changes, whose
// results must stay within the map and expand back to pixels of the map.

#include "fuzz/fuzz_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/formats/image_generic_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_generic image;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        if (!image_generic__read_from_stream(stream, image))
            return 0;
    } catch (const E_tanagrin_exception&) {
        return 0; // a damaged file, reported as such
    }
    if (!image_generic__is_consistent(image))
        std::abort();
    // The round trip goes through an anonymous temporary file: the writer's format without the
    // replacement's sync and rename, which the tests cover.
    file_stream round_trip(std::tmpfile(), "round trip");
    if (!round_trip.is_open())
        return 0;
    image_generic reread;
    if (!image_generic__write_to_stream(image, round_trip))
        std::abort();
    file__set(round_trip, 0);
    if (!image_generic__read_from_stream(round_trip, reread))
        std::abort();
    // Names keep at most 127 characters in a file.
    image.full_format_name.resize(std::min<std::size_t>(image.full_format_name.size(), 127));
    image.short_format_name.resize(std::min<std::size_t>(image.short_format_name.size(), 127));
    if (image.file_name && image.file_name->empty())
        image.file_name.reset();
    if (!(reread == image))
        std::abort();

    if (image.pixels.size() > 3 * 4096)
        return 0;
    if (image.depth_kind == image_generic_8_bit) {
        if (!image_generic__expand_to_24_bit(image) || !image_generic__is_consistent(image))
            std::abort();
    }
    if (!image_generic__reduce_to_8_bit(image) || !image_generic__is_consistent(image))
        std::abort();
    for (std::uint8_t index : image.pixels)
        if (index == 255)
            std::abort(); // at most 255 colours
    return 0;
}
