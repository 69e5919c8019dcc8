// The base-colour reader over arbitrary bytes, both versions, with the working data computed for
// the records that hold a reflectance. A record that reads must write and read back the same.

#include "fuzz/fuzz_support.h"
#include "toolbox/files/base_colour_file.h"
#include "toolbox/foundation/error.h"

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__start_colour_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base_colour base;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        base = base_colour__read_record(stream);
    } catch (const E_tanagrin_exception&) {
        return 0;
    }

    const std::string path =
        (std::filesystem::path(std::getenv("QUASPECT_HOME")) / "round_trip.bcl").string();
    {
        file_stream out = file__create(path);
        if (!base_colour__write(out, base) || !file__close(out))
            std::abort();
    }
    file_stream in = file__open(path);
    const base_colour back = base_colour__read_record(in);
    if (back.time != base.time || back.second_time != base.second_time ||
        back.reflectance.kind != base.reflectance.kind || back.third.kind != base.third.kind ||
        back.text_A != base.text_A || back.text_E != base.text_E)
        std::abort();

    try {
        base_colour__set_all_working_data(base, 1, 1, 0, 5);
    } catch (const E_tanagrin_exception&) {
    }
    base_colour__dispose_base_colour(base);
    return 0;
}
