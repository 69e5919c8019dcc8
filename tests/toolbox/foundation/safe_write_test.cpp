#include "toolbox/foundation/safe_write.h"

#include "platform/interrupt_cleanup.h"

#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using quaspect_test::read_file;
using quaspect_test::write_file;

std::size_t entries(const fs::path& directory) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), {}));
}

// Lowers the file-size limit for one scope; writes beyond it fail with EFBIG instead of a signal.
struct file_size_limit {
    rlimit old{};
    explicit file_size_limit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit next = old;
        next.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &next);
    }
    ~file_size_limit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

class SafeWrite : public ::testing::Test {
protected:
    fs::path dir = quaspect_test::home() / "out";
    void SetUp() override { fs::create_directories(dir); }
};

TEST_F(SafeWrite, ReplacementCommitsOrLeavesTheTargetAlone) {
    const fs::path target = dir / "a.bin";
    write_file(target, "old");
    {
        file_replacement out(target.string());
        ASSERT_TRUE(file__write_bytes(out.stream(), std::string_view("new content")));
        EXPECT_EQ(read_file(target), "old"); // nothing visible before the commit
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(read_file(target), "new content");
    {
        file_replacement out(target.string());
        ASSERT_TRUE(file__write_bytes(out.stream(), std::string_view("abandoned")));
    }
    EXPECT_EQ(read_file(target), "new content");
    EXPECT_EQ(entries(dir), 1u) << "no temporary file stays behind";
}

// A new file takes 0666 less the creation mask, as a plain create would; a replaced file keeps
// its own permissions.
TEST_F(SafeWrite, PermissionsOfNewAndReplacedFiles) {
    const mode_t old_mask = ::umask(022);
    auto mode_of = [](const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    const fs::path fresh = dir / "fresh.bin";
    {
        file_replacement out(fresh.string());
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(mode_of(fresh), 0644u);
    const fs::path shared = dir / "shared.bin";
    write_file(shared, "old");
    ::chmod(shared.c_str(), 0664);
    {
        file_replacement out(shared.string());
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(mode_of(shared), 0664u);
    ::umask(old_mask);
}

TEST_F(SafeWrite, FailedWriteUnderAFileSizeLimitKeepsTheOldFile) {
    const fs::path target = dir / "big.bin";
    write_file(target, "precious");
    const std::string block(1 << 16, 'x');
    {
        file_size_limit limit(4096);
        file_replacement out(target.string());
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i)
            ok = file__write_bytes(out.stream(), std::string_view(block));
        EXPECT_FALSE(ok && out.commit());
    }
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(entries(dir), 1u);
}

TEST_F(SafeWrite, TargetsThatAreNotRegularFilesAreRefused) {
    EXPECT_ANY_THROW(file_replacement(dir.string()));
    EXPECT_ANY_THROW(file_replacement("/dev/null"));
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_ANY_THROW(file_replacement(fifo.string()));
    EXPECT_ANY_THROW(file_append(fifo.string()));
    EXPECT_ANY_THROW(file_append((dir / "missing").string()));
    EXPECT_FALSE(fs::exists(dir / "missing")) << "an append never creates its file";
}

TEST_F(SafeWrite, AppendCommitsOrTruncatesBack) {
    const fs::path target = dir / "env.bin";
    write_file(target, "head");
    {
        file_append out(target.string());
        EXPECT_EQ(out.original_size(), 4u);
        ASSERT_TRUE(file__write_bytes(out.stream(), std::string_view("+tail")));
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(read_file(target), "head+tail");
    {
        file_append out(target.string());
        ASSERT_TRUE(file__write_bytes(out.stream(), std::string_view("lost")));
    }
    EXPECT_EQ(read_file(target), "head+tail");

    const std::string block(1 << 16, 'y');
    {
        file_size_limit limit(8192);
        file_append out(target.string());
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i)
            ok = file__write_bytes(out.stream(), std::string_view(block));
        EXPECT_FALSE(ok && out.commit());
    }
    EXPECT_EQ(read_file(target), "head+tail") << "a failed append leaves the file byte-identical";
}

// Runs `work` in a child process and answers the signal that ended it (0 when it exited).
template <class Work> int ended_by(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A process killed in the middle of an append leaves part of its record and the journal; the
// next append cuts that part off before it writes its own.
TEST_F(SafeWrite, AnAppendKilledMidwayIsCutBackByTheNextAppend) {
    const fs::path target = dir / "env.bin";
    write_file(target, "head");
    const int signal_number = ended_by([&] {
        file_append out(target.string());
        (void)file__write_bytes(out.stream(), std::string_view("half a rec"));
        std::fflush(out.stream().handle());
        ::raise(SIGKILL);
    });
    ASSERT_EQ(signal_number, SIGKILL);
    ASSERT_EQ(read_file(target), "headhalf a rec");
    {
        file_append out(target.string());
        EXPECT_EQ(out.original_size(), 4u);
        ASSERT_TRUE(file__write_bytes(out.stream(), std::string_view("+record")));
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(read_file(target), "head+record");
    EXPECT_EQ(entries(dir), 1u) << "the journal is gone once the append is on disk";
}

// A journal left for a file that has since been replaced by another one under the same name
// never cuts the new file.
TEST_F(SafeWrite, AJournalOfAnotherFileIsDropped) {
    const fs::path target = dir / "env.bin";
    write_file(target, "old file");
    ASSERT_EQ(ended_by([&] {
                  file_append out(target.string());
                  ::raise(SIGKILL);
              }),
              SIGKILL);
    const fs::path other = dir / "other.bin";
    write_file(other, "new");
    fs::rename(other, target);
    {
        file_append out(target.string());
        EXPECT_EQ(out.original_size(), 3u);
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(entries(dir), 1u);
}

// Interrupted by SIGINT or SIGTERM, a process with the handler installed leaves the appended file
// as it was and no temporary file of a replacement behind, and still ends by that signal.
TEST_F(SafeWrite, AnInterruptRollsBackAppendsAndRemovesTemporaryFiles) {
    const fs::path target = dir / "env.bin";
    const fs::path replaced = dir / "image.bin";
    write_file(target, "head");
    write_file(replaced, "old image");
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const int ended = ended_by([&] {
            interrupt_cleanup__install();
            file_append append(target.string());
            file_replacement replacement(replaced.string());
            (void)file__write_bytes(append.stream(), std::string_view("partial"));
            (void)file__write_bytes(replacement.stream(), std::string_view("partial"));
            std::fflush(append.stream().handle());
            std::fflush(replacement.stream().handle());
            ::raise(signal_number);
        });
        EXPECT_EQ(ended, signal_number);
        EXPECT_EQ(read_file(target), "head");
        EXPECT_EQ(read_file(replaced), "old image");
        EXPECT_EQ(entries(dir), 2u) << "no journal and no temporary file";
    }
}

} // namespace
