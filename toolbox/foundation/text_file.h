#pragma once

#include "toolbox/foundation/file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Keyed text files: column-aligned lines of keys and values, read back by searching forward for
// each key. They are read and written through file streams; the readers look one character
// ahead and step back over it.
//
// Comments are skipped wherever values are read: "//" up to and including the next line feed,
// and "/*" up to and including the next "*/", count as absent, even between the characters of a
// key or of a number. Values are separated by white space, "," or ";".

// ---- Line terminator --------------------------------------------------------------------------

// CR LF (the default) or a carriage return alone; process-wide, used by every writer that ends a
// line.
void text_file__set_line_terminator(bool crlf);
bool text_file__line_terminator_is_crlf();

// ---- Writers ----------------------------------------------------------------------------------
// Each answers whether the write went well (see the write checks of file.h). The text writers
// write nothing, and answer true, when given no text (std::nullopt).

bool text_file__write_text(file_stream& stream, std::optional<std::string_view> text);
// The text and the terminator.
bool text_file__write_line(file_stream& stream, std::optional<std::string_view> text);
// `count` terminators (none for count <= 0).
bool text_file__write_line_ends(file_stream& stream, int count);
bool text_file__write_char(file_stream& stream, char c);
// The value and one blank.
bool text_file__write_integer(file_stream& stream, std::int32_t value);
// The key, 19 blanks, the value, one blank and the terminator.
bool text_file__write_key_integer(file_stream& stream, std::string_view key, std::int32_t value);
// The value right-aligned so that it ends in column `width`, then one blank.
bool text_file__write_integer_field(file_stream& stream, std::int32_t value, unsigned width);
// The value aligned on its integer part (the blanks that the integer part, truncated towards zero
// and with its "-", falls short of `width`), written by number__format with `decimals` decimals
// and trailing zeros kept, then one blank.
bool text_file__write_number_field(file_stream& stream, float value, unsigned width,
                                   unsigned decimals);
// One field of `width` characters: `text`, in double quotes when `quoted`, padded with `fill`;
// `alignment` 1 is right, 2 centred (the odd fill character goes before), anything else left.
bool text_file__write_field(file_stream& stream, std::optional<std::string_view> text,
                            unsigned width, int alignment, char fill, bool quoted);

// ---- Readers ----------------------------------------------------------------------------------
// A reader that reaches the end of the file leaves the stream there, so that keys must be read in
// the order they were written.

void text_file__skip_comments(file_stream& stream);

// Searches forward for the exact key; true with the stream right after it. A failed partial match
// is not looked at again: the search goes on from the character that broke it, so "aab" is not
// found in "aaab". An empty key is found at once.
bool text_file__find_key(file_stream& stream, std::string_view key);
// text_file__find_key, then (only when found) the value; a key not found leaves `value` as it was.
bool text_file__read_key_integer(file_stream& stream, std::string_view key, std::int32_t& value);
bool text_file__read_key_unsigned(file_stream& stream, std::string_view key, std::uint32_t& value);
bool text_file__read_key_text(file_stream& stream, std::string_view key, std::string& value);

// The next integer: characters up to the first digit are passed over, each "-" among them
// flipping the sign; 0 at the end of the file. Values beyond 32 bits saturate. The unsigned form
// ignores signs.
std::int32_t text_file__read_integer(file_stream& stream);
std::uint32_t text_file__read_unsigned(file_stream& stream);
// The next decimal fraction, read as the integer is (a "." directly before a digit also starts
// it); the digits end at a second "."; no exponent is read, so "1e5" gives 1 and leaves "e5".
double text_file__read_number(file_stream& stream);
// Pass over characters up to the next digit (for numbers also "+", "-" or "."), then read as
// above; false at the end of the file.
bool text_file__next_unsigned(file_stream& stream, std::uint32_t& value);
bool text_file__next_number(file_stream& stream, double& value);

// The next text value: a double-quoted text (without its quotes, no escapes), or the characters
// up to the next separator, which is consumed. Empty at the end of the file. A quoted value that
// runs to the end of the file gives the warning "Missing end quotation mark" and what was read.
std::string find_string(file_stream& stream);

// Passes over characters up to the next letter, digit, "+", "-", "_" or ".", then collects such
// characters, at most size - 1 of them. The character that ends the token is consumed. True when
// a character outside the set (or the end of the file) ended the token; false when the room ran
// out first or the file had ended before the token began.
bool text_file__read_token(file_stream& stream, std::string& token, std::size_t size);
// Reads tokens until one equals the word (letters a to z compared as upper case); false at the
// end of the file or at a token of 199 or more characters.
bool text_file__find_word(file_stream& stream, std::string_view word);
// text_file__find_word, then the next token read by text__to_integer; false when the word or the
// token is missing. The unsigned form stores the absolute value.
bool text_file__read_word_integer(file_stream& stream, std::string_view word, std::int32_t& value);
bool text_file__read_word_unsigned(file_stream& stream, std::string_view word,
                                   std::uint32_t& value);
// As text_file__find_key, but a zero byte in the file also ends the search with false.
bool text_file__find_text(file_stream& stream, std::string_view text);
// Reads up to and including the next `c`; false at the end of the file or at a zero byte.
bool text_file__skip_to_char(file_stream& stream, char c);
// Passes over blanks and line breaks; a digit, "+", "-" or "." there starts a token whose
// text__to_float value is stored, the character after it left unread. Any other character (left
// unread) or the end of the file answers false.
bool text_file__next_number_on_line(file_stream& stream, float& value);

// The characters up to the next line feed, which is consumed and not included (a carriage return
// before it stays); at the end of the file, what was read.
std::string text_file__read_line(file_stream& stream);
// As text_file__read_line, keeping at most size - 1 characters and dropping a carriage return
// before the line feed; false when the file had already ended.
bool text_file__read_line_into(file_stream& stream, std::string& line, std::size_t size);
// The characters up to `delimiter` or the next line feed, whichever comes first (it is consumed).
std::string text_file__read_until(file_stream& stream, char delimiter);
// Reads up to and including the next line feed.
void text_file__skip_line(file_stream& stream);
// 1 + the line feeds from the current position to the end; the stream is left at the end.
std::uint32_t text_file__count_lines(file_stream& stream);
// Moves back to the start of the line that ends at the current position: the search for a line
// feed or carriage return begins at the third character before the position, so that the line
// break just read is not taken for the start; the start of the file when there is none.
void text_file__line_start(file_stream& stream);
