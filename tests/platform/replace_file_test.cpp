/*
 * Tests replace_file__write, which replaces a file's whole content through a temporary file put in
 * place, so readers and other writers never see a partial file. The checks cover keeping the
 * target's permission bits and refusing targets that are not regular files. They also cover
 * writing through symbolic links to the file those links name, and leaving no temporary file
 * behind. A helper lists a folder's entries, so each test can assert which names remain.
 */
#include "platform/replace_file.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using quaspect_test::home;
using quaspect_test::read_file;

// Returns the names in directory order, which is unspecified; the tests compare the list only when
// a single entry is expected, or else compare its size.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(ReplaceFile, ReplacesWholeAndKeepsThePermissions) {
    const std::string target = (home() / "file.txt").string();
    ASSERT_TRUE(replace_file__write(target, "first"));
    // The mode is changed after the first write, so the second write must carry 0640 over to its
    // new file rather than use a default.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(replace_file__write(target, "second"));
    EXPECT_EQ(read_file(target), "second");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // Only the target remains, so no temporary file was left behind.
    EXPECT_EQ(names_in(home()), std::vector<std::string>{"file.txt"});
}

TEST(ReplaceFile, TargetsThatAreNotRegularFilesAreRefused) {
    const auto folder = home() / "folder";
    const auto fifo = home() / "fifo";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder and a fifo must both be refused by every entry point and left as they are.
    for (const auto& target : {folder, fifo}) {
        SCOPED_TRACE(target.string());
        EXPECT_FALSE(replace_file__replaceable(target.string()));
        EXPECT_FALSE(replace_file__write(target.string(), "x"));
        std::string temporary;
        // -1 means that no temporary file was created for the target.
        EXPECT_EQ(replace_file__create_temporary(target.string(), temporary), -1);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // A missing parent folder makes the write fail.
    EXPECT_FALSE(replace_file__write((home() / "missing" / "file").string(), "x"));
    // Only the folder and the fifo remain, so no refused write left a temporary file.
    EXPECT_EQ(names_in(home()).size(), 2u);
}

// Written through a symbolic link, the linked file gets the content and the link stays a link:
// absolute and relative links, a link to a link, and a dangling link, which creates the file it
// names. The temporary files go beside the linked file and none stays.
TEST(ReplaceFile, WritesThroughLinksToTheLinkedFile) {
    namespace fs = std::filesystem;
    const fs::path data = home() / "data";
    const fs::path links = home() / "links";
    fs::create_directories(data);
    fs::create_directories(links);
    quaspect_test::write_file(data / "a.txt", "old a");
    quaspect_test::write_file(data / "b.txt", "old b");
    fs::create_symlink(data / "a.txt", links / "absolute");
    fs::create_symlink("../data/b.txt", links / "relative");
    // A relative link target resolves from the link's own folder, so "chained" points at
    // links/absolute and, through it, at data/a.txt.
    fs::create_symlink("absolute", links / "chained");
    // data/new.txt does not exist yet, and writing through this link must create it.
    fs::create_symlink("../data/new.txt", links / "dangling");
    const struct {
        const char* link;
        fs::path file;
    } cases[] = {{"absolute", data / "a.txt"},
                 {"relative", data / "b.txt"},
                 {"chained", data / "a.txt"},
                 {"dangling", data / "new.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string content = std::string("through ") + c.link;
        ASSERT_TRUE(replace_file__write((links / c.link).string(), content));
        // The link stays a link instead of being replaced by a regular file.
        EXPECT_TRUE(fs::is_symlink(links / c.link));
        EXPECT_EQ(read_file(c.file), content);
    }
    // data holds a.txt, b.txt and the newly created new.txt, and no temporary file.
    EXPECT_EQ(names_in(data).size(), 3u);
    EXPECT_EQ(names_in(links).size(), 4u);
}

// Writers of one target at once, while a reader looks: every look and the end result is one
// writer's whole content, never a mixture.
TEST(ReplaceFile, ConcurrentWritersNeverMixTheirBytes) {
    const std::string target = (home() / "shared.bin").string();
    constexpr int writers = 6, rounds = 40;
    std::vector<std::string> contents;
    for (int w = 0; w < writers; ++w)
        contents.emplace_back(40000 + 1000 * w, static_cast<char>('a' + w));
    const std::set<std::string> whole(contents.begin(), contents.end());
    ASSERT_TRUE(replace_file__write(target, contents[0]));

    std::atomic<int> failures{0}, mixtures{0};
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        while (writing)
            if (!whole.count(read_file(target)))
                ++mixtures;
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int r = 0; r < rounds; ++r)
                if (!replace_file__write(target, contents[static_cast<std::size_t>(w)]))
                    ++failures;
        });
    for (auto& t : threads)
        t.join();
    // The reader is stopped only after every writer has joined, so its reads overlap every write.
    writing = false;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mixtures.load(), 0);
    EXPECT_TRUE(whole.count(read_file(target)));
    EXPECT_EQ(names_in(home()), std::vector<std::string>{"shared.bin"});
}

} // namespace
