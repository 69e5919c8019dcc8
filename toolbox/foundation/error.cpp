/*
 * Formats each error or warning into one bounded text and hands it to message__write_kind, passing
 * true for errors and false for warnings. Errors then throw E_tanagrin_error, which carries the
 * function and the message but not the detail.
 */
#include "toolbox/foundation/error.h"

#include "toolbox/foundation/message.h"

#include <cstdio>
#include <string>

namespace {

// Messages are formatted into a buffer of 255 characters; longer texts are cut, never overflow.
constexpr std::size_t message_buffer_size = 256;

std::string format_message(const char* kind, std::string_view function, std::string_view message,
                           const std::string_view* detail) {
    char buffer[message_buffer_size];
    // The views are copied into strings because %s needs zero-terminated text, and a view need not
    // end in a zero byte.
    const std::string f(function), m(message);
    if (detail) {
        const std::string d(*detail);
        std::snprintf(buffer, sizeof buffer, "\n***** %s: [%s]: '%s' [%s].\n", kind, f.c_str(),
                      m.c_str(), d.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, "\n***** %s: [%s]: '%s'.\n", kind, f.c_str(),
                      m.c_str());
    }
    return buffer;
}

} // namespace

void error__report(std::string_view function, std::string_view message) {
    message__write_kind(message_kind::error, format_message("ERROR", function, message, nullptr),
                        true);
    // The message is written before the throw, so it is shown even when a caller catches the
    // exception and says nothing.
    throw E_tanagrin_error(std::string(function), std::string(message));
}

void error__report_detail(std::string_view function, std::string_view message,
                          std::string_view detail) {
    message__write_kind(message_kind::error, format_message("ERROR", function, message, &detail),
                        true);
    throw E_tanagrin_error(std::string(function), std::string(message));
}

void warning__report(std::string_view function, std::string_view message) {
    message__write_kind(message_kind::warning,
                        format_message("WARNING", function, message, nullptr), false);
}

void warning__report_detail(std::string_view function, std::string_view message,
                            std::string_view detail) {
    message__write_kind(message_kind::warning,
                        format_message("WARNING", function, message, &detail), false);
}
