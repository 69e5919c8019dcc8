/*
 * Reads and writes colour sets in a binary file form. read_header recognises the magic and reads
 * the version. colour_set__read then reads the header fields, checks the entry count against the
 * bytes left, and reads each entry into a new set, with some fields present only from a given
 * version on. write_set serves both writable versions by taking the colour record writer as a
 * parameter. It writes into a file_replacement and updates the set's path, last-saved text and
 * changed flag only after the commit. colour_set__is_file and colour_set__peek read just the
 * header inside their own exception handlers, so a damaged file gives false.
 */
#include "toolbox/files/colour_set_file.h"

#include "toolbox/colour/colour_file.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text.h"

namespace {

constexpr const char* read_function = "colour_set__read";

// The fewest bytes an entry takes: a named colour record in the older form (kind word and an
// empty name), then from version 2 on the time and two empty notes.
std::uint64_t smallest_entry(std::uint32_t version) {
    // The 8 bytes are the smallest named colour record. From version 2 on, the 12 bytes of a time
    // and two empty notes are added, so a count of 1000 in version 4 needs at least 20000 bytes
    // left.
    return version >= 2 ? 8 + 12 : 8;
}

bool write_set(colour_set& set, std::string_view path, std::uint32_t version,
               bool (*write_colour)(file_stream&, const colour&)) {
    if (!path__has_text(path) || !file__is_writable(path))
        return false;
    // The text is taken once, so the file and the set carry the same value.
    const std::string last_saved = text__now();
    try {
        file_replacement out(path, "colour_set__write");
        file_stream& stream = out.stream();
        // The allow-duplicates byte is written in both versions this produces (3 and 4), matching
        // the reader, which expects it from version 3 on.
        bool ok = file__write_u32(stream, colour_set_file_magic) &&
                  file__write_u32(stream, version) && file__write_string(stream, set.description) &&
                  file__write_string(stream, last_saved) &&
                  file__write_u32(stream, static_cast<std::uint32_t>(set.entries.size())) &&
                  file__write_u8(stream, set.allow_duplicates ? 1 : 0);
        // The loop stops at the first failed write; the set's own fields are only assigned after a
        // successful commit.
        for (auto i = set.entries.begin(); ok && i != set.entries.end(); ++i)
            ok = write_colour(stream, i->value) && file__write_u32(stream, i->time) &&
                 file__write_string(stream, i->note_1) && file__write_string(stream, i->note_2);
        if (!ok || !out.commit())
            return false;
    } catch (const E_tanagrin_error&) {
        // The temporary file could not be made; the error is already told and nothing changed.
        return false;
    }
    set.file_path = path;
    set.last_saved = last_saved;
    set.changed = false;
    return true;
}

// Reads the magic and version; false for another magic (a file with the magic but cut short
// before its version raises).
bool read_header(file_stream& stream, std::uint32_t& version) {
    // Fewer than 4 bytes cannot hold the magic, so a short or empty file is declined without
    // reading.
    if (file__remaining(stream) < 4)
        return false;
    if (file__read_u32(stream) != colour_set_file_magic)
        return false;
    version = file__read_u32(stream);
    return true;
}

bool supported(std::uint32_t version) {
    return version >= 1 && version <= colour_set_file_version;
}

} // namespace

std::optional<colour_set> colour_set__read(file_stream& stream) {
    std::uint32_t version = 0;
    if (!read_header(stream, version))
        return std::nullopt;
    // The version is reported through error__report_detail before any further field is read.
    if (!supported(version))
        error__report_detail(read_function,
                             "unsupported colour set version " + std::to_string(version),
                             stream.path());
    colour_set set = colour_set__create();
    set.description = file__read_string(stream);
    set.last_saved = file__read_string(stream);
    const std::uint32_t count = file__read_u32(stream);
    if (version >= 3)
        set.allow_duplicates = file__read_u8(stream) != 0;
    // The minimum size of one entry for this version goes along with the count, so the count is
    // tested against the bytes left before the loop reads any entry.
    file__check_count(stream, count, smallest_entry(version), read_function);
    progress_range progress("Reading colour set File ...", count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const colour c = colour__read_named(stream);
        std::uint32_t time = 0;
        std::string note_1, note_2;
        if (version >= 2) {
            time = file__read_u32(stream);
            note_1 = file__read_string(stream);
            note_2 = file__read_string(stream);
        }
        // Version 1 entries get time 0 and empty notes.
        colour_set__add(set, c, time, note_1, note_2, true);
        progress__step();
    }
    // The path comes from the stream, so colour_set__save writes a set read from an open stream
    // back to that stream's file.
    set.file_path = stream.path();
    set.changed = false;
    return set;
}

std::optional<colour_set> colour_set__read(std::string_view path) {
    if (!file__exists(path))
        return std::nullopt;
    // There is no exception handler here, unlike in colour_set__is_file, so open and read errors
    // pass to the caller.
    file_stream stream = file__open(path);
    return colour_set__read(stream);
}

bool colour_set__write(colour_set& set, std::string_view path) {
    return write_set(set, path, colour_set_file_version, colour__write_named);
}

bool colour_set__write_version_3(colour_set& set, std::string_view path) {
    // Version 3 is paired with the record writer without attributes, matching the older record
    // form that version 3 holds.
    return write_set(set, path, 3, colour__write_named_without_attributes);
}

bool colour_set__save(colour_set& set) {
    // With no path, nothing is written and false is returned.
    return !set.file_path.empty() && colour_set__write(set, std::string(set.file_path));
}

bool colour_set__is_file(std::string_view path) {
    if (!path__has_extension(path, "col", true) || !file__exists(path))
        return false;
    try {
        file_stream stream = file__open(path);
        std::uint32_t version = 0;
        // Only the magic decides here; the version is read but not checked, unlike in
        // colour_set__peek.
        return read_header(stream, version);
    } catch (const E_tanagrin_error&) {
        return false;
    }
}

bool colour_set__peek(std::string_view path, std::string& description, std::uint32_t& count) {
    if (!path__has_extension(path, "col", true) || !file__exists(path))
        return false;
    try {
        file_stream stream = file__open(path);
        std::uint32_t version = 0;
        // An unsupported version gives false here, where colour_set__read reports an error
        // instead.
        if (!read_header(stream, version) || !supported(version))
            return false;
        std::string text = file__read_string(stream);
        (void)file__read_string(stream);
        count = file__read_u32(stream);
        description = std::move(text);
        return true;
    } catch (const E_tanagrin_error&) {
        return false;
    }
}
