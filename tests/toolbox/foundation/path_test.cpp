/*
 * Checks the path helpers on both slash and backslash separators: joining, root detection,
 * stripping a trailing separator, splitting into directory and name, climbing to a parent, and
 * handling extensions. Each table row gives the expected text for every function it is passed to,
 * including empty and root paths, so one row documents how the helpers agree on the same input.
 */
#include "toolbox/foundation/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Path, JoinAndRoots) {
    // A join adds a slash only when the first part does not already end in a separator, and keeps
    // an existing backslash. An empty or blank first part, or an empty second part, is treated as
    // absent.
    const struct {
        const char* a;
        const char* b;
        const char* joined;
    } joins[] = {
        {"dir", "file", "dir/file"}, {"dir/", "file", "dir/file"}, {"dir\\", "file", "dir\\file"},
        {"/", "file", "/file"},      {"", "file", "file"},         {"  ", "file", "file"},
        {"dir", "", "dir"},
    };
    for (const auto& c : joins) {
        SCOPED_TRACE(testing::Message() << "'" << c.a << "' + '" << c.b << "'");
        EXPECT_EQ(path__join(c.a, c.b), c.joined);
    }

    // A root is a lone separator, a double backslash, or one letter followed by a colon and a
    // separator; "C:" without a separator, a digit drive and a two-letter drive are not roots.
    const struct {
        const char* path;
        bool root;
    } roots[] = {
        {"/", true},   {"\\", true},  {"\\\\", true}, {"C:\\", true},  {"c:/", true},
        {"C:", false}, {"/a", false}, {"", false},    {"1:\\", false}, {"CD:\\", false},
    };
    for (const auto& c : roots) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path__is_root(c.path), c.root);
    }
}

TEST(Path, DirectoryNameAndParent) {
    // Stripping removes a trailing separator except from a root, and the directory drops only the
    // last separator ("dir//" gives "dir/"). A bare name has "." as its directory, and a path
    // ending in a separator has an empty name part.
    const struct {
        const char* path;
        const char* stripped;
        const char* directory;
        const char* name;
    } cases[] = {
        {"/home/user/file.txt", "/home/user/file.txt", "/home/user", "file.txt"},
        {"C:\\data\\col\\a.qtx", "C:\\data\\col\\a.qtx", "C:\\data\\col", "a.qtx"},
        {"mixed\\dir/file", "mixed\\dir/file", "mixed\\dir", "file"},
        {"/home/user/", "/home/user", "/home/user", ""},
        {"dir//", "dir", "dir/", ""},
        {"file", "file", ".", "file"},
        {"/file", "/file", "/", "file"},
        {"C:\\file", "C:\\file", "C:\\", "file"},
        {"/", "/", "/", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path__strip_separator(c.path), c.stripped);
        EXPECT_EQ(path__directory(c.path), c.directory);
        EXPECT_EQ(path__name_part(c.path), c.name);
    }

    // Climbing stops at the root, or at "." for a relative path, and zero levels returns the path
    // unchanged. A trailing separator does not count as a level: "/a/b/c/" up one gives "/a/b".
    const struct {
        const char* path;
        unsigned levels;
        const char* parent;
    } parents[] = {
        {"/a/b/c", 0, "/a/b/c"}, {"/a/b/c/", 1, "/a/b"},  {"/a/b/c", 2, "/a"}, {"/a/b/c", 3, "/"},
        {"/a/b/c", 9, "/"},      {"C:\\a\\b", 5, "C:\\"}, {"a/b", 1, "a"},     {"a/b", 4, "."},
    };
    for (const auto& c : parents) {
        SCOPED_TRACE(testing::Message() << c.path << " up " << c.levels);
        EXPECT_EQ(path__parent(c.path, c.levels), c.parent);
    }
}

TEST(Path, ExtensionsBelongToTheNamePart) {
    // Only the name part after the last separator of either kind can hold an extension, so
    // "dir.d/file" has none. A leading dot makes the rest the extension with an empty base, and a
    // trailing dot gives an empty extension.
    const struct {
        const char* path;
        bool has_extension;
        const char* base;
        const char* extension;
        const char* stripped;
    } cases[] = {
        {"dir/file.txt", true, "dir/file", "txt", "dir/file"},
        {"archive.tar.gz", true, "archive.tar", "gz", "archive.tar"},
        {"dir.d/file", false, "", "", "dir.d/file"},
        {"dir.d\\file", false, "", "", "dir.d\\file"},
        {"file.", true, "file", "", "file"},
        {".profile", true, "", "profile", ""},
        {"plain", false, "", "", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start as "untouched" to show that split_extension writes them only when it
        // returns true.
        std::string base = "untouched", extension = "untouched";
        EXPECT_EQ(path__split_extension(c.path, base, extension), c.has_extension);
        EXPECT_EQ(base, c.has_extension ? c.base : "untouched");
        EXPECT_EQ(extension, c.has_extension ? c.extension : "untouched");
        EXPECT_EQ(path__strip_extension(c.path), c.stripped);
    }

    // Matching ignores case unless the third argument is false. With nullopt the check is true for
    // a name part without an extension, though an empty path gives false.
    EXPECT_TRUE(path__has_extension("image.LCH", "lch"));
    EXPECT_TRUE(path__has_extension("image.LCH", "LCH", false));
    EXPECT_FALSE(path__has_extension("image.LCH", "lch", false));
    EXPECT_FALSE(path__has_extension("image.lch2", "lch"));
    EXPECT_FALSE(path__has_extension("my.lch/image", "lch"));
    EXPECT_TRUE(path__has_extension("my.lch/image", std::nullopt));
    EXPECT_FALSE(path__has_extension("image.lch", std::nullopt));
    EXPECT_FALSE(path__has_extension("", std::nullopt));
}

} // namespace
