// The colour-set file reader over arbitrary bytes, every version. A set that reads must write in
// the current version and read back with the same colours, times and notes.

#include "fuzz/fuzz_support.h"
#include "toolbox/files/colour_set_file.h"
#include "toolbox/foundation/error.h"

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<colour_set> set;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        set = colour_set__read(stream);
    } catch (const E_tanagrin_exception&) {
        return 0;
    }
    if (!set)
        return 0;
    (void)colour_set__describe(*set);
    (void)colour_set__standard_and_batches(*set);

    const std::string path =
        (std::filesystem::path(std::getenv("QUASPECT_HOME")) / "round_trip.col").string();
    if (!colour_set__write(*set, path))
        std::abort();
    const std::optional<colour_set> back = colour_set__read(path);
    if (!back || back->entries.size() != set->entries.size() ||
        back->description != set->description || back->allow_duplicates != set->allow_duplicates)
        std::abort();
    auto a = set->entries.begin();
    for (const colour_set_entry& b : back->entries) {
        if (a->time != b.time || a->note_1 != b.note_1 || a->note_2 != b.note_2 ||
            a->value.kind != b.value.kind || a->value.name != b.value.name)
            std::abort();
        ++a;
    }
    return 0;
}
