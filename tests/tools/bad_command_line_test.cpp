// Bad command lines as a hostile or careless user types them: each ends with a clear message on
// standard error, a failing exit status and nothing written.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

namespace {

using quaspect_test::home;
using quaspect_test::run_tool;

// Creates or truncates the file and writes the text through a temporary stream that closes at the
// end of the statement.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Each test works in a folder under home(), where SetUp has the tool write image.lch. A failing
// run stops the test with the tool's standard error shown.
class BadCommandLines : public testing::Test {
protected:
    void SetUp() override {
        work_ = home() / "work";
        std::filesystem::create_directories(work_);
        // A first use that stocks the home and a sample image to render.
        const auto made = run_tool({"sample", (work_ / "image.lch").string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // Where set-background would store the user's background colour; no bad command line may
    // create it.
    std::filesystem::path user_background_cache() const {
        return home() / "Corvantix QUASPECT" / "Shared" / "ColTools.res" / "cabinet_colours" /
               "user_background_colour.bin";
    }

    std::filesystem::path work_;
};

// Builds the faulty inputs once, then runs each bad command line in turn. Each run is checked for
// its status, its message on standard error and unchanged files in the work folder.
TEST_F(BadCommandLines, AreRefusedWithAMessageAndWriteNothing) {
    const std::string image = (work_ / "image.lch").string();
    const std::string output = (work_ / "out.png").string();
    // Curve files a user might hand over, each with one fault.
    write_text(work_ / "huge.txt", "400 50\n410 1e30\n420 50\n");
    write_text(work_ / "far.txt", "65000 50\n65010 50\n");
    write_text(work_ / "step3.txt", "400 50\n403 50\n406 50\n");
    write_text(work_ / "nan.txt", "400 50\n410 nan\n");
    write_text(work_ / "infrared.txt", "800 50\n810 50\n820 50\n");
    // A FIFO and a folder named like a PNG serve the "is not a regular file" cases. Reading a FIFO
    // with no writer blocks, which the timeout below would end.
    ASSERT_EQ(::mkfifo((work_ / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(work_ / "folder.png");
    // The lone byte 0xE9 is not valid UTF-8; no file of this name is made.
    const std::string latin1_missing = (work_ / "caf\xe9-missing.lch").string();
    // Inputs that a careless output name would destroy: a photo, a colour file, an environment
    // file, and a second name (a hard link) of the image.
    const std::string photo = (work_ / "photo.png").string();
    ASSERT_EQ(run_tool({"sample-photo", photo}).status, 0);
    const std::string qtx = (work_ / "colours.qtx").string();
    std::filesystem::copy_file(QUASPECT_SOURCE_DIR "/samples/colours.qtx", qtx);
    const std::string environment = (work_ / "colours.env").string();
    write_text(environment, "HEAD");
    // A hard link gives the image a second name, so comparing the paths alone cannot tell that the
    // output is the input.
    std::filesystem::create_hard_link(image, work_ / "same.png");
    const std::string colour_set = QUASPECT_SOURCE_DIR "/fuzz/corpus/fuzz_colour_set/v4.col";
    // Snapshot of the work folder: each regular file's name with a hash of its contents. A case
    // that writes, truncates or replaces a file changes the list; folders, the FIFO and other
    // nodes are left out.
    const auto contents = [&] {
        std::vector<std::string> all;
        for (const std::string& name : quaspect_test::folder_names(work_))
            if (std::filesystem::is_regular_file(work_ / name))
                all.push_back(name + " " +
                              std::to_string(std::hash<std::string>{}(
                                  quaspect_test::read_file(work_ / name))));
        return all;
    };

    // Bad usage ends with the command-line parser's own non-zero status, other than 1.
    constexpr int usage = -2;
    struct bad_line {
        const char* name;
        std::vector<std::string> arguments;
        int status;          // the exit status expected: usage (CLI11's own codes) or 1
        const char* message; // a part of the message on standard error
    } cases[] = {
        {"NaN colour", {"lab", "nan", "1", "1"}, usage, "not a finite number"},
        {"infinite colour", {"lch", "1", "inf", "1"}, usage, "not a finite number"},
        {"overflowing colour", {"tile", "1e400", "1", "1"}, usage, "not a finite number"},
        {"absurd colour", {"lab", "1e30", "1", "1"}, usage, "outside 0 .. 100000"},
        {"negative colour", {"diff", "1", "1", "1", "-5", "1", "1"}, usage, "outside 0 .. 100000"},
        {"NaN background", {"set-background", "nan", "1", "1"}, usage, "not a finite number"},
        {"NaN render",
         {"render", image, "nan", "20", "20", "--output", output},
         usage,
         "not a finite number"},
        {"1e30 % curve",
         {"set-background", "--curve", (work_ / "huge.txt").string()},
         1,
         "finite percentage"},
        {"65000 nm curve",
         {"set-background", "--curve", (work_ / "far.txt").string()},
         1,
         "wavelength must lie"},
        {"3 nm step",
         {"set-background", "--curve", (work_ / "step3.txt").string()},
         1,
         "regular step of 1, 2, 5, 10 or 20 nm"},
        {"NaN in a curve",
         {"set-background", "--curve", (work_ / "nan.txt").string()},
         1,
         "expected a whole wavelength"},
        {"curve outside the visible",
         {"set-background", "--curve", (work_ / "infrared.txt").string()},
         1,
         "visible range"},
        {"FIFO as curve",
         {"set-background", "--curve", (work_ / "fifo").string()},
         1,
         "is not a regular file"},
        {"device as curve", {"set-background", "--curve", "/dev/zero"}, 1, "is not a regular file"},
        {"folder as output",
         {"render", image, "20", "20", "20", "--output", (work_ / "folder.png").string()},
         1,
         "is not a regular file"},
        {"unknown illuminant for render",
         {"render", image, "20", "20", "20", "--output", output, "--illuminant", "999"},
         usage,
         "illuminant 999 is not known"},
        {"unknown observer for tile",
         {"tile", "20", "20", "20", "--observer", "7"},
         usage,
         "observer 7 is not known"},
        {"unknown illuminant for set-background",
         {"set-background", "20", "20", "20", "--illuminant", "999"},
         usage,
         "illuminant 999 is not known"},
        {"unknown observer for append",
         {"append", environment, "--background", "white", "--observer", "7"},
         usage,
         "observer 7 is not known"},
        {"negative difference",
         {"colours", "select", colour_set, "--near", "20", "20", "20", "--within", "-1"},
         usage,
         "0 or more"},
        {"negative tolerances",
         {"colours", "sort", colour_set, "--order", "0", "--tolerances", "-1", "-1", "-1"},
         usage,
         "0 or more"},
        {"render over its image",
         {"render", image, "20", "20", "20", "--output", image},
         usage,
         "is the input"},
        {"render over another name of its image",
         {"render", image, "20", "20", "20", "--output", (work_ / "same.png").string()},
         usage,
         "is the input"},
        {"import over its photo", {"import", photo, photo}, usage, "is the input"},
        {"import into a colour file's name",
         {"import", photo, qtx},
         usage,
         ".qtx names another format"},
        {"colour file over itself", {"colours", "write", qtx, qtx}, usage, "is the input"},
        {"conversion over its source",
         {"convert", image, image, "--type", "BMP"},
         usage,
         "is the input"},
        {"conversion into a photo's name",
         {"convert", image, (work_ / "out.png").string(), "--type", "GENERIC"},
         usage,
         ".png names another format"},
        {"missing non-UTF-8 image",
         {"render", latin1_missing, "20", "20", "20", "--output", output},
         1,
         "is not a valid LCh image"},
    };
    // Each case runs with file_size set to 0 and a 20 second timeout, and must end on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = contents();
        const auto run = run_tool(c.arguments, {.file_size = 0, .timeout_seconds = 20});
        EXPECT_FALSE(run.timed_out);
        // Usage cases need only a status above 1, since the parser chooses the exact code; the
        // other cases must exit with exactly 1.
        if (c.status == usage)
            EXPECT_TRUE(run.status > 1) << run.status;
        else
            EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The folder's regular files must match the snapshot taken just before this case, and the
        // background cache must still be absent.
        EXPECT_EQ(contents(), before);
        EXPECT_FALSE(std::filesystem::exists(user_background_cache()));
    }
    // The folder given as an output name is still a folder after every case.
    EXPECT_TRUE(std::filesystem::is_directory(work_ / "folder.png"));
}

// A device node at the output's name stays a device node (as root, --output /dev/full would
// otherwise have replaced the system's node with a regular file).
TEST_F(BadCommandLines, ADeviceNodeAsOutputIsNotReplaced) {
    // mknod of a character device usually needs privileges; where it fails the test is skipped
    // rather than failed.
    const auto node = work_ / "null.png";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "device nodes cannot be made here";
    const auto before = quaspect_test::folder_names(work_);
    const auto run = run_tool(
        {"render", (work_ / "image.lch").string(), "20", "20", "20", "--output", node.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
    // lstat looks at the node itself, not at a link's target, and the mode must still be a
    // character device.
    struct stat status {};
    ASSERT_EQ(::lstat(node.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    // No file was added next to the node either.
    EXPECT_EQ(quaspect_test::folder_names(work_), before);
}

// A name that is not UTF-8 reaches the component byte for byte.
TEST_F(BadCommandLines, ANonUtf8ImageNameRenders) {
    // The copy's name holds the lone byte 0xE9, as does the output's. The render must succeed and
    // write a PNG that decodes.
    const std::string latin1 = (work_ / "caf\xe9.lch").string();
    std::filesystem::copy_file(work_ / "image.lch", latin1);
    const std::string output = (work_ / "caf\xe9.png").string();
    const auto run = run_tool({"render", latin1, "20", "20", "20", "--output", output});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string reason;
    EXPECT_TRUE(quaspect_test::png_decodes(output, reason)) << reason;
}

} // namespace
