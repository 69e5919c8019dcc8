#include "toolbox/foundation/message.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The status line is built in a 260-character buffer: a line and its blanking line stay below
// 256 characters.
constexpr std::size_t status_line_limit = 255;

struct status_line_state {
    std::size_t last_length = 0;
};

status_line_state status_line;

} // namespace

void message__write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void message__write_flushed(std::string_view text, bool flush) {
    message__write(text);
    if (flush)
        std::fflush(stdout);
}

void message__status_line(std::string_view text) {
    text = text.substr(0, status_line_limit - 1);
    if (status_line.last_length > text.size()) {
        std::string blank(status_line.last_length, ' ');
        blank += '\r';
        message__write(blank);
    }
    message__write_flushed(text, true);
    status_line.last_length = text.size();
}
