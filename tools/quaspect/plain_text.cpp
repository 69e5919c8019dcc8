/*
 * Escapes text byte by byte. A backslash and the common controls get short escapes, other control
 * bytes and DEL get a two-digit hex escape, and every other byte is copied unchanged, including
 * bytes from 0x80 up.
 */
#include "tools/quaspect/plain_text.h"

#include <cstdio>

std::string plain_text__shown(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            shown += "\\\\";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            // Four characters and the terminator: a backslash, x and two hex digits, as in \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else
            shown += c;
    }
    return shown;
}
