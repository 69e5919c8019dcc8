// The keyed text readers: keys with integer, unsigned and text values, numbers, quoted strings,
// words, tokens and lines, with the comments they skip.

#include "fuzz/fuzz_support.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/text_file.h"

#include <functional>
#include <string>

namespace {

// Gives each reader group its own memory stream over the input, so each group starts at byte 0
// whatever earlier groups consumed; a library error ends only that group.
void on_fresh_stream(const std::uint8_t* data, std::size_t size,
                     const std::function<void(file_stream&)>& read) {
    try {
        file_stream stream = fuzz_support__stream(data, size);
        read(stream);
    } catch (const E_tanagrin_exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support__prepare_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The three key readers share one stream and run in this order; what they read is never
    // checked.
    on_fresh_stream(data, size, [](file_stream& s) {
        std::int32_t i;
        std::uint32_t u;
        std::string text;
        text_file__read_key_integer(s, "[COUNT]", i);
        text_file__read_key_unsigned(s, "[SIZE]", u);
        text_file__read_key_text(s, "[NAME]", text);
    });
    on_fresh_stream(data, size, [](file_stream& s) {
        double d;
        std::uint32_t u;
        float f;
        // The loop stops at the first reader that returns false, and the cap of 100000 rounds
        // still ends it if the readers keep succeeding.
        for (int round = 0; round < 100000 && text_file__next_number(s, d) &&
                            text_file__next_unsigned(s, u) && text_file__next_number_on_line(s, f);
             ++round) {
        }
    });
    on_fresh_stream(data, size, [](file_stream& s) {
        (void)find_string(s);
        (void)text_file__read_integer(s);
        (void)text_file__read_number(s);
    });
    on_fresh_stream(data, size, [](file_stream& s) {
        std::int32_t i;
        std::string token;
        text_file__read_word_integer(s, "width", i);
        text_file__read_token(s, token, 64);
        text_file__skip_comments(s);
        (void)text_file__read_until(s, ';');
    });
    on_fresh_stream(data, size, [](file_stream& s) {
        (void)text_file__count_lines(s);
        // Rewinds after counting so that the line reader sees the whole input again; it reads at
        // most 1000 lines.
        file__set(s, 0);
        for (int line = 0; line < 1000 && !file__at_end(s); ++line)
            (void)text_file__read_line(s);
    });
    return 0;
}
