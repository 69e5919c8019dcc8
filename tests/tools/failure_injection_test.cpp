// Writes that fail part way (a file-size limit, a full file system) leave the files that were
// there byte for byte as they were and no partial file behind.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using quaspect_test::home;
using quaspect_test::read_file;

std::filesystem::path user_background_cache() {
    return home() / "Corvantix QUASPECT" / "Shared" / "ColTools.res" / "cabinet_colours" /
           "user_background_colour.bin";
}

class FailureInjection : public testing::Test {
protected:
    void SetUp() override {
        work_ = home() / "work";
        std::filesystem::create_directories(work_);
        image_ = (work_ / "image.lch").string();
        ASSERT_EQ(quaspect_test::run_tool({"sample", image_}).status, 0);
        ASSERT_EQ(quaspect_test::run_tool({"set-background", "30", "31", "32"}).status, 0);
    }

    std::filesystem::path work_;
    std::string image_;
};

TEST_F(FailureInjection, AFileSizeLimitKeepsTheOldFiles) {
    const std::string output = (work_ / "out.png").string();
    ASSERT_EQ(
        quaspect_test::run_tool({"render", image_, "20", "20", "20", "--output", output}).status,
        0);
    const std::string old_png = read_file(output);
    const std::string old_cache = read_file(user_background_cache());
    ASSERT_FALSE(old_png.empty());
    const auto cache_folder = user_background_cache().parent_path();
    const auto cache_names = quaspect_test::folder_names(cache_folder);

    // The rendered PNG is far larger than 4 KB; the cache file is smaller than 16 bytes is not.
    struct attempt {
        const char* name;
        std::vector<std::string> arguments;
        long long limit;
    } attempts[] = {
        {"render", {"render", image_, "40", "30", "20", "--output", output}, 4096},
        {"set-background", {"set-background", "50", "51", "52"}, 16},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        const auto run = quaspect_test::run_tool(a.arguments, {.file_size = a.limit});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(read_file(output), old_png);
        EXPECT_EQ(read_file(user_background_cache()), old_cache);
        EXPECT_EQ(quaspect_test::folder_names(work_),
                  (std::vector<std::string>{"image.lch", "out.png"}));
        EXPECT_EQ(quaspect_test::folder_names(cache_folder), cache_names);
    }
}

// A write that fails names the file it could not write and why, not the step before it.
TEST_F(FailureInjection, AFailedReduceSaysTheWriteFailed) {
    const std::string source = (work_ / "image.gen").string();
    const std::string reduced = (work_ / "reduced.gen").string();
    ASSERT_EQ(quaspect_test::run_tool({"convert", image_, source}).status, 0);
    const auto run = quaspect_test::run_tool({"reduce", source, reduced}, {.file_size = 4096});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("reduced.gen could not be written: File too large"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("reduced to 255 colours"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(reduced));
}

// A small file system that fills up while the PNG is written. Mounting needs the privilege to;
// without it the test is skipped.
TEST_F(FailureInjection, AFullFileSystemKeepsTheOldFile) {
    const auto mount_point = home() / "small";
    std::filesystem::create_directories(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    struct unmount {
        std::filesystem::path point;
        ~unmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount_at_end{mount_point};

    const std::string output = (mount_point / "out.png").string();
    ASSERT_EQ(
        quaspect_test::run_tool({"render", image_, "20", "20", "20", "--output", output}).status,
        0);
    const std::string old_png = read_file(output);
    // Fill what is left, so that a second copy of the PNG cannot fit.
    {
        std::ofstream filler(mount_point / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            ;
    }
    const auto run =
        quaspect_test::run_tool({"render", image_, "40", "30", "20", "--output", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("out.png"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(output), old_png);
    EXPECT_EQ(quaspect_test::folder_names(mount_point),
              (std::vector<std::string>{"filler", "out.png"}));
}

} // namespace
