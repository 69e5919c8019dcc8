#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An open buffered file and the path it was opened with (readers name it in their errors).
// Closing is automatic; file__close closes early and reports whether buffered data reached the
// file.
class file_stream {
public:
    file_stream() = default;
    file_stream(std::FILE* handle, std::string path) noexcept
        : handle_(handle), path_(std::move(path)) {}
    file_stream(file_stream&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}
    file_stream& operator=(file_stream&& other) noexcept;
    file_stream(const file_stream&) = delete;
    file_stream& operator=(const file_stream&) = delete;
    ~file_stream();

    bool is_open() const { return handle_ != nullptr; }
    explicit operator bool() const { return is_open(); }
    std::FILE* handle() const { return handle_; }
    const std::string& path() const { return path_; }

    // Closes the file; false when the last buffered data could not be written.
    bool close();

private:
    std::FILE* handle_ = nullptr;
    std::string path_;
};

// ---- Opening and positioning ------------------------------------------------------------------
// Only regular files are opened: a directory or a device is "unable to open".

// Opens for update ("r+b"), else read-only ("rb"); otherwise raises "unable to open file" [path].
// A path without text gives a closed stream.
file_stream file__open(std::string_view path);

// As file__open, but never raises: `writable` tells whether the update mode worked, `exists`
// whether either mode did.
file_stream file__open_flags(std::string_view path, bool& writable, bool& exists);

// Creates or truncates ("w+b"); failure raises "unable to create file" [path].
file_stream file__create(std::string_view path);

// Opens bytes already in memory for reading, as a stream named `name` in error messages; the
// bytes must outlive the stream. Every reader works on it, so fuzzers feed the readers this way.
file_stream file__open_memory(std::span<const std::uint8_t> bytes, std::string name);

// Closes the stream; false (with the "File handling" warning) when buffered data was lost.
bool file__close(file_stream& stream);

// Seeks to an absolute position; failure raises "unable to set file position" [position].
void file__set(file_stream& stream, std::uint64_t position);

// Seeks to `from_end` bytes before the end; failure raises "unable to set file position".
void file__set_end(file_stream& stream, std::uint64_t from_end);

// Seeks to `position` and writes a 32-bit value there; a failed seek gives the warning "Unable to
// set file position" and false.
bool file__write(file_stream& stream, std::uint64_t position, std::uint32_t value);

std::uint64_t file__position(file_stream& stream);
std::uint64_t file__size(file_stream& stream);
// Bytes between the current position and the end of the file.
std::uint64_t file__remaining(file_stream& stream);
// True when no byte is left to read (the position is kept).
bool file__at_end(file_stream& stream);
// Writes out buffered data; false (with the "File handling" warning) when that fails.
bool file__flush(file_stream& stream);
// Cuts or extends the file to `size` bytes (used to take back an append that failed).
bool file__truncate(file_stream& stream, std::uint64_t size);

// Raises "count exceeds the file size" [path] under `function` when `count` elements of
// `element_size` bytes cannot all lie between the current position and the end of the file.
// Readers of counted data call it before allocating.
void file__check_count(file_stream& stream, std::uint64_t count, std::uint64_t element_size,
                       std::string_view function);

// ---- Binary encoding --------------------------------------------------------------------------
// Every number is big-endian; a double is written as the low 32-bit half of its bits, then the
// high half, each big-endian (1.0 is 00 00 00 00 3F F0 00 00). A string is a 32-bit count (its
// length + 1, or 0 for an empty string) followed by the text and a zero byte.
//
// Writers answer whether the write went well; after every write the stream is checked, and end
// of file or a stream error gives a "File handling" warning and false. Readers raise "unexpected
// end of file" [path] when the file ends before the value, and "unable to read file" [path] on a
// read error; they never hand back bytes that were not in the file.

void file__read_bytes(file_stream& stream, std::span<std::uint8_t> destination);
std::vector<std::uint8_t> file__read_bytes(file_stream& stream, std::size_t count);
void file__read_bytes_at(file_stream& stream, std::uint64_t position,
                         std::span<std::uint8_t> destination);
std::uint8_t file__read_u8(file_stream& stream);
std::uint16_t file__read_u16(file_stream& stream);
std::int16_t file__read_i16(file_stream& stream);
std::uint32_t file__read_u32(file_stream& stream);
std::uint32_t file__read_u32_at(file_stream& stream, std::uint64_t position);
std::int32_t file__read_i32(file_stream& stream);
float file__read_float(file_stream& stream);
double file__read_double(file_stream& stream);
// Arrays: the span forms fill the caller's elements; the count forms check the count against the
// file before allocating.
void file__read_u16_array(file_stream& stream, std::span<std::uint16_t> destination);
std::vector<std::uint16_t> file__read_u16_array(file_stream& stream, std::size_t count);
void file__read_u32_array(file_stream& stream, std::span<std::uint32_t> destination);
std::vector<std::uint32_t> file__read_u32_array(file_stream& stream, std::size_t count);
// A count of 0 gives an empty text; the text ends at its first zero byte.
std::string file__read_string(file_stream& stream);

using file_pair = std::pair<std::uint32_t, std::uint32_t>;
std::vector<file_pair> file__read_pairs(file_stream& stream);

bool file__write_bytes(file_stream& stream, std::span<const std::uint8_t> bytes);
bool file__write_bytes(file_stream& stream, std::string_view bytes);
bool file__write_u8(file_stream& stream, std::uint8_t value);
bool file__write_u16(file_stream& stream, std::uint16_t value);
bool file__write_i16(file_stream& stream, std::int16_t value);
bool file__write_u32(file_stream& stream, std::uint32_t value);
bool file__write_i32(file_stream& stream, std::int32_t value);
bool file__write_float(file_stream& stream, float value);
bool file__write_double(file_stream& stream, double value);
// The caller's elements are encoded through a separate buffer and stay as they were.
bool file__write_u16_array(file_stream& stream, std::span<const std::uint16_t> values);
bool file__write_u32_array(file_stream& stream, std::span<const std::uint32_t> values);
bool file__write_string(file_stream& stream, std::string_view text);
bool file__write_pairs(file_stream& stream, std::span<const file_pair> pairs);

// ---- Tests and file operations ----------------------------------------------------------------

// The file is a regular file that opens for reading.
bool file__exists(std::string_view path);
// Whether the path can be created or replaced here: for a new path, whether it can be created;
// for an existing file, whether its directory lets a file be created beside it. The test never
// moves, truncates or changes an existing file.
bool file__is_writable(std::string_view path);
// The file exists and opens for update.
bool file__can_update(std::string_view path);
// file__can_update for an existing file, file__is_writable otherwise.
bool file__can_write(std::string_view path);
// The file exists and file__open succeeds.
bool file__readable(std::string_view path);

// Moves a file, replacing an existing target that can be updated; falls back to a copy where a
// rename cannot cross file systems. The target is replaced in one step, so a failed move leaves
// it as it was.
bool file__move(std::string_view from, std::string_view to);
// Copies a file: the source is opened with file__open (which raises when it cannot be) and the
// copy written beside the target, then renamed over it; a target that cannot be written raises
// "unable to create file" [to]. False when the copy fails part way (the target is untouched).
bool file__copy(std::string_view from, std::string_view to);
// The platform's rename (replacing an existing target).
bool file__rename(std::string_view from, std::string_view to);

// A writable, not yet existing path "<directory>/Corvantix_Quaspect.<uuid>"; std::nullopt when
// the directory is not writable.
std::optional<std::string> file__unique_name(std::string_view directory);
// Forgets the remembered last unique name (library shutdown).
void file__stop();

struct file_info {
    bool is_directory = false;
    std::uint64_t size = 0;
    // Seconds since 1970. This platform keeps no creation time: the status-change time stands in.
    std::int64_t creation_time = 0;
    std::int64_t access_time = 0;
    std::int64_t modification_time = 0;
    bool read_only = false; // the running user may not write it
    bool hidden = false;    // its name starts with "."
    bool system = false;    // neither a regular file nor a directory (device, pipe, socket)
};
std::optional<file_info> file__info(std::string_view path);
