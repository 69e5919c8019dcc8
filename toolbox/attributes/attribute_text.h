#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text helpers shared by the attribute classes and their compact-form readers.

// A copy of `text` with every double quote replaced by two single quotes, so that stored texts
// never hold the character that delimits them in the compact form.
std::string attribute_text__replace_quotes(std::string_view text);

// The key under which an object is filed: the letters a to z in upper case, nothing else changed.
std::string attribute_text__key(std::string_view name);

// One bracketed group of a compact text.
struct attribute_group {
    std::string_view text; // the group, with or without its delimiters as asked
    std::size_t end;       // the position just after the closing character
};

// Finds the first `open` at or after `start` and the `close` that balances it, counting nested
// `open`/`close` pairs and passing over double-quoted text, where neither counts. When `barrier`
// is not zero, meeting it before `open` means there is no group (the comment and flag groups of
// an attribute must come before the next attribute's "["). Nothing when no group opens or the
// text ends before it closes. The scan is a loop over the text: any depth costs no stack.
std::optional<attribute_group> attribute_text__extract_group(std::string_view text,
                                                             std::size_t start, char open,
                                                             char close, bool with_delimiters,
                                                             char barrier = '\0');

// The lenient integer reading of the library for 32-bit words written in unsigned decimal:
// characters before the first digit or sign are skipped, signs (and blanks between them) are
// honoured, reading stops at the first non-digit, no digits give 0. Digits beyond 32 bits wrap,
// so that every word the writers produce ("4294967295" for -1) reads back to itself.
std::uint32_t attribute_text__to_word(std::string_view text);

// The display text of a seconds count: the local date and time, "7 Mar 2024, 09:05:00".
std::string attribute_text__date(std::uint32_t seconds);

// The current time as the seconds count the managed objects keep.
std::uint32_t attribute_text__now();

// Counts, on this thread, the attribute lists that readers are filling one inside another, so
// that hostile input cannot nest them deeper than attribute_limits::max_list_depth.
class list_nesting_level {
public:
    list_nesting_level();
    ~list_nesting_level();
    list_nesting_level(const list_nesting_level&) = delete;
    list_nesting_level& operator=(const list_nesting_level&) = delete;

    // How many lists are being filled around the caller (0 outside any reader).
    static unsigned depth();
};
