// The BMP reader over arbitrary bytes: whatever it accepts must be a consistent image of the
// size its header announced; a refusal leaves the image untouched.

#include "fuzz/fuzz_support.h"
#include "toolbox/image/formats/image_BMP.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support__check_image_reader(
        data, size, [](file_stream& stream, image_generic& image) {
            return image_bmp__read_from_stream(stream, "fuzz.bmp", image);
        });
}
