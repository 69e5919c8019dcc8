// The LCh image reader over arbitrary bytes: every version's layout, the old-object conversions
// and the load-time cache check. An image that reads must also write, and what it writes must
// read back and write again to the same bytes; then it is rendered into RGBA records as
// GetImageData renders it, so that hostile sizes (no pixels, 65535 x 65535 over a few bytes)
// reach the renderer's checks.

#include "fuzz/fuzz_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/image/image_LCh_write.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

    // Sizes beyond what the fuzzer's memory allows are only checked; the renderer refuses the
    // empty and the oversized ones itself before allocating.
    const std::uint64_t pixels = std::uint64_t{image->image_width} * image->image_height;
    image_LCh_render_options render;
    render.illuminant = 1;
    render.observer = 2;
    render.marking = true;
    render.render_mode = 2;
    try {
        if (pixels > (std::uint64_t{1} << 22)) {
            image_LCh__check_render_size(*image, "fuzz_image_LCh");
            return 0;
        }
        std::vector<std::uint8_t> records(static_cast<std::size_t>(pixels) *
                                          image_LCh_RGBA_record_size);
        float percent = 0.0f;
        image_LCh__render_RGBA_records(*image, render, records.data(), percent);
    } catch (const E_tanagrin_exception&) {
        return 0; // refused sizes and colours that cannot be converted, reported as such
    }
    return 0;
}
