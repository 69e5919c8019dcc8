/*
 * Tests the directory helpers inside the test home directory: making missing parents and raising
 * on failure, listing entries with name and extension filters, walking a tree depth first,
 * copying, checking emptiness and removing. Each test builds its own tree with write_file and
 * std::filesystem, then checks the helpers' answers against the real file system. Failures raised
 * as E_tanagrin_error also print a line to standard output, which the tests capture and compare
 * word for word.
 */
#include "toolbox/foundation/directory.h"

#include "tests/support/test_home.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quaspect_test::home;
using quaspect_test::read_file;
using quaspect_test::write_file;

namespace {

// Sorted so that the comparisons do not depend on the order in which the listing yields entries.
std::vector<std::string> sorted_texts(const common_strings& list) {
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < common__strings_count(list); ++i)
        texts.push_back(*common__strings_at(list, i));
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(Directory, CheckDirectoryExistsCreatesMissingParents) {
    const fs::path nested = home() / "a" / "b" / "c";
    // With both flags false a missing directory is only reported as absent; nothing is made, not
    // even the first parent.
    EXPECT_FALSE(check_directory_exists(nested.string(), false, false));
    EXPECT_FALSE(fs::exists(home() / "a"));
    // The second flag asks for creation: all three missing levels are made, and a trailing slash
    // is accepted.
    EXPECT_TRUE(check_directory_exists(nested.string() + "/", true, false));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(directory__exists(nested.string()));
    // An existing directory answers true with the third flag set, and nothing is raised.
    EXPECT_TRUE(check_directory_exists(nested.string(), false, true));
    // A path of blanks is refused with false even when both flags are set, rather than raising.
    EXPECT_FALSE(check_directory_exists("  ", true, true));

    // Below a regular file no directory can be made, whoever runs the test.
    write_file(home() / "file", "x");
    const std::string impossible = (home() / "file" / "sub").string();
    // Creation below a regular file fails; with the third flag clear the failure shows only in the
    // false answer.
    EXPECT_FALSE(check_directory_exists(impossible, true, false));
    testing::internal::CaptureStdout();
    try {
        check_directory_exists(impossible, true, true);
        ADD_FAILURE() << "no error raised";
    } catch (const E_tanagrin_error& error) {
        EXPECT_EQ(error.function(), "check_directory_exists");
        EXPECT_EQ(error.message(), "unable to create directory");
    }
    // The printed error carries the failing path in brackets after the message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n***** ERROR: [check_directory_exists]: 'unable to create directory' [" +
                  impossible + "].\n");
    // directory__exists answers false for a regular file.
    EXPECT_FALSE(directory__exists((home() / "file").string()));
}

TEST(Directory, ListFiltersNamesAndExtensions) {
    const fs::path dir = home() / "colours";
    write_file(dir / "alpha.qtx", "");
    write_file(dir / "Beta.QTX", "");
    write_file(dir / "alpha.col", "");
    write_file(dir / "qtx", "");
    // The directory sub.qtx matches the extension filter by its name, so the cases show whether
    // directories are listed.
    fs::create_directory(dir / "sub.qtx");

    const struct {
        const char* name_filter;
        const char* extension_filter;
        bool names_only;
        std::vector<std::string> expected;
    } cases[] = {
        {"", "", false, {"Beta.QTX", "alpha.col", "alpha.qtx", "qtx"}},
        {"", "", true, {"Beta.QTX", "alpha.col", "alpha.qtx", "qtx", "sub.qtx"}},
        {"", "qtx", false, {"Beta.QTX", "alpha.qtx"}},
        {"", "QTX", true, {"Beta.QTX", "alpha.qtx", "sub.qtx"}},
        {"ALPHA", "", false, {"alpha.col", "alpha.qtx"}},
        // A name filter only has to agree over the shorter of the two lengths.
        {"al", "col", false, {"alpha.col"}},
        {"alpha.qtx.old", "", false, {"alpha.qtx"}},
        {"", "txt", true, {}},
    };
    // An empty filter matches everything. The extension filter ignores case and is not matched by
    // a bare name such as qtx. The name filter ignores case too. With names_only false only
    // regular files appear, while true also lists the directory sub.qtx.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "name '" << c.name_filter << "' extension '"
                                        << c.extension_filter << "' names only " << c.names_only);
        common_strings list =
            directory__list(dir.string(), c.name_filter, c.extension_filter, c.names_only, false);
        EXPECT_EQ(sorted_texts(list), c.expected);
    }

    // The last flag gives each entry as a full path inside the listed directory instead of the
    // bare name.
    common_strings full = directory__list(dir.string(), "", "col", false, true);
    EXPECT_EQ(sorted_texts(full), std::vector<std::string>{(dir / "alpha.col").string()});

    // A missing directory yields an empty list and raises nothing.
    common_strings missing = directory__list((home() / "none").string(), "", "", true, false);
    EXPECT_EQ(common__strings_count(missing), 0u);
}

TEST(Directory, WalkVisitsEveryDirectoryDepthFirst) {
    const fs::path root = home() / "tree";
    fs::create_directories(root / "a" / "a1");
    fs::create_directories(root / "b");
    write_file(root / "a" / "file", "");
    fs::create_directory_symlink(root, root / "b" / "loop"); // not followed

    struct visit {
        std::string path;
        bool exists;
        unsigned depth;
    };
    std::vector<visit> visits;
    // The trailing slash is dropped from the reported root path, as the first visit shows.
    directory__walk(root.string() + "/", [&](const std::string& path, bool exists, unsigned depth) {
        visits.push_back({path, exists, depth});
    });
    // Root, a, a1 and b make four visits; the symbolic link inside b adds none, so the loop back
    // to root is never entered.
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits[0].path, root.string());
    EXPECT_TRUE(visits[0].exists);
    EXPECT_EQ(visits[0].depth, 0u);
    for (std::size_t i = 1; i < visits.size(); ++i) {
        SCOPED_TRACE(visits[i].path);
        EXPECT_TRUE(visits[i].exists);
        // Depth counts levels below the root: a and b sit at 1 and a1 at 2.
        EXPECT_EQ(visits[i].depth, visits[i].path.ends_with("/a1") ? 2u : 1u);
        // a1 comes right after a: depth first.
        if (visits[i].path.ends_with("/a1")) {
            EXPECT_EQ(visits[i - 1].path, (root / "a").string());
        }
    }

    visits.clear();
    // A missing root is still visited once, reported as not existing, with nothing below it.
    directory__walk((home() / "missing").string(),
                    [&](const std::string& path, bool exists, unsigned depth) {
                        visits.push_back({path, exists, depth});
                    });
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_FALSE(visits[0].exists);
}

TEST(Directory, CopyEmptinessAndRemoval) {
    const fs::path from = home() / "from";
    write_file(from / "one.txt", "1");
    write_file(from / "sub" / "two.txt", "2");
    const fs::path to = home() / "deeper" / "to";
    write_file(to / "one.txt", "old");

    // Copying into an existing target overwrites one.txt and brings along the subdirectory sub
    // with its file.
    EXPECT_TRUE(directory__copy(from.string(), to.string()));
    EXPECT_EQ(read_file(to / "one.txt"), "1");
    EXPECT_EQ(read_file(to / "sub" / "two.txt"), "2");
    // A missing source answers false.
    EXPECT_FALSE(directory__copy((home() / "none").string(), to.string()));

    const fs::path empty = home() / "empty";
    fs::create_directory(empty);
    EXPECT_TRUE(directory__is_empty(empty.string()));
    EXPECT_FALSE(directory__is_empty(to.string()));
    // A missing directory does not count as empty.
    EXPECT_FALSE(directory__is_empty((home() / "none").string()));

    // Without the second flag only empty directories are removed, and here the contents stay.
    EXPECT_FALSE(directory__remove(to.string(), false)); // not empty
    EXPECT_TRUE(fs::exists(to / "one.txt"));
    // With the second flag the whole tree goes, and a trailing slash is accepted.
    EXPECT_TRUE(directory__remove(to.string() + "/", true));
    EXPECT_FALSE(fs::exists(to));
    EXPECT_TRUE(directory__remove(empty.string(), false));
    EXPECT_FALSE(fs::exists(empty));
    // Removal refuses a regular file, the root directory and an empty path, answering false each
    // time.
    EXPECT_FALSE(directory__remove((from / "one.txt").string(), true)); // a file, not a directory
    EXPECT_TRUE(fs::exists(from / "one.txt"));
    EXPECT_FALSE(directory__remove("/", true));
    EXPECT_FALSE(directory__remove("", true));
}

} // namespace
