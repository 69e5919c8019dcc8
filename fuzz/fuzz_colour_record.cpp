// The binary colour record, plain and named, in either of its forms.

#include "fuzz/fuzz_support.h"
#include "toolbox/colour/colour_file.h"
#include "toolbox/foundation/error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each pass opens a fresh memory stream over the same bytes, so the plain and the named reader
    // both start at byte 0, and an error only ends its own pass.
    for (bool named : {false, true}) {
        try {
            file_stream stream = fuzz_support__stream(data, size);
            const colour c = named ? colour__read_named(stream) : colour__read(stream);
            (void)colour__details_text(c);
        } catch (const E_tanagrin_exception&) {
        }
    }
    return 0;
}
