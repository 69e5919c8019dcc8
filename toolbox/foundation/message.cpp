/*
 * Holds the process's one sink and writes all library text through it. message__sink resolves the
 * sink lazily: the installed one, else the environment variable parsed on first use, and caches it
 * in the file's state, so later changes to the variable go unseen. message__set_sink installs a
 * sink and writes its description back to the environment, so the parse and describe functions
 * must stay inverse over their six words. message__write_kind filters by kind and can fold errors
 * and warnings into one line, and message__status_line remembers the last status length to blank
 * leftovers.
 */
#include "toolbox/foundation/message.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Read and written through the environment, so every copy of the library in the process sees the
// same value.
constexpr const char* sink_variable = "QUASPECT_MESSAGES";

// The status line is built in a 260-character buffer: a line and its blanking line stay below
// 256 characters.
constexpr std::size_t status_line_limit = 255;

struct message_state {
    std::optional<message_sink> sink; // empty until installed or first used
    // Length of the status line written last, so a shorter one can blank its tail.
    std::size_t last_status_length = 0;
};

message_state state;

// Plain text has no switch and is always shown.
bool shows(const message_sink& sink, message_kind kind) {
    switch (kind) {
    case message_kind::banner:
        return sink.banner;
    case message_kind::error:
        return sink.errors;
    case message_kind::warning:
        return sink.warnings;
    case message_kind::progress:
        return sink.progress;
    case message_kind::text:
        break;
    }
    return true;
}

// Writes the bytes as they are, with no newline added.
void write_raw(const message_sink& sink, std::string_view text, bool flush) {
    std::fwrite(text.data(), 1, text.size(), sink.stream);
    if (flush)
        std::fflush(sink.stream);
}

} // namespace

// "stderr,no-banner" gives a sink on stderr without the banner. Empty words from ",," and repeats
// change nothing.
message_sink message__parse_sink(std::string_view description) {
    message_sink sink;
    while (!description.empty()) {
        const std::size_t comma = description.find(',');
        const std::string_view word = description.substr(0, comma);
        // The last word has no comma after it, so the rest becomes empty and the loop ends.
        description = comma == std::string_view::npos ? "" : description.substr(comma + 1);
        if (word == "stderr")
            sink.stream = stderr;
        else if (word == "no-banner")
            sink.banner = false;
        else if (word == "no-errors")
            sink.errors = false;
        else if (word == "no-warnings")
            sink.warnings = false;
        else if (word == "no-progress")
            sink.progress = false;
        else if (word == "one-line")
            sink.one_line = true;
    }
    return sink;
}

// The words come out in a fixed order, so "no-banner,stderr" parses and describes back as
// "stderr,no-banner". A stream other than stderr describes as nothing, which is the stdout
// default.
std::string message__describe_sink(const message_sink& sink) {
    std::string words;
    auto add = [&](bool present, const char* word) {
        if (!present)
            return;
        if (!words.empty())
            words += ',';
        words += word;
    };
    add(sink.stream == stderr, "stderr");
    add(!sink.banner, "no-banner");
    add(!sink.errors, "no-errors");
    add(!sink.warnings, "no-warnings");
    add(!sink.progress, "no-progress");
    add(sink.one_line, "one-line");
    return words;
}

void message__set_sink(const message_sink& sink) {
    state.sink = sink;
    const std::string description = message__describe_sink(sink);
    // The default sink describes as "", so the variable is removed rather than set empty. Either
    // way a later reader gets the default.
    if (description.empty())
        unsetenv(sink_variable);
    else
        setenv(sink_variable, description.c_str(), 1);
}

const message_sink& message__sink() {
    // Only the first call without an installed sink reads the environment.
    if (!state.sink) {
        const char* description = std::getenv(sink_variable);
        state.sink = message__parse_sink(description ? description : "");
    }
    return *state.sink;
}

void message__write(std::string_view text) {
    write_raw(message__sink(), text, false);
}

void message__write_flushed(std::string_view text, bool flush) {
    write_raw(message__sink(), text, flush);
}

void message__write_kind(message_kind kind, std::string_view text, bool flush) {
    const message_sink& sink = message__sink();
    if (!shows(sink, kind))
        return;
    // "\nError: x\n  detail\n" becomes "Error: x   detail" and a newline: the inner blanks stay
    // and the outer ones go. All-blank text gives a bare newline.
    if (sink.one_line && (kind == message_kind::error || kind == message_kind::warning)) {
        std::string line(text);
        std::replace(line.begin(), line.end(), '\n', ' ');
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t last = line.find_last_not_of(' ');
        line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
        write_raw(sink, line + '\n', flush);
        return;
    }
    write_raw(sink, text, flush);
}

void message__status_line(std::string_view text) {
    if (!message__sink().progress)
        return;
    // At most 254 characters.
    text = text.substr(0, status_line_limit - 1);
    // After a 40-character line, a 25-character one first writes 40 blanks and "\r". A line as
    // long or longer covers the old one by itself.
    if (state.last_status_length > text.size()) {
        std::string blank(state.last_status_length, ' ');
        blank += '\r';
        // Unflushed; the flushed write just after pushes both out together.
        message__write(blank);
    }
    message__write_flushed(text, true);
    state.last_status_length = text.size();
}
