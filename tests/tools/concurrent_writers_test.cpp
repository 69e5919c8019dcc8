// Several processes writing the same files at once: each target always holds one writer's
// complete version, and a writer that fails says so.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quaspect_test::home;

TEST(ConcurrentWriters, EightProcessesRenderToOneOutputAndSetOneBackground) {
    const auto work = home() / "work";
    std::filesystem::create_directories(work);
    const std::string image = (work / "image.lch").string();
    const std::string output = (work / "out.png").string();
    const auto made = quaspect_test::run_tool({"sample", image});
    ASSERT_EQ(made.status, 0) << made.err;

    constexpr int processes = 8, rounds = 4;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<quaspect_test::tool_process> started;
        for (int p = 0; p < processes; ++p) {
            // Different colours, so that a mixed file could not pass for a whole one.
            const std::string Y = std::to_string(10 + 5 * p);
            started.push_back(p % 2 == 0
                                  ? quaspect_test::start_tool(
                                        {"render", image, "20", Y, "20", "--output", output})
                                  : quaspect_test::start_tool({"set-background", "30", Y, "25"}));
        }
        for (const auto& process : started) {
            const auto run = quaspect_test::finish_tool(process);
            EXPECT_FALSE(run.timed_out);
            if (run.status != 0) {
                ++failures;
                EXPECT_NE(run.err, "") << "a failure that says nothing";
            }
        }
        std::string reason;
        EXPECT_TRUE(quaspect_test::png_decodes(output, reason)) << reason;
        const auto background = quaspect_test::run_tool({"--json", "background", "user"});
        EXPECT_EQ(background.status, 0) << background.err;
        EXPECT_NE(background.out.find("{\"R\":"), std::string::npos) << background.out;
        // No temporary file is left beside the output.
        EXPECT_EQ(quaspect_test::folder_names(work),
                  (std::vector<std::string>{"image.lch", "out.png"}));
    }
    // Writers of their own temporary files have no reason to fail.
    EXPECT_EQ(failures, 0);
}

} // namespace
