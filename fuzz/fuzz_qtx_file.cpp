// The QTX colour file reader, and the details text of every colour it makes.

#include "fuzz/fuzz_support.h"
#include "toolbox/colour/colour_file.h"
#include "toolbox/files/qtx_file.h"
#include "toolbox/foundation/error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

// A damaged file is a valid outcome: library errors from reading or describing are caught and the
// harness returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        file_stream stream = fuzz_support__stream(data, size);
        qtx_colours colours;
        // Only a successful read is described: the standard colour always, and a batch only when
        // it carries a colour.
        if (qtx_file__read_qtx_colours(stream, colours)) {
            (void)colour__details_text(colours.standard.value);
            for (const qtx_batch& batch : colours.batches)
                if (batch.colour)
                    (void)colour__details_text(batch.colour->value);
        }
    } catch (const E_tanagrin_exception&) {
    }
    return 0;
}
