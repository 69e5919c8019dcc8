/*
 * Reads the tagged stream form character by character with get; the readers run in a fixed order
 * for each line: expect_tag, then read_word or read_quoted, then skip_line. read_word puts its
 * delimiter back, so skip_line still finds the line feed.
 */
#include "toolbox/attributes/attribute_stream.h"

#include "toolbox/attributes/attribute_limits.h"
#include "toolbox/attributes/exceptions.h"

#include <istream>

void attribute_stream__expect_tag(std::istream& stream, std::string_view tag) {
    std::string found;
    char c = 0;
    while (stream.get(c) && c != '[') {
    }
    if (stream) {
        found += '[';
        // Collection stops at 65 characters, so a runaway tag cannot grow the string and never
        // matches.
        while (found.size() <= attribute_limits::max_stream_tag_length && stream.get(c)) {
            found += c;
            if (c == ']')
                break;
        }
    }
    if (found != tag)
        throw E_unexpected_end_of_file();
}

std::string attribute_stream__read_word(std::istream& stream) {
    std::string word;
    char c = 0;
    // A line feed ends the skipping, so a missing word reads as empty and leaves the line feed for
    // skip_line.
    while (stream.get(c) && (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f')) {
    }
    if (!stream)
        return word;
    stream.unget();
    while (stream.get(c)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            stream.unget();
            break;
        }
        // Characters past the limit are still consumed but dropped, so the stream ends up after
        // the whole word.
        if (word.size() < attribute_limits::max_stream_word_length)
            word += c;
    }
    return word;
}

std::string attribute_stream__read_quoted(std::istream& stream) {
    std::string text;
    char c = 0;
    while (stream.get(c) && c != '"') {
    }
    while (stream.get(c) && c != '"')
        text += c;
    return text;
}

void attribute_stream__skip_line(std::istream& stream) {
    char c = 0;
    while (stream.get(c) && c != '\n') {
    }
}
