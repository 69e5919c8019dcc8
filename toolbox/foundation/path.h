#pragma once

#include <optional>
#include <string>
#include <string_view>

// Path helpers. Paths are 8-bit text; the native separator is "/", and every helper that splits a
// path also recognises "\\", so paths written in the library's older "\\" form still work. A path
// "has text" when it is not empty and not made only of blanks; a path without text gives an empty
// result or false from every helper below, never an error.

// The native directory separator.
inline constexpr char path__separator = '/';

bool path__has_text(std::string_view path);

// True for "/" or "\\".
bool path__is_separator(char c);

// a + "/" + b, without doubling a separator that a already ends with. Without text in a the
// result is b; without text in b it is a.
std::string path__join(std::string_view a, std::string_view b);

// "/", "\\", "\\\\" (the start of a network path) or a drive root "X:\\" or "X:/".
bool path__is_root(std::string_view path);

// A copy without trailing separators; a root is returned unchanged.
std::string path__strip_separator(std::string_view path);

// The part before the last separator; "." when there is none, and the root itself for a name
// directly under a root ("/name" gives "/").
std::string path__directory(std::string_view path);

// The directory `levels` levels up (0 gives the path without its trailing separator); never goes
// above a root.
std::string path__parent(std::string_view path, unsigned levels);

// The text after the last separator.
std::string path__name_part(std::string_view path);

// Splits at the last "." of the name part into the text before it and the text after it; false
// (and both outputs untouched) when the name part has no ".".
bool path__split_extension(std::string_view path, std::string& base, std::string& extension);

// A copy without the text from the last "." of the name part; a "." in a directory name does not
// count.
std::string path__strip_extension(std::string_view path);

// Whether the extension of the path (the text after the last "." of its name part) equals
// `extension`, with the letters a to z folded to upper case on both sides when `ignore_case` is
// set. No extension (std::nullopt) asks whether the path has none. The two-argument form always
// ignores case.
bool path__has_extension(std::string_view path, std::optional<std::string_view> extension,
                         bool ignore_case);
bool path__has_extension(std::string_view path, std::optional<std::string_view> extension);
