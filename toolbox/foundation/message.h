#pragma once

#include <string_view>

// Writes text to standard output unchanged.
void message__write(std::string_view text);

// Writes text to standard output and flushes it when `flush` is true.
void message__write_flushed(std::string_view text, bool flush);

// Replaces the single overwritable status line: a shorter line first blanks the previous one.
void message__status_line(std::string_view text);
