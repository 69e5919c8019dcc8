// A tool stopped in the middle of writing a large file: stopped during an append, the file ends
// with its old content and exactly one new record after the next append; interrupted during a
// conversion or a rendering, it leaves no temporary file behind.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"
#include "toolbox/image/formats/image_generic_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using quaspect_test::home;
using quaspect_test::read_file;
using quaspect_test::write_file;

const std::string sample_qtx = QUASPECT_SOURCE_DIR "/samples/colours.qtx";
// The large image takes a while on a busy machine.
constexpr quaspect_test::tool_limits patient{.file_size = 0, .timeout_seconds = 300};

std::uintmax_t size_of(const fs::path& path) {
    std::error_code ignored;
    const std::uintmax_t size = fs::file_size(path, ignored);
    return size == static_cast<std::uintmax_t>(-1) ? 0 : size;
}

// Whether the folder holds a temporary file of a replacement.
bool holds_temporary(const fs::path& folder) {
    for (const std::string& name : quaspect_test::folder_names(folder))
        if (name.ends_with(".tmp"))
            return true;
    return false;
}

// Waits (up to three minutes) until `ready` holds while the tool runs; false when the tool ended
// first.
template <class Ready>
bool wait_while_running(const quaspect_test::tool_process& tool, Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        if (::kill(tool.pid, 0) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

class InterruptedWrites : public testing::Test {
protected:
    void SetUp() override {
        work_ = home() / "work";
        fs::create_directories(work_);
        // Noise makes every pixel its own colour: an image whose LCh form takes a while to write.
        image_generic noise;
        noise.width = 1000;
        noise.height = 1000;
        noise.pixels.resize(std::size_t{noise.width} * noise.height * 3);
        std::mt19937 random(7);
        for (std::uint8_t& value : noise.pixels)
            value = static_cast<std::uint8_t>(random());
        generic_ = (work_ / "noise.gen").string();
        ASSERT_TRUE(image_generic__write(noise, generic_));
        image_ = (work_ / "noise.lch").string();
        ASSERT_EQ(quaspect_test::run_tool({"convert", generic_, image_}, patient).status, 0);
    }

    fs::path work_;
    std::string generic_, image_;
};

// Killed, the tool leaves part of its record, which the next append cuts off; interrupted, it
// cuts it off itself before it ends.
TEST_F(InterruptedWrites, AnAppendStoppedMidwayLeavesTheOldContentPlusOneRecord) {
    const std::vector<std::string> append_image = {"--qtx", sample_qtx, "--index",
                                                   "1",     "--image",  image_};
    auto append_to = [&](const fs::path& file) {
        std::vector<std::string> arguments = {"append", file.string()};
        arguments.insert(arguments.end(), append_image.begin(), append_image.end());
        return arguments;
    };
    // The file as one whole append leaves it.
    const fs::path reference = work_ / "reference.env";
    write_file(reference, "HEAD");
    ASSERT_EQ(quaspect_test::run_tool(append_to(reference), patient).status, 0);
    const std::string expected = read_file(reference);
    ASSERT_GT(expected.size(), 1000000u);

    for (const int signal_number : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const fs::path environment = work_ / ("stopped." + std::to_string(signal_number));
        write_file(environment, "HEAD");
        const auto tool = quaspect_test::start_tool(append_to(environment));
        const bool midway =
            wait_while_running(tool, [&] { return size_of(environment) > expected.size() / 8; });
        ::kill(tool.pid, signal_number);
        EXPECT_EQ(quaspect_test::finish_tool(tool).signal, signal_number);
        ASSERT_TRUE(midway) << "the append ended before it could be stopped";
        if (signal_number == SIGKILL)
            ASSERT_LT(size_of(environment), expected.size()) << "stopped inside the record";
        else
            EXPECT_EQ(read_file(environment), "HEAD");

        EXPECT_EQ(quaspect_test::run_tool(append_to(environment), patient).status, 0);
        // The record carries the time of its append as text: only those digits may differ.
        const std::string appended = read_file(environment);
        ASSERT_EQ(appended.size(), expected.size());
        EXPECT_EQ(appended.substr(0, 4), "HEAD");
        std::size_t differing = 0, non_digits = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (appended[i] != expected[i]) {
                ++differing;
                if (!std::isdigit(static_cast<unsigned char>(appended[i])) ||
                    !std::isdigit(static_cast<unsigned char>(expected[i])))
                    ++non_digits;
            }
        EXPECT_EQ(non_digits, 0u);
        EXPECT_LT(differing, expected.size() / 1000);
    }
    for (const std::string& name : quaspect_test::folder_names(work_))
        EXPECT_FALSE(name.ends_with(".append")) << "a journal stayed: " << name;
}

TEST_F(InterruptedWrites, AnInterruptedConversionOrRenderingLeavesNoTemporaryFile) {
    const struct {
        int signal_number;
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {SIGTERM, {"convert", image_, (work_ / "out.gen").string()}, "out.gen"},
        {SIGINT, {"convert", generic_, (work_ / "out.lch").string()}, "out.lch"},
        {SIGTERM,
         {"render", image_, "20", "20", "20", "--output", (work_ / "out.png").string()},
         "out.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " into " + c.output);
        const auto tool = quaspect_test::start_tool(c.arguments);
        const bool writing = wait_while_running(tool, [&] { return holds_temporary(work_); });
        ::kill(tool.pid, c.signal_number);
        const auto run = quaspect_test::finish_tool(tool);
        ASSERT_TRUE(writing) << "the tool ended before its temporary file was seen";
        EXPECT_EQ(run.signal, c.signal_number);
        EXPECT_FALSE(holds_temporary(work_))
            << testing::PrintToString(quaspect_test::folder_names(work_));
        EXPECT_FALSE(fs::exists(work_ / c.output));
    }
}

} // namespace
