/*
 * Tests the file helpers built around file_stream: the big-endian encoding of numbers, counted
 * strings, arrays and pairs, reading that layout back from files and from memory, and the errors
 * raised on short input or on bad paths and positions. Further tests cover open flags, write
 * failures that warn and answer false, truncation, existence and writability checks, and copy,
 * move, unique names and file info. Each test works in the test home directory and checks the file
 * system afterwards, often counting entries there to prove that nothing temporary was left. Raised
 * errors are checked through expect_error, whose returned output allows extra checks on the named
 * file.
 */
#include "tests/support/library_error.h"
#include "toolbox/foundation/file.h"

#include "tests/support/test_home.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quaspect_test::home;
using quaspect_test::read_file;
using quaspect_test::write_file;

namespace {

// Builds a string from byte values so that expected file contents can be written as lists of
// numbers; each value is cast to char.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

std::string path_in_home(const std::string& name) {
    return (home() / name).string();
}

using quaspect_test::expect_error;

// Permission tests end early for the superuser, whose effective user id is 0 and whom mode bits do
// not stop.
bool running_as_root() {
    return ::geteuid() == 0;
}

TEST(FileEncoding, WritersProduceTheBigEndianLayout) {
    const std::vector<std::uint16_t> u16s = {0x0102, 0xA0B0};
    const std::vector<std::uint32_t> u32s = {0x01020304, 0xFFFFFFFE};
    const std::vector<file_pair> pairs = {{1, 2}, {0x10203040, 7}};
    // Each writer must produce exactly the expected bytes. Numbers are big-endian. A string is a
    // four-byte count that includes the terminating zero, followed by its bytes, and an empty
    // string is a count of 0 with nothing after it. Pairs start with a four-byte count of pairs,
    // followed by both values of each pair.
    const struct {
        const char* name;
        std::function<bool(file_stream&)> write;
        std::string expected;
    } cases[] = {
        {"u8", [](file_stream& s) { return file__write_u8(s, 0xAB); }, bytes({0xAB})},
        {"u16", [](file_stream& s) { return file__write_u16(s, 0x1234); }, bytes({0x12, 0x34})},
        {"i16 -2", [](file_stream& s) { return file__write_i16(s, -2); }, bytes({0xFF, 0xFE})},
        {"u32 1", [](file_stream& s) { return file__write_u32(s, 1); }, bytes({0, 0, 0, 1})},
        {"i32 -1", [](file_stream& s) { return file__write_i32(s, -1); },
         bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"float 1", [](file_stream& s) { return file__write_float(s, 1.0f); },
         bytes({0x3F, 0x80, 0, 0})},
        {"double 1", [](file_stream& s) { return file__write_double(s, 1.0); },
         bytes({0, 0, 0, 0, 0x3F, 0xF0, 0, 0})},
        // Two different halves show that the low half comes first.
        {"double halves",
         [](file_stream& s) {
             return file__write_double(s, std::bit_cast<double>(0xC004000000000001ull));
         },
         bytes({0, 0, 0, 1, 0xC0, 0x04, 0, 0})},
        {"empty string", [](file_stream& s) { return file__write_string(s, ""); },
         bytes({0, 0, 0, 0})},
        {"string ab", [](file_stream& s) { return file__write_string(s, "ab"); },
         bytes({0, 0, 0, 3, 'a', 'b', 0})},
        {"u16 array", [&](file_stream& s) { return file__write_u16_array(s, u16s); },
         bytes({0x01, 0x02, 0xA0, 0xB0})},
        {"u32 array", [&](file_stream& s) { return file__write_u32_array(s, u32s); },
         bytes({1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"pairs", [&](file_stream& s) { return file__write_pairs(s, pairs); },
         bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0x10, 0x20, 0x30, 0x40, 0, 0, 0, 7})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves every case; the exact comparison shows that file__create leaves
        // only the new case's bytes in it.
        const std::string path = path_in_home("layout.bin");
        {
            // The inner block ends the stream's lifetime before the file is read back.
            file_stream stream = file__create(path);
            // A stream converts to false when it holds no file, as it does for blank paths further
            // down.
            ASSERT_TRUE(stream);
            EXPECT_TRUE(c.write(stream));
        }
        EXPECT_EQ(read_file(path), c.expected);
    }
    // The array writers encode through their own buffer: the caller's values are as before.
    EXPECT_EQ(u16s, (std::vector<std::uint16_t>{0x0102, 0xA0B0}));
    EXPECT_EQ(u32s, (std::vector<std::uint32_t>{0x01020304, 0xFFFFFFFE}));
}

TEST(FileEncoding, ValuesReadBackAsWritten) {
    const std::string path = path_in_home("round.bin");
    // Signed zero and the smallest positive double check that bit patterns, not just values,
    // survive the round trip.
    const std::vector<double> doubles = {0.0, -0.0, 1.0, -2.5, 3.141592653589793, 1e300, 5e-324};
    const std::vector<std::uint16_t> u16s = {0, 1, 0x8000, 0xFFFF};
    const std::vector<std::uint32_t> u32s = {0, 0x80000000, 0xDEADBEEF};
    const std::vector<file_pair> pairs = {{3, 4}, {0xFFFFFFFF, 0}};
    {
        file_stream stream = file__create(path);
        for (double d : doubles)
            ASSERT_TRUE(file__write_double(stream, d));
        // Blanks and semicolons inside a string are stored as plain bytes.
        ASSERT_TRUE(file__write_string(stream, "with blanks and ; signs"));
        ASSERT_TRUE(file__write_string(stream, ""));
        ASSERT_TRUE(file__write_u16_array(stream, u16s));
        ASSERT_TRUE(file__write_u32_array(stream, u32s));
        ASSERT_TRUE(file__write_pairs(stream, pairs));
        ASSERT_TRUE(file__write_float(stream, -0.125f));
        ASSERT_TRUE(file__write_i16(stream, -300));
        // This writes a u32 at offset 0 over the first half of the first double, so the read-back
        // skips that double and starts at offset 8.
        ASSERT_TRUE(file__write(stream, 0, 0x3FF00000)); // overwrite the start in place
        ASSERT_TRUE(file__close(stream));
    }
    file_stream stream = file__open(path);
    // read_u32_at reads at the offset it is given; the position is then set to 8 explicitly before
    // the sequential reads.
    EXPECT_EQ(file__read_u32_at(stream, 0), 0x3FF00000u);
    file__set(stream, 8);
    for (std::size_t i = 1; i < doubles.size(); ++i) {
        const double d = file__read_double(stream);
        // Comparing bit patterns tells 0.0 from -0.0, which compare equal as doubles.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(doubles[i]));
    }
    EXPECT_EQ(file__read_string(stream), "with blanks and ; signs");
    EXPECT_EQ(file__read_string(stream), "");
    // The u16 reader takes a count and returns a vector, while the u32 reader fills a span that
    // the caller has sized.
    EXPECT_EQ(file__read_u16_array(stream, u16s.size()), u16s);
    std::vector<std::uint32_t> u32_read(u32s.size());
    file__read_u32_array(stream, std::span<std::uint32_t>(u32_read));
    EXPECT_EQ(u32_read, u32s);
    EXPECT_EQ(file__read_pairs(stream), pairs);
    EXPECT_EQ(file__read_float(stream), -0.125f);
    EXPECT_EQ(file__read_i16(stream), -300);
    EXPECT_TRUE(file__at_end(stream));
    // Nothing remains after the last value, so the writers added no bytes beyond those read back.
    EXPECT_EQ(file__remaining(stream), 0u);
}

TEST(FileEncoding, StringEndsAtItsFirstZeroByte) {
    const struct {
        std::string file;
        std::string expected;
    } cases[] = {
        {bytes({0, 0, 0, 3, 'a', 'b', 'c'}), "abc"}, // no terminating zero
        {bytes({0, 0, 0, 4, 'a', 0, 'b', 0}), "a"},  // zero inside
        {bytes({0, 0, 0, 1, 0}), ""},                // count 1: just the zero
    };
    // The reader consumes every byte named by the count even when a zero comes earlier, so each
    // stream ends at the file's end while the text stops at the first zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string path = path_in_home("string.bin");
        write_file(path, c.file);
        file_stream stream = file__open(path);
        EXPECT_EQ(file__read_string(stream), c.expected);
        EXPECT_TRUE(file__at_end(stream));
    }
}

TEST(FileEncoding, TruncatedInputAndOversizedCountsFailNamingTheFile) {
    // Fixed-width reads past the end report an unexpected end of file. Counted reads compare the
    // count with the bytes left before reading and report that it exceeds the file size, even when
    // only one byte is missing, as in the pairs case with 7 of 8 bytes. A count that cannot itself
    // be read in full, or a span sized by the caller, gives the end-of-file message instead.
    const struct {
        const char* name;
        std::string file;
        std::function<void(file_stream&)> read;
        const char* function;
        const char* message;
    } cases[] = {
        {"u8 of nothing", "", [](file_stream& s) { file__read_u8(s); }, "file__read_u8",
         "unexpected end of file"},
        {"u32 of 3 bytes", bytes({1, 2, 3}), [](file_stream& s) { file__read_u32(s); },
         "file__read_u32", "unexpected end of file"},
        {"double of 7 bytes", bytes({0, 0, 0, 0, 0x3F, 0xF0, 0}),
         [](file_stream& s) { file__read_double(s); }, "file__read_double",
         "unexpected end of file"},
        {"u32 at the end", bytes({1, 2, 3, 4}), [](file_stream& s) { file__read_u32_at(s, 2); },
         "file__read_u32_at", "unexpected end of file"},
        {"string count 5 with 2 bytes", bytes({0, 0, 0, 5, 'a', 'b'}),
         [](file_stream& s) { file__read_string(s); }, "file__read_string",
         "count exceeds the file size"},
        {"string count of 4 GB", bytes({0xFF, 0xFF, 0xFF, 0xF0, 'a'}),
         [](file_stream& s) { file__read_string(s); }, "file__read_string",
         "count exceeds the file size"},
        {"string count cut short", bytes({0, 0}), [](file_stream& s) { file__read_string(s); },
         "file__read_string", "unexpected end of file"},
        {"pairs count beyond the file", bytes({0x10, 0, 0, 0, 0, 0, 0, 1}),
         [](file_stream& s) { file__read_pairs(s); }, "file__read_pairs",
         "count exceeds the file size"},
        {"pairs one byte short", bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
         [](file_stream& s) { file__read_pairs(s); }, "file__read_pairs",
         "count exceeds the file size"},
        {"u16 vector beyond the file", bytes({0, 1, 0, 2}),
         [](file_stream& s) { file__read_u16_array(s, 3); }, "file__read_u16_array",
         "count exceeds the file size"},
        {"u32 vector of a huge count", bytes({0, 1, 0, 2}),
         [](file_stream& s) { file__read_u32_array(s, std::size_t{1} << 60); },
         "file__read_u32_array", "count exceeds the file size"},
        {"u32 span short", bytes({0, 0, 0, 1, 0, 0}),
         [](file_stream& s) {
             std::uint32_t values[2] = {};
             file__read_u32_array(s, std::span<std::uint32_t>(values));
         },
         "file__read_u32_array", "unexpected end of file"},
        {"bytes beyond the file", bytes({1}), [](file_stream& s) { file__read_bytes(s, 2); },
         "file__read_bytes", "count exceeds the file size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = path_in_home("short.bin");
        write_file(path, c.file);
        file_stream stream = file__open(path);
        const std::string output = expect_error([&] { c.read(stream); }, c.function, c.message);
        // Each printed error must name the file's path.
        EXPECT_NE(output.find(path), std::string::npos) << output;
    }
}

TEST(FileEncoding, MemoryStreamsReadLikeFiles) {
    const std::string data = bytes({0, 0, 0, 3, 'a', 'b', 0, 0x12, 0x34, 0xFF});
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(data.data()),
                                             data.size());
    // The second argument is printed in brackets in error messages about this stream.
    file_stream stream = file__open_memory(span, "in-memory record");
    // The size of a memory stream is the length of its span.
    EXPECT_EQ(file__size(stream), data.size());
    // The count of 3 covers a, b and the zero, leaving three bytes; the u16 takes two, so the next
    // u16 finds one byte and fails.
    EXPECT_EQ(file__read_string(stream), "ab");
    EXPECT_EQ(file__read_u16(stream), 0x1234);
    const std::string output =
        expect_error([&] { file__read_u16(stream); }, "file__read_u16", "unexpected end of file");
    EXPECT_NE(output.find("[in-memory record]"), std::string::npos) << output;

    // An empty span gives a stream that is at its end at once; reading a string then fails on the
    // count itself, so the end-of-file message appears.
    file_stream empty = file__open_memory({}, "nothing");
    EXPECT_TRUE(file__at_end(empty));
    expect_error([&] { file__read_string(empty); }, "file__read_string", "unexpected end of file");
}

TEST(FileOpen, OpeningCreatingAndPositioningReportTheirErrors) {
    const std::string missing = path_in_home("missing.bin");
    std::string output =
        expect_error([&] { file__open(missing); }, "file__open", "unable to open file");
    EXPECT_EQ(output, "\n***** ERROR: [file__open]: 'unable to open file' [" + missing + "].\n");

    // A directory is not a file, although the system would open it for reading.
    expect_error([&] { file__open(home().string()); }, "file__open", "unable to open file");
    expect_error([&] { file__create(path_in_home("no/such/dir/x.bin")); }, "file__create",
                 "unable to create file");

    // A path without text is no error: there is simply no stream.
    EXPECT_FALSE(file__open("   "));
    EXPECT_FALSE(file__create(""));

    const std::string path = path_in_home("data.bin");
    write_file(path, "0123456789");
    file_stream stream = file__open(path);
    // set_end counts back from the end: 10 − 3 = 7, which is where the byte '7' sits.
    file__set_end(stream, 3);
    EXPECT_EQ(file__position(stream), 7u);
    EXPECT_EQ(file__read_u8(stream), '7');
    // Offset 11 lies before the start of a 10-byte file, so positioning fails, and the error shows
    // the offset in brackets.
    output = expect_error([&] { file__set_end(stream, 11); }, "file__set_end",
                          "unable to set file position");
    EXPECT_NE(output.find("[11]"), std::string::npos) << output;
    // file__set raises as well for an offset far past the end.
    expect_error([&] { file__set(stream, std::numeric_limits<std::uint64_t>::max()); }, "file__set",
                 "unable to set file position");

    testing::internal::CaptureStdout();
    // file__write takes an offset and a u32 value; unlike the positioning calls it only warns and
    // answers false, and the file stays as it was.
    EXPECT_FALSE(file__write(stream, std::numeric_limits<std::uint64_t>::max(), 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** WARNING: [file__write]: 'Unable to set file position'.\n");
    EXPECT_EQ(read_file(path), "0123456789");
}

TEST(FileOpen, OpenFlagsTellWhatWorked) {
    const std::string path = path_in_home("flags.bin");
    write_file(path, "x");
    bool writable = false, exists = false;
    // file__open_flags reports through its two reference arguments whether the file is writable
    // and whether it exists.
    EXPECT_TRUE(file__open_flags(path, writable, exists));
    EXPECT_TRUE(writable);
    EXPECT_TRUE(exists);
    // For a missing file both flags are set to false, replacing the true values left by the
    // previous call.
    EXPECT_FALSE(file__open_flags(path_in_home("none.bin"), writable, exists));
    EXPECT_FALSE(writable);
    EXPECT_FALSE(exists);
    if (running_as_root())
        return; // root may update any file
    ::chmod(path.c_str(), 0444);
    // After removing all write bits the file still opens, but writable comes back false.
    EXPECT_TRUE(file__open_flags(path, writable, exists));
    EXPECT_FALSE(writable);
    EXPECT_TRUE(exists);
}

TEST(FileWriteChecks, AFailedWriteWarnsAndAnswersFalse) {
    const std::string path = path_in_home("readonly-stream.bin");
    write_file(path, "abcd");
    // A stream opened for reading only cannot be written: the write check reports the error.
    file_stream stream(std::fopen(path.c_str(), "rb"), path);
    ASSERT_TRUE(stream);
    testing::internal::CaptureStdout();
    // Both writers answer false and print a warning from the write check rather than raising.
    EXPECT_FALSE(file__write_u32(stream, 7));
    EXPECT_FALSE(file__write_string(stream, "ab"));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("***** WARNING: [File handling]: 'File error encountered' ["),
              std::string::npos)
        << output;
    // The error state is cleared, so the stream can still be read.
    EXPECT_EQ(file__read_u32(stream), 0x61626364u);

    // A default-constructed stream cannot be written either and answers false; its warning output
    // is captured and dropped.
    file_stream closed;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(file__write_u8(closed, 1));
    testing::internal::GetCapturedStdout();
    // None of the failed writes reached the file.
    EXPECT_EQ(read_file(path), "abcd");
}

TEST(FileWriteChecks, TruncateTakesBackAnAppend) {
    const std::string path = path_in_home("append.bin");
    write_file(path, "keep");
    file_stream stream = file__open(path);
    // Offset 0 from the end puts the position at the old size of 4 bytes.
    file__set_end(stream, 0);
    const std::uint64_t old_size = file__position(stream);
    ASSERT_TRUE(file__write_string(stream, "appended"));
    // The string adds its four-byte count plus eight characters and the zero: 4 + 9 = 13 bytes.
    EXPECT_EQ(file__size(stream), old_size + 4 + 9);
    // Truncating back to the old size removes exactly the appended record.
    ASSERT_TRUE(file__truncate(stream, old_size));
    ASSERT_TRUE(file__close(stream));
    EXPECT_EQ(read_file(path), "keep");
}

TEST(FileTests, ExistenceAndWritability) {
    const std::string existing = path_in_home("exists.txt");
    write_file(existing, "content");
    const std::string under_a_file = existing + "/child.txt";
    // exists and readable agree in every case. can_update needs an existing file, while
    // is_writable and can_write also accept a new name in an existing directory. A directory, a
    // path below a regular file and blank paths fail every check.
    const struct {
        std::string path;
        bool exists, can_update, is_writable, can_write;
    } cases[] = {
        {existing, true, true, true, true},
        {path_in_home("new.txt"), false, false, true, true},
        {path_in_home("no/dir/new.txt"), false, false, false, false},
        {under_a_file, false, false, false, false},
        {home().string(), false, false, false, false}, // a directory
        {"", false, false, false, false},
        {"   ", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file__exists(c.path), c.exists);
        EXPECT_EQ(file__readable(c.path), c.exists);
        EXPECT_EQ(file__can_update(c.path), c.can_update);
        EXPECT_EQ(file__is_writable(c.path), c.is_writable);
        EXPECT_EQ(file__can_write(c.path), c.can_write);
    }
    // The tests leave nothing behind and change nothing.
    EXPECT_FALSE(fs::exists(home() / "new.txt"));
    EXPECT_EQ(read_file(existing), "content");
    // The only entry in home is still exists.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 1);
}

TEST(FileTests, IsWritableNeverMovesAnExistingReadOnlyFile) {
    const std::string path = path_in_home("protected.txt");
    write_file(path, "precious");
    ::chmod(path.c_str(), 0444);
    struct stat before {};
    ::stat(path.c_str(), &before);

    // A read-only file in a writable directory still counts as writable, and the checks below show
    // that the call leaves the file untouched.
    EXPECT_TRUE(file__is_writable(path));

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, never renamed away and back
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(read_file(path), "precious");
    EXPECT_FALSE(fs::exists(path + ".bak"));
    // Only protected.txt remains, with no backup or temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 1);

    if (running_as_root())
        return; // root may write into any directory
    const fs::path locked = home() / "locked";
    fs::create_directory(locked);
    write_file(locked / "inside.txt", "x");
    ::chmod(locked.c_str(), 0555);
    // In a directory without write permission neither an existing file nor a new name counts as
    // writable.
    EXPECT_FALSE(file__is_writable((locked / "inside.txt").string()));
    EXPECT_FALSE(file__is_writable((locked / "new.txt").string()));
    ::chmod(locked.c_str(), 0755);
}

TEST(FileOperations, MoveAndCopyReplaceTheTargetWhole) {
    const std::string source = path_in_home("source.txt");
    const std::string target = path_in_home("target.txt");
    write_file(source, "new content");
    write_file(target, "old");

    // Copying replaces the target's content whole and keeps the source.
    EXPECT_TRUE(file__copy(source, target));
    EXPECT_EQ(read_file(target), "new content");
    EXPECT_EQ(read_file(source), "new content");

    write_file(target, "old");
    // Moving onto an existing target replaces it and removes the source.
    EXPECT_TRUE(file__move(source, target));
    EXPECT_EQ(read_file(target), "new content");
    EXPECT_FALSE(fs::exists(source));

    EXPECT_TRUE(file__rename(target, source));
    EXPECT_EQ(read_file(source), "new content");
    // A blank source or target path answers false.
    EXPECT_FALSE(file__move("", target));
    EXPECT_FALSE(file__copy(source, " "));

    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 1);
}

TEST(FileOperations, AFailedCopyLeavesTheTargetAlone) {
    const std::string target = path_in_home("target.txt");
    write_file(target, "old");
    // A missing source raises from file__open, and the target keeps its old content.
    expect_error([&] { file__copy(path_in_home("missing.txt"), target); }, "file__open",
                 "unable to open file");
    EXPECT_EQ(read_file(target), "old");

    const std::string source = path_in_home("source.txt");
    write_file(source, "new");
    const fs::path directory_target = home() / "a_directory";
    fs::create_directory(directory_target);
    // A directory as the target makes file__create fail, and the directory survives.
    expect_error([&] { file__copy(source, directory_target.string()); }, "file__create",
                 "unable to create file");
    EXPECT_TRUE(fs::is_directory(directory_target));
    // target.txt, source.txt and a_directory are the only entries, so nothing temporary was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 3);

    if (running_as_root())
        return; // root may update a read-only target
    ::chmod(target.c_str(), 0444);
    // A read-only target makes the move fail, and both files keep their contents.
    EXPECT_FALSE(file__move(source, target));
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(source), "new");
}

TEST(FileOperations, UniqueNamesAreNewWritableAndDistinct) {
    const auto first = file__unique_name(home().string());
    const auto second = file__unique_name(home().string());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    const std::string prefix = (home() / "Corvantix_Quaspect.").string();
    // Each name is the given directory joined with a fixed prefix and a dot, followed by the
    // identifier.
    EXPECT_EQ(first->substr(0, prefix.size()), prefix);
    // A version 4 identifier: 8-4-4-4-12 hexadecimal digits.
    const std::string id = first->substr(prefix.size());
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    // Index 14 is the first digit of the third group, which holds the version.
    EXPECT_EQ(id[14], '4');
    // A name is only proposed; no file is created under it.
    EXPECT_FALSE(fs::exists(*first));
    // A missing directory yields no name.
    EXPECT_FALSE(file__unique_name((home() / "missing").string()));
    file__stop();
}

TEST(FileOperations, InfoDescribesFilesAndDirectories) {
    write_file(home() / ".hidden", "12345");
    // A leading dot marks the file as hidden, and its size is the 5 bytes written.
    const auto file = file__info((home() / ".hidden").string());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->is_directory);
    EXPECT_EQ(file->size, 5u);
    EXPECT_TRUE(file->hidden);
    EXPECT_FALSE(file->system);
    EXPECT_GT(file->modification_time, 0);

    // A trailing slash is accepted, and the home directory is reported as a directory that is not
    // hidden.
    const auto directory = file__info(home().string() + "/");
    ASSERT_TRUE(directory);
    EXPECT_TRUE(directory->is_directory);
    EXPECT_FALSE(directory->hidden);
    // Missing and empty paths yield no info.
    EXPECT_FALSE(file__info((home() / "missing").string()));
    EXPECT_FALSE(file__info(""));
}

} // namespace
