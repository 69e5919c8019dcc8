#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// Readers of the tagged stream form that the attribute classes write: lines of a tag such as
// "[KIND]" followed directly by a token and an optional " // " remark.

// Skips to the next "[" and collects up to and including the next "]"; raises
// E_unexpected_end_of_file when that is not `tag` (a tag longer than any of ours, or the end of
// the input, never matches).
void attribute_stream__expect_tag(std::istream& stream, std::string_view tag);

// The next blank-delimited word (at most attribute_limits::max_stream_word_length characters are
// kept); empty at the end of the input.
std::string attribute_stream__read_word(std::istream& stream);

// Skips to the next double quote and answers the characters up to the following one.
std::string attribute_stream__read_quoted(std::istream& stream);

// Passes over the rest of the current line, its line feed included.
void attribute_stream__skip_line(std::istream& stream);
