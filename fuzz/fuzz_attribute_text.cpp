// The text forms of attribute lists: compact, bracketed, stream and keyed. Encoding what was
// decoded is stable: a list decoded from its own encoding encodes to the same text.

#include "fuzz/fuzz_support.h"
#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        C_attribute_list list;
        list.decode(text);
        const std::string encoded = list.encode();
        C_attribute_list again;
        again.decode(encoded);
        // Floats are kept to three decimals in the text, so only the text itself is compared.
        if (again.encode() != encoded)
            std::abort();
    } catch (const E_tanagrin_exception&) {
    }
    try {
        C_attribute_list list;
        list.decode_bracketed(text);
    } catch (const E_tanagrin_exception&) {
    }
    try {
        C_attribute_list list;
        std::istringstream stream{std::string(text)};
        list.read_stream(stream);
    } catch (const E_tanagrin_exception&) {
    }
    try {
        C_attribute_list list;
        file_stream stream = fuzz_support__stream(data, size);
        list.read(stream);
    } catch (const E_tanagrin_exception&) {
    }
    return 0;
}
