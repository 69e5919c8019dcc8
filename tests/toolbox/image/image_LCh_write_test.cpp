/*
 * Checks that writing an LCh image under a file-size limit fails without touching the file already
 * at the path or leaving any other file, for both the version 6 writer and the current one. A
 * guard lowers RLIMIT_FSIZE and ignores SIGXFSZ for the length of one write, then restores both.
 * The same write repeated with no limit must succeed and make the file larger than the limit.
 */
#include "toolbox/image/image_LCh_write.h"

#include "image_fixture.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh_build.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ImageLChWrite : public image_started {};

// A file-size limit makes every write past it fail (EFBIG) while it holds.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        // By default SIGXFSZ ends the process once the limit is passed; ignoring it makes the
        // overrun come back as a failed write instead.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered, which lets the destructor raise it back to the saved
        // value.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit previous_{};
    void (*previous_signal_)(int) = SIG_DFL;
};

// Makes 1000 rows of 4 colours each, 4000 in all, which matches the list's capacity. The test
// below needs the written file to be larger than 4096 bytes.
LCh_image large_image() {
    LCh_image image = image_LCh__new();
    LCh_pixel_list list = LCh_pixel_list__create(4000);
    for (std::uint16_t y = 0; y < 1000; ++y)
        for (std::uint16_t i = 0; i < 4; ++i)
            image_LCh__main_add_LCh_colour_to_colour_map(list, 20.0f + 0.05f * y, 10.0f + i, 1.0f,
                                                         0, 0, 0, static_cast<std::uint16_t>(3 * i),
                                                         y, 3);
    image_LCh__build_object(image, list, "tall", test_illuminant, test_observer, 5, false, true);
    return image;
}

std::size_t files_in(const std::filesystem::path& directory) {
    std::size_t count = 0;
    // Counts every entry, directories included, so a leftover temporary file makes the count 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

// A write that fails part way leaves the file that was there byte for byte, and nothing else.
TEST_F(ImageLChWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const LCh_image image = large_image();
    const std::filesystem::path directory = quaspect_test::home() / "images";
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "kept.lch").string();
    const std::string old_content = "the user's earlier image";
    // Each pass writes the old content again, because the pass before it replaced the file.
    for (bool version_6 : {false, true}) {
        SCOPED_TRACE(version_6 ? "version 6" : "version 7");
        std::ofstream(path, std::ios::binary) << old_content;
        bool written = true;
        // Keeps anything the writers print out of the test log; the captured text is thrown away.
        testing::internal::CaptureStdout();
        {
            // The inner scope restores the limit and the signal handler before the checks and the
            // write with no limit.
            const file_size_limit limit(4096);
            written =
                version_6 ? image_LCh__write_version_6(path, image) : image_LCh__write(path, image);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(written);
        EXPECT_EQ(quaspect_test::read_file(path), old_content);
        EXPECT_EQ(files_in(directory), 1u);
        // Without the limit the same write replaces the file.
        EXPECT_TRUE(version_6 ? image_LCh__write_version_6(path, image)
                              : image_LCh__write(path, image));
        EXPECT_GT(std::filesystem::file_size(path), 4096u);
        EXPECT_EQ(files_in(directory), 1u);
    }
}

} // namespace
