#pragma once

#include <cstddef>

// Limits that protect the attribute readers from hostile input. Attribute lists arrive inside
// stored colour records and colour files written by anyone, so every reader bounds its recursion
// and the tokens it collects by these figures.
namespace attribute_limits {

// Deepest nesting of attribute lists: a list without list values has depth 1. Readers refuse a
// list value that would go deeper, and a value refuses to take a list that would let the list
// holding it go deeper, so every list that exists can be written and read back.
inline constexpr unsigned max_list_depth = 64;

// Longest tag ("[ATTRIBUTE_COUNT]" and the like) the stream-form reader collects; a longer one
// cannot be a tag of ours and is refused without being stored.
inline constexpr std::size_t max_stream_tag_length = 64;

// Longest number word the stream-form reader collects.
inline constexpr std::size_t max_stream_word_length = 256;

} // namespace attribute_limits
