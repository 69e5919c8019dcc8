#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The one sink through which the library writes its banner, error and warning messages and its
// progress. By default everything goes to standard output unchanged, which is what a host
// process that loads the component sees. A program that keeps standard output for its own
// results (the command-line tool) points the sink elsewhere and silences kinds of message.

enum class message_kind { text, banner, error, warning, progress };

struct message_sink {
    std::FILE* stream = stdout; // stdout or stderr
    bool banner = true;
    bool errors = true;
    bool warnings = true;
    bool progress = true;
    // Each error or warning becomes exactly one line (the library's leading blank line dropped).
    bool one_line = false;
};

// Installs the sink for this copy of the library and records it in the environment variable
// QUASPECT_MESSAGES, so that the modules this process loads afterwards (each holds its own copy
// of the library) use the same sink. Call it before loading any module.
void message__set_sink(const message_sink& sink);

// The sink in force: the one installed, else the one QUASPECT_MESSAGES describes, else the
// default.
const message_sink& message__sink();

// The sink as QUASPECT_MESSAGES spells it: comma-separated words among "stderr", "no-banner",
// "no-errors", "no-warnings", "no-progress" and "one-line" (the default sink is "").
std::string message__describe_sink(const message_sink& sink);
// The sink a QUASPECT_MESSAGES value describes; unknown words are ignored.
message_sink message__parse_sink(std::string_view description);

// Writes text to the sink unchanged.
void message__write(std::string_view text);

// Writes text to the sink and flushes it when `flush` is true.
void message__write_flushed(std::string_view text, bool flush);

// Writes a message of the given kind, unless the sink silences that kind.
void message__write_kind(message_kind kind, std::string_view text, bool flush);

// Replaces the single overwritable status line: a shorter line first blanks the previous one.
// Status lines are progress.
void message__status_line(std::string_view text);
