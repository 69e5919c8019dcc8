// Detection of image types over arbitrary leading bytes: it never fails, answers a known type
// number, looks at the first 30 bytes only, and a stream gives the same answer as the bytes.

#include "fuzz/fuzz_support.h"
#include "toolbox/image/formats/image_type.h"

#include <algorithm>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::uint32_t type = image__detect_type_of_bytes(bytes);
    if (type > image_type_last)
        std::abort();
    if (image__detect_type_of_bytes(bytes.first(std::min(size, image_type_signature_bytes))) !=
        type)
        std::abort();
    file_stream stream = fuzz_support__stream(data, size);
    if (image__detect_type_of_stream(stream) != type)
        std::abort();
    // Never detected: they are chosen by number only.
    if (type == 1 || type == 24 || (type >= 53 && type <= 56))
        std::abort();
    return 0;
}
