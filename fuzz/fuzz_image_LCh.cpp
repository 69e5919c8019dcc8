// The LCh image reader over arbitrary bytes: every version's layout, the old-object conversions
// and the load-time cache check. An image that reads must also write, and what it writes must
// read back and write again to the same bytes.

#include "fuzz/fuzz_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_write.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string written(const LCh_image& image) {
    const std::string path =
        (std::filesystem::path(std::getenv("QUASPECT_HOME")) / "round_trip.lch").string();
    if (!image_LCh__write(path, image))
        std::abort();
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__start_colour_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_LCh_read_options options;
    options.illuminant = 1;
    options.observer = 2;
    options.skip_rgb_check = false;
    std::optional<LCh_image> image;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        image = image_LCh__read(stream, options);
    } catch (const E_tanagrin_exception&) {
        return 0; // a damaged file, reported as such
    }
    if (!image)
        return 0;
    const std::string first = written(*image);
    file_stream again =
        fuzz_support__stream(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    options.skip_rgb_check = true;
    const std::optional<LCh_image> reread = image_LCh__read(again, options);
    if (!reread || written(*reread) != first)
        std::abort();
    return 0;
}
