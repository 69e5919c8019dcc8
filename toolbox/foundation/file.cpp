/*
 * Builds the library's file layer on C stdio and POSIX calls: it opens only regular files, handles
 * positioning, reads and writes big-endian binary values, and tests, moves and copies paths. Every
 * value reader goes through read_raw, which raises through error__report_detail. Every writer goes
 * through write_raw and write_check, which warn and answer false. Counted readers call
 * file__check_count before allocating, so a corrupt count cannot ask for more memory than the file
 * holds. file__unique_name keeps one piece of file-wide state, the last identifier it handed out,
 * and file__stop clears it.
 */
#include "toolbox/foundation/file.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/safe_write.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The remembered name part of the last unique name, so that two calls never hand out the same
// name even when the identifier source falls back to the clock.
struct file_state {
    // Compared with each new identifier in file__unique_name; cleared by file__stop.
    std::string last_unique_part;
};
file_state state;

// The function name under which write and close failures are warned.
constexpr std::string_view handling = "File handling";

// A path that can be handed to the system: it has text and no zero byte that would cut it short.
bool usable(std::string_view path) {
    // c_str() ends a name at its first zero byte, so a path "a" + zero byte + "b" would reach the
    // system as "a"; such paths are refused instead.
    return path__has_text(path) && path.find('\0') == std::string_view::npos;
}

bool is_regular(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a regular file counts.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists_at_all(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a dangling link or any other kind of entry counts as
    // present.
    return ::lstat(path.c_str(), &status) == 0;
}

// Opens a regular file only: a directory would "open" for reading here, and a pipe or device
// could block or never end.
std::FILE* open_regular(const std::string& path, const char* mode) {
    struct stat status {};
    // This check refuses an existing non-regular entry before fopen touches it; a missing path
    // passes, so the "w+" mode of file__create can still make it.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file)
        return nullptr;
    // Checking the open descriptor catches an entry that was swapped for something else between
    // the stat and the open.
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Random hexadecimal digits for temporary names; clashes are caught by the exclusive create.
std::string random_hex(std::size_t digits) {
    // Each thread seeds its own generator once, mixing a device value, the process id and the
    // clock, so concurrent callers neither share state nor start from the same seed.
    thread_local std::mt19937_64 generator{
        std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // Each digit takes the low four bits of a fresh 64-bit draw.
    while (text.size() < digits)
        text += hex[generator() & 15];
    return text;
}

// Creates a new file of a name nobody uses in `directory`, exclusively, with the usual creation
// mode; answers its descriptor (or -1) and its path.
int create_temporary(const std::string& directory, std::string& path) {
    // Only a clash (EEXIST) tries another name, up to 100 times; any other failure returns -1 at
    // once with errno set by open, and `path` then holds the last name tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = path__join(directory, ".quaspect-" + random_hex(16) + ".tmp");
        // O_EXCL makes the open fail when the name exists, so an existing file is never opened or
        // truncated here.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A text form of a fresh universally unique identifier (random, version 4), or the calendar time
// in seconds when no random source is available.
std::string unique_identifier() {
    std::uint8_t bytes[16];
    bool random = false;
    if (std::FILE* source = std::fopen("/dev/urandom", "rbe")) {
        // A short read counts the same as having no random source.
        random = std::fread(bytes, 1, sizeof bytes, source) == sizeof bytes;
        std::fclose(source);
    }
    // Two fallback calls within the same second give the same text, which file__unique_name guards
    // against.
    if (!random)
        return std::to_string(static_cast<long long>(std::time(nullptr)));
    // Sets the version nibble to 4 and the top two bits of byte 8 to the standard variant, as a
    // version 4 identifier requires.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The check that follows every write.
bool write_check(file_stream& stream, bool complete) {
    // errno is saved first because the warning path may change it before the number is reported.
    const int error_number = errno;
    std::FILE* file = stream.handle();
    // If an end-of-file flag is left set on the stream, every later write check fails with this
    // warning; this is why file__at_end clears the flag.
    if (std::feof(file)) {
        warning__report(handling, "End of file encountered");
        return false;
    }
    if (std::ferror(file) || !complete) {
        warning__report_detail(handling, "File error encountered", std::to_string(error_number));
        // Clearing the error flag lets the next write be judged on its own rather than on this
        // write's flag.
        std::clearerr(file);
        return false;
    }
    return true;
}

bool write_raw(file_stream& stream, const void* data, std::size_t size) {
    if (!stream.is_open()) {
        // A closed stream is reported with the number EBADF.
        warning__report_detail(handling, "File error encountered", std::to_string(EBADF));
        return false;
    }
    // Reset so the number that write_check reports comes from this fwrite and not from an earlier
    // call.
    errno = 0;
    // A zero size skips fwrite, and 0 == 0 then counts as complete.
    const std::size_t written = size ? std::fwrite(data, 1, size, stream.handle()) : 0;
    return write_check(stream, written == size);
}

void read_raw(file_stream& stream, void* destination, std::size_t size, std::string_view function) {
    // error__report_detail never returns, so each raise ends the read; the end-of-file raise is
    // reached only after a short read with no error flag set.
    if (!stream.is_open())
        error__report_detail(function, "unable to read file", stream.path());
    if (size == 0)
        return;
    if (std::fread(destination, 1, size, stream.handle()) != size) {
        if (std::ferror(stream.handle())) {
            // The flag is cleared before raising, so a caller that catches the exception can still
            // use the stream.
            std::clearerr(stream.handle());
            error__report_detail(function, "unable to read file", stream.path());
        }
        error__report_detail(function, "unexpected end of file", stream.path());
    }
}

void put_u16(std::uint8_t* out, std::uint16_t value) {
    // The most significant byte goes first: 0x0102 is stored as 01 02.
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value);
}

void put_u32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

std::uint16_t get_u16(const std::uint8_t* in) {
    // Rebuilds the value big-endian, so the bytes 01 02 give 258 on any host.
    return static_cast<std::uint16_t>((in[0] << 8) | in[1]);
}

std::uint32_t get_u32(const std::uint8_t* in) {
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
           (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}

// Encodes the elements through a fixed buffer, so the caller's array is never touched.
template <typename T, std::size_t Size, void (*Put)(std::uint8_t*, T)>
bool write_array(file_stream& stream, std::span<const T> values) {
    // Chunks of 1024 elements keep the stack buffer at 2 KiB for 16-bit values and 4 KiB for
    // 32-bit values.
    constexpr std::size_t chunk = 1024;
    std::uint8_t buffer[chunk * Size];
    for (std::size_t start = 0; start < values.size(); start += chunk) {
        // The last chunk may be short: 2500 values go out as 1024, 1024 and 452.
        const std::size_t count = std::min(chunk, values.size() - start);
        for (std::size_t i = 0; i < count; ++i)
            Put(buffer + i * Size, values[start + i]);
        if (!write_raw(stream, buffer, count * Size))
            return false;
    }
    return true;
}

// Reads the elements' bytes into the caller's array and decodes them in place.
template <typename T, std::size_t Size, T (*Get)(const std::uint8_t*)>
void read_array(file_stream& stream, std::span<T> destination, std::string_view function) {
    // read_raw raises on a short read, so decoding runs only on a fully filled span.
    read_raw(stream, destination.data(), destination.size_bytes(), function);
    for (T& element : destination) {
        std::uint8_t bytes[Size];
        // Each element's raw file bytes are copied out before the element is overwritten with its
        // decoded value, so no second buffer is needed.
        std::memcpy(bytes, &element, Size);
        element = Get(bytes);
    }
}

bool seek(file_stream& stream, std::int64_t offset, int whence) {
    // A closed stream fails the seek in the same way as a refused one.
    return stream.is_open() && ::fseeko(stream.handle(), static_cast<off_t>(offset), whence) == 0;
}

// Positions above this bound are refused before the cast to off_t or int64, where they would turn
// negative.
constexpr std::uint64_t largest_offset =
    static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

} // namespace

file_stream& file_stream::operator=(file_stream&& other) noexcept {
    // Self-assignment is skipped, because closing first would lose the very handle being moved.
    if (this != &other) {
        // The current file is closed before the handle is taken over, so it is not left open; the
        // result of close is dropped here.
        close();
        // The source is left with a null handle, so its destructor closes nothing.
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

file_stream::~file_stream() {
    close();
}

bool file_stream::close() {
    if (!handle_)
        return true;
    // The handle is cleared before fclose, so a second close answers true; the result is false
    // when fclose could not write the buffered data.
    return std::fclose(std::exchange(handle_, nullptr)) == 0;
}

// ---- Opening and positioning ------------------------------------------------------------------

file_stream file__open(std::string_view path) {
    // A textless path gives a closed stream and no raise; every other failure raises.
    if (!path__has_text(path))
        return {};
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(path, writable, exists);
    if (!stream)
        error__report_detail("file__open", "unable to open file", path);
    return stream;
}

file_stream file__open_flags(std::string_view path, bool& writable, bool& exists) {
    writable = false;
    exists = false;
    if (!usable(path))
        return {};
    const std::string name(path);
    // Update mode is tried first. A file without write permission falls back to read-only, giving
    // writable false and exists true.
    if (std::FILE* file = open_regular(name, "r+be")) {
        writable = exists = true;
        return file_stream(file, name);
    }
    if (std::FILE* file = open_regular(name, "rbe")) {
        exists = true;
        return file_stream(file, name);
    }
    // A missing, unreadable or non-regular path gives a closed stream with both flags false.
    return {};
}

file_stream file__create(std::string_view path) {
    if (!path__has_text(path))
        return {};
    // A textless path returns a closed stream, but a path with a zero byte reaches the raise
    // below.
    std::FILE* file = usable(path) ? open_regular(std::string(path), "w+be") : nullptr;
    if (!file)
        error__report_detail("file__create", "unable to create file", path);
    return file_stream(file, std::string(path));
}

file_stream file__open_memory(std::span<const std::uint8_t> bytes, std::string name) {
    // A read-only memory stream never writes to its buffer, whatever the constness of the call.
    static std::uint8_t empty = 0;
    // An empty span may have a null data pointer, so a static byte supplies a valid address; with
    // size 0, every read still ends at once.
    void* buffer = bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
    std::FILE* file = ::fmemopen(buffer, bytes.size(), "rb");
    if (!file)
        error__report_detail("file__open_memory", "unable to open file", name);
    return file_stream(file, std::move(name));
}

bool file__close(file_stream& stream) {
    // Reset so the number in the warning comes from fclose.
    errno = 0;
    if (stream.close())
        return true;
    warning__report_detail(handling, "File error encountered", std::to_string(errno));
    return false;
}

void file__set(file_stream& stream, std::uint64_t position) {
    // For example, with a 64-bit off_t, position 2^63 exceeds largest_offset and raises without
    // any seek.
    if (position > largest_offset || !seek(stream, static_cast<std::int64_t>(position), SEEK_SET))
        error__report_detail("file__set", "unable to set file position", std::to_string(position));
}

void file__set_end(file_stream& stream, std::uint64_t from_end) {
    // The bound keeps the negation inside int64; a from_end of 0 seeks to the end itself.
    if (from_end > largest_offset || !seek(stream, -static_cast<std::int64_t>(from_end), SEEK_END))
        error__report_detail("file__set_end", "unable to set file position",
                             std::to_string(from_end));
}

bool file__write(file_stream& stream, std::uint64_t position, std::uint32_t value) {
    // The bounds are the same as in file__set, but a failure warns and answers false instead of
    // raising.
    if (position > largest_offset || !seek(stream, static_cast<std::int64_t>(position), SEEK_SET)) {
        warning__report("file__write", "Unable to set file position");
        return false;
    }
    return file__write_u32(stream, value);
}

std::uint64_t file__position(file_stream& stream) {
    if (!stream.is_open())
        return 0;
    const off_t position = ::ftello(stream.handle());
    // A failing ftello is answered as 0.
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

std::uint64_t file__size(file_stream& stream) {
    if (!stream.is_open())
        return 0;
    const off_t position = ::ftello(stream.handle());
    // The current position is saved before the seek to the end and restored after it, so a size
    // query does not move the reader; a failure in either of the first two steps gives 0.
    if (position < 0 || ::fseeko(stream.handle(), 0, SEEK_END) != 0)
        return 0;
    const off_t end = ::ftello(stream.handle());
    ::fseeko(stream.handle(), position, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::uint64_t file__remaining(file_stream& stream) {
    const std::uint64_t position = file__position(stream);
    const std::uint64_t size = file__size(stream);
    // Seeking past the end is allowed, so the difference is clamped: position 120 in a 100-byte
    // file gives 0.
    return size > position ? size - position : 0;
}

bool file__at_end(file_stream& stream) {
    if (!stream.is_open())
        return true;
    // The function peeks one byte to see the end without a failing read; the byte is pushed back
    // so the position stays where it was.
    const int c = std::getc(stream.handle());
    if (c == EOF) {
        // The end-of-file flag set by the peek is cleared; otherwise write_check would fail the
        // next write because of it.
        std::clearerr(stream.handle());
        return true;
    }
    std::ungetc(c, stream.handle());
    return false;
}

bool file__flush(file_stream& stream) {
    if (!stream.is_open())
        return false;
    errno = 0;
    if (std::fflush(stream.handle()) == 0)
        return true;
    // With complete false, write_check always answers false, warning about either end of file or
    // the stream error.
    return write_check(stream, false);
}

bool file__truncate(file_stream& stream, std::uint64_t size) {
    // Buffered writes are flushed first, so they cannot land after the cut and enlarge the file
    // again.
    if (!stream.is_open() || size > largest_offset || std::fflush(stream.handle()) != 0)
        return false;
    return ::ftruncate(::fileno(stream.handle()), static_cast<off_t>(size)) == 0;
}

void file__check_count(file_stream& stream, std::uint64_t count, std::uint64_t element_size,
                       std::string_view function) {
    // A zero count or a zero element size needs no room and is never rejected.
    if (element_size == 0 || count == 0)
        return;
    // Dividing the remaining bytes avoids the overflow that count * element_size could reach: with
    // 10 bytes left and 4-byte elements, 10 / 4 = 2, so a count of 3 raises.
    if (count > file__remaining(stream) / element_size)
        error__report_detail(function, "count exceeds the file size", stream.path());
}

// ---- Binary encoding --------------------------------------------------------------------------

void file__read_bytes(file_stream& stream, std::span<std::uint8_t> destination) {
    read_raw(stream, destination.data(), destination.size(), "file__read_bytes");
}

std::vector<std::uint8_t> file__read_bytes(file_stream& stream, std::size_t count) {
    // The check comes before the vector is made, so a corrupt count cannot ask for more memory
    // than the file holds.
    file__check_count(stream, count, 1, "file__read_bytes");
    std::vector<std::uint8_t> bytes(count);
    read_raw(stream, bytes.data(), count, "file__read_bytes");
    return bytes;
}

void file__read_bytes_at(file_stream& stream, std::uint64_t position,
                         std::span<std::uint8_t> destination) {
    // file__set raises on a bad position, so the read only ever starts at the requested offset.
    file__set(stream, position);
    read_raw(stream, destination.data(), destination.size(), "file__read_bytes_at");
}

std::uint8_t file__read_u8(file_stream& stream) {
    std::uint8_t value = 0;
    read_raw(stream, &value, 1, "file__read_u8");
    return value;
}

std::uint16_t file__read_u16(file_stream& stream) {
    std::uint8_t bytes[2];
    read_raw(stream, bytes, sizeof bytes, "file__read_u16");
    return get_u16(bytes);
}

std::int16_t file__read_i16(file_stream& stream) {
    // The cast keeps the bits, so 0xFFFF reads as -1.
    return static_cast<std::int16_t>(file__read_u16(stream));
}

std::uint32_t file__read_u32(file_stream& stream) {
    std::uint8_t bytes[4];
    read_raw(stream, bytes, sizeof bytes, "file__read_u32");
    return get_u32(bytes);
}

std::uint32_t file__read_u32_at(file_stream& stream, std::uint64_t position) {
    file__set(stream, position);
    std::uint8_t bytes[4];
    read_raw(stream, bytes, sizeof bytes, "file__read_u32_at");
    return get_u32(bytes);
}

std::int32_t file__read_i32(file_stream& stream) {
    return static_cast<std::int32_t>(file__read_u32(stream));
}

float file__read_float(file_stream& stream) {
    std::uint8_t bytes[4];
    read_raw(stream, bytes, sizeof bytes, "file__read_float");
    // The four bytes are the float's bit pattern; they are decoded big-endian and reinterpreted
    // without any numeric conversion.
    return std::bit_cast<float>(get_u32(bytes));
}

double file__read_double(file_stream& stream) {
    std::uint8_t bytes[8];
    read_raw(stream, bytes, sizeof bytes, "file__read_double");
    // The first four bytes hold the low half: 2.0 (bits 0x4000000000000000) is read from 00 00 00
    // 00 40 00 00 00.
    const std::uint64_t low = get_u32(bytes);
    const std::uint64_t high = get_u32(bytes + 4);
    return std::bit_cast<double>((high << 32) | low);
}

void file__read_u16_array(file_stream& stream, std::span<std::uint16_t> destination) {
    read_array<std::uint16_t, 2, get_u16>(stream, destination, "file__read_u16_array");
}

std::vector<std::uint16_t> file__read_u16_array(file_stream& stream, std::size_t count) {
    file__check_count(stream, count, 2, "file__read_u16_array");
    std::vector<std::uint16_t> values(count);
    // The span form does the read and the in-place decoding.
    file__read_u16_array(stream, std::span<std::uint16_t>(values));
    return values;
}

void file__read_u32_array(file_stream& stream, std::span<std::uint32_t> destination) {
    read_array<std::uint32_t, 4, get_u32>(stream, destination, "file__read_u32_array");
}

std::vector<std::uint32_t> file__read_u32_array(file_stream& stream, std::size_t count) {
    file__check_count(stream, count, 4, "file__read_u32_array");
    std::vector<std::uint32_t> values(count);
    file__read_u32_array(stream, std::span<std::uint32_t>(values));
    return values;
}

std::string file__read_string(file_stream& stream) {
    std::uint8_t count_bytes[4];
    read_raw(stream, count_bytes, sizeof count_bytes, "file__read_string");
    const std::uint32_t count = get_u32(count_bytes);
    // A zero count returns before any check, and no text bytes follow it in the file.
    if (count == 0)
        return {};
    file__check_count(stream, count, 1, "file__read_string");
    std::string text(count, '\0');
    read_raw(stream, text.data(), count, "file__read_string");
    // The count includes the terminator, so "abc", stored as count 4 followed by a b c 00, is cut
    // back to 3 characters; an earlier zero byte cuts the text shorter.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::vector<file_pair> file__read_pairs(file_stream& stream) {
    std::uint8_t count_bytes[4];
    read_raw(stream, count_bytes, sizeof count_bytes, "file__read_pairs");
    const std::uint32_t count = get_u32(count_bytes);
    // Each pair takes 8 bytes; the room is checked before allocating.
    file__check_count(stream, count, 8, "file__read_pairs");
    // The 32-bit count is widened before multiplying, so count * 8 cannot wrap in 32 bits.
    std::vector<std::uint8_t> bytes(std::size_t{count} * 8);
    read_raw(stream, bytes.data(), bytes.size(), "file__read_pairs");
    std::vector<file_pair> pairs(count);
    // Within each pair, the first value comes before the second, each big-endian.
    for (std::size_t i = 0; i < count; ++i)
        pairs[i] = {get_u32(&bytes[i * 8]), get_u32(&bytes[i * 8 + 4])};
    return pairs;
}

bool file__write_bytes(file_stream& stream, std::span<const std::uint8_t> bytes) {
    return write_raw(stream, bytes.data(), bytes.size());
}

bool file__write_bytes(file_stream& stream, std::string_view bytes) {
    return write_raw(stream, bytes.data(), bytes.size());
}

bool file__write_u8(file_stream& stream, std::uint8_t value) {
    return write_raw(stream, &value, 1);
}

bool file__write_u16(file_stream& stream, std::uint16_t value) {
    std::uint8_t bytes[2];
    put_u16(bytes, value);
    return write_raw(stream, bytes, sizeof bytes);
}

bool file__write_i16(file_stream& stream, std::int16_t value) {
    return file__write_u16(stream, static_cast<std::uint16_t>(value));
}

bool file__write_u32(file_stream& stream, std::uint32_t value) {
    std::uint8_t bytes[4];
    put_u32(bytes, value);
    return write_raw(stream, bytes, sizeof bytes);
}

bool file__write_i32(file_stream& stream, std::int32_t value) {
    return file__write_u32(stream, static_cast<std::uint32_t>(value));
}

bool file__write_float(file_stream& stream, float value) {
    return file__write_u32(stream, std::bit_cast<std::uint32_t>(value));
}

bool file__write_double(file_stream& stream, double value) {
    // The low 32 bits go out first, then the high 32 bits, matching file__read_double.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint8_t bytes[8];
    put_u32(bytes, static_cast<std::uint32_t>(bits));
    put_u32(bytes + 4, static_cast<std::uint32_t>(bits >> 32));
    return write_raw(stream, bytes, sizeof bytes);
}

bool file__write_u16_array(file_stream& stream, std::span<const std::uint16_t> values) {
    return write_array<std::uint16_t, 2, put_u16>(stream, values);
}

bool file__write_u32_array(file_stream& stream, std::span<const std::uint32_t> values) {
    return write_array<std::uint32_t, 4, put_u32>(stream, values);
}

bool file__write_string(file_stream& stream, std::string_view text) {
    // The written count is the length + 1, so a length of 4294967295 or more would not fit in 32
    // bits; such text is refused with EOVERFLOW.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        warning__report_detail(handling, "File error encountered", std::to_string(EOVERFLOW));
        return false;
    }
    // An empty text is written as a bare zero count, with no terminator.
    if (text.empty())
        return file__write_u32(stream, 0);
    // The count includes the terminating zero byte.
    return file__write_u32(stream, static_cast<std::uint32_t>(text.size() + 1)) &&
           write_raw(stream, text.data(), text.size()) && file__write_u8(stream, 0);
}

bool file__write_pairs(file_stream& stream, std::span<const file_pair> pairs) {
    // The pair count itself must fit in the 32-bit prefix.
    if (pairs.size() > std::numeric_limits<std::uint32_t>::max()) {
        warning__report_detail(handling, "File error encountered", std::to_string(EOVERFLOW));
        return false;
    }
    if (!file__write_u32(stream, static_cast<std::uint32_t>(pairs.size())))
        return false;
    // Pairs are written one at a time; a failure stops with the earlier pairs already written.
    for (const file_pair& pair : pairs) {
        std::uint8_t bytes[8];
        put_u32(bytes, pair.first);
        put_u32(bytes + 4, pair.second);
        if (!write_raw(stream, bytes, sizeof bytes))
            return false;
    }
    return true;
}

// ---- Tests and file operations ----------------------------------------------------------------

bool file__exists(std::string_view path) {
    if (!usable(path))
        return false;
    // Opening proves that the entry is a regular file this user can read, not only that it exists.
    std::FILE* file = open_regular(std::string(path), "rbe");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool file__is_writable(std::string_view path) {
    if (!usable(path))
        return false;
    const std::string name(path);
    // exists_at_all uses lstat while is_regular follows links, so a dangling link is present but
    // not regular and answers false.
    if (exists_at_all(name)) {
        // An existing file is never moved or opened for writing here: the answer is whether a
        // file could be created in its place, which needs a writable directory.
        if (!is_regular(name))
            return false;
        std::string probe;
        // The probe is a fresh, exclusively created file in the same directory and is removed at
        // once.
        const int fd = create_temporary(path__directory(name), probe);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    // A new path is created exclusively, so nothing that appears meanwhile is truncated.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // The file just made is closed and removed below, so a successful test leaves nothing behind.
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

bool file__can_update(std::string_view path) {
    if (!usable(path))
        return false;
    std::FILE* file = open_regular(std::string(path), "r+be");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool file__can_write(std::string_view path) {
    // An existing file must itself open for update; a new path only needs to be creatable.
    return file__exists(path) ? file__can_update(path) : file__is_writable(path);
}

bool file__readable(std::string_view path) {
    bool writable = false, exists = false;
    // file__open_flags opens the file a second time; that stream closes when the expression ends.
    return file__exists(path) && file__open_flags(path, writable, exists).is_open();
}

bool file__rename(std::string_view from, std::string_view to) {
    if (!usable(from) || !usable(to))
        return false;
    return std::rename(std::string(from).c_str(), std::string(to).c_str()) == 0;
}

bool file__move(std::string_view from, std::string_view to) {
    if (!usable(from) || !usable(to))
        return false;
    // An existing target that cannot be opened for update stops the move before anything changes.
    if (file__exists(to) && !file__can_update(to))
        return false;
    // The rename replaces an existing target in one step.
    if (file__rename(from, to))
        return true;
    // When the rename fails, for example across file systems, the move falls back to a copy;
    // file__copy raises when the source cannot be opened.
    if (!file__copy(from, to))
        return false;
    // The source is removed only when the copy is in place and the source can itself be updated;
    // otherwise the answer is false with both files present.
    if (file__exists(to) && file__can_update(from))
        return ::unlink(std::string(from).c_str()) == 0;
    return false;
}

bool file__copy(std::string_view from, std::string_view to) {
    if (!usable(from) || !usable(to))
        return false;
    // file__open raises on failure, so source is open in all the code below.
    file_stream source = file__open(from);
    const std::string target(to);
    struct stat status {};
    // An existing target without write permission is refused before anything is written.
    if (::stat(target.c_str(), &status) == 0 && ::access(target.c_str(), W_OK) != 0)
        error__report_detail("file__create", "unable to create file", target);
    // The replacement's stream is given the source's mode masked with 0777, which keeps the read,
    // write and execute bits and drops the set-id and sticky bits.
    file_replacement copy(target);
    // The copy takes the source's permissions.
    if (::fstat(::fileno(source.handle()), &status) == 0)
        ::fchmod(::fileno(copy.stream().handle()), status.st_mode & 0777);

    std::vector<std::uint8_t> buffer(1 << 16);
    bool ok = true;
    while (ok) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source.handle());
        if (got > 0)
            ok =
                file__write_bytes(copy.stream(), std::span<const std::uint8_t>(buffer.data(), got));
        // A short read ends the loop; the error flag then tells a read failure apart from the end
        // of the source.
        if (got < buffer.size()) {
            ok = ok && !std::ferror(source.handle());
            break;
        }
    }
    // commit is called only when every chunk was copied.
    return ok && copy.commit();
}

std::optional<std::string> file__unique_name(std::string_view directory) {
    const std::string base = path__join(directory, "Corvantix_Quaspect.");
    // Up to 1000 attempts are made: a clash with an existing entry tries again, while an
    // unwritable directory ends the search at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string part = unique_identifier();
        // Only the clock fallback can match the last part handed out, so a match waits instead of
        // handing out a name twice.
        if (part == state.last_unique_part) {
            // Only the clock fallback repeats itself: wait for it to move on.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        state.last_unique_part = part;
        std::string candidate = base + part;
        // The test uses lstat, so even a dangling link with this name is skipped.
        if (exists_at_all(candidate))
            continue;
        if (!file__is_writable(candidate))
            return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

void file__stop() {
    state.last_unique_part.clear();
    // shrink_to_fit releases the string's storage as well as its length.
    state.last_unique_part.shrink_to_fit();
}

std::optional<file_info> file__info(std::string_view path) {
    if (!usable(path))
        return std::nullopt;
    const std::string name(path);
    struct stat status {};
    // stat follows links, so a link describes its target; a missing path or a broken link gives
    // nullopt.
    if (::stat(name.c_str(), &status) != 0)
        return std::nullopt;
    file_info info;
    info.is_directory = S_ISDIR(status.st_mode);
    info.size = static_cast<std::uint64_t>(status.st_size);
    info.creation_time = status.st_ctime;
    info.access_time = status.st_atime;
    info.modification_time = status.st_mtime;
    // access tests the real user's permission, not the effective user's.
    info.read_only = ::access(name.c_str(), W_OK) != 0;
    // The name part is taken after the separator is stripped, and a leading '.' marks the entry as
    // hidden.
    info.hidden = path__name_part(path__strip_separator(name)).starts_with('.');
    // Everything other than a regular file or a directory counts as a system entry.
    info.system = !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
    return info;
}
