#include "toolbox/foundation/message.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/progress_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::int64_t fake_seconds = 0;

std::int64_t fake_clock() {
    return fake_seconds * 1000;
}

// Each test starts from a fresh tracker, a clock that only moves when the test moves it, and a
// status line of length 0 (so no blanking from an earlier test's line shows up).
class Progress : public testing::Test {
protected:
    void SetUp() override {
        fake_seconds = 1000;
        previous_clock_ = progress__set_clock(fake_clock);
        progress__initialise();
        testing::internal::CaptureStdout();
        message__status_line("");
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        progress__terminate();
        progress__set_clock(previous_clock_);
    }

private:
    progress_clock previous_clock_ = nullptr;
};

// The percentages of the status lines in captured output ("T: 1.00% \r" ...).
std::vector<std::string> percentages(const std::string& output, const std::string& title) {
    std::vector<std::string> found;
    const std::string prefix = title + ": ";
    std::size_t at = 0;
    while ((at = output.find(prefix, at)) != std::string::npos) {
        at += prefix.size();
        const std::size_t end = output.find("% \r", at);
        if (end == std::string::npos)
            break;
        found.push_back(output.substr(at, end - at));
        at = end;
    }
    return found;
}

TEST_F(Progress, StepSizesFollowTheStepCount) {
    struct step_case {
        std::uint32_t steps;
        std::int32_t advance;
        double expected;
    };
    const step_case cases[] = {
        {0, 1, 100.0}, // no steps counts as one step
        {1, 1, 100.0},       {4, 1, 25.0}, {10, 3, 30.0},
        {3, 2, 200.0 / 3.0}, {8, -1, 0.0}, // the percentage never goes back
        {4, 9, 100.0},                     // nor passes the end
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, advance " << c.advance);
        progress__start("Steps", c.steps);
        progress__advance(c.advance);
        EXPECT_DOUBLE_EQ(progress__current(), c.expected);
        progress__finish();
        EXPECT_EQ(progress__current(), 0.0);
    }
}

TEST_F(Progress, AProgressWithinItsFirstSecondWritesNothing) {
    testing::internal::CaptureStdout();
    progress__start("Quick", 3);
    progress__step();
    EXPECT_TRUE(progress__step_and_continue());
    progress__step();
    progress__finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Progress, ASlowProgressPrintsPercentagesAndCompletes) {
    testing::internal::CaptureStdout();
    progress__start("Reading", 4);
    fake_seconds += 1;
    for (int i = 0; i < 4; ++i)
        progress__step();
    progress__finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading: 25.00% \rReading: 50.00% \rReading: 75.00% \rReading: 100.00% \r"
              "Reading: Complete.\n");
}

TEST_F(Progress, UntitledProgressUsesTheDefaultTitle) {
    testing::internal::CaptureStdout();
    progress__start(nullptr, 2);
    fake_seconds += 5;
    progress__step();
    progress__finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Progress...: 50.00% \rProgress...: Complete.\n");
}

TEST_F(Progress, NoDecisionIsTakenWithinTheFirstSecond) {
    testing::internal::CaptureStdout();
    progress__start("Late", 4);
    progress__step(); // at 0 s: too early to judge, so the tracker keeps checking
    fake_seconds += 2;
    progress__step();
    progress__finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Late: 50.00% \rLate: Complete.\n");
}

TEST_F(Progress, ProgressProjectedToLastOneSecondStaysQuiet) {
    testing::internal::CaptureStdout();
    progress__start("Edge", 2);
    progress__step(); // before the first second: no decision yet
    fake_seconds += 1;
    progress__step(); // 100 % after one second projects to exactly one second
    progress__finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Progress, ShowDecisionIsTakenOnceAtTheFirstChangeAfterOneSecond) {
    testing::internal::CaptureStdout();
    progress__start("Once", 1);
    progress__start("ignored", 100); // nested: 1 % per step
    fake_seconds += 1;
    progress__advance(100); // 100 % after one second: not shown, and never reconsidered
    fake_seconds += 100;
    progress__advance(-50);
    progress__step();
    progress__finish();
    progress__finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Progress, NestedRangeSubdividesOneStepOfTheEnclosingRange) {
    testing::internal::CaptureStdout();
    progress__start("Outer", 4);
    fake_seconds += 1;
    progress__step();
    progress__start("ignored", 10);
    for (int i = 1; i <= 4; ++i) {
        progress__step();
        EXPECT_NEAR(progress__current(), 25.0 + 2.5 * i, 1e-12);
    }
    progress__finish();
    EXPECT_EQ(progress__current(), 50.0);
    progress__step();
    EXPECT_EQ(progress__current(), 75.0);
    progress__finish();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(percentages(output, "Outer"),
              (std::vector<std::string>{"25.00", "27.50", "30.00", "32.50", "35.00", "75.00"}));
    // Closing the nested range past the next threshold ends the line instead of printing.
    EXPECT_NE(output.find("Outer: 35.00% \r\nOuter: 75.00% \r"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.size() - 17), "Outer: Complete.\n");
    EXPECT_EQ(output.find("ignored"), std::string::npos);
}

// Ranges that take more steps and nested ranges than they announced, as an image import does:
// every line the user sees stays within 0 to 100 % and never goes back.
TEST_F(Progress, OverfullRangesStayWithinTheWholeAndNeverGoBack) {
    testing::internal::CaptureStdout();
    {
        progress_range import("Importing...", 2);
        fake_seconds += 1;
        for (int object = 0; object < 3; ++object) {
            progress_range install("Installing New Object...", 3);
            {
                progress_range sorting("Sorting Colours...", 1);
                sorting.step();
            }
            install.step();
            for (int part = 0; part < 4; ++part) {
                progress_range replacing("Replacing Base Colour...", 5);
                for (int hue = 0; hue < 8; ++hue)
                    replacing.step();
            }
            install.step();
            install.step();
            import.step();
        }
    }
    const std::string output = testing::internal::GetCapturedStdout();
    std::vector<double> shown;
    for (std::size_t at = output.find("% \r"); at != std::string::npos;
         at = output.find("% \r", at + 1))
        shown.push_back(std::stod(output.substr(output.rfind(' ', at) + 1)));
    ASSERT_GT(shown.size(), 10u) << output;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(shown[i], 100.0);
        if (i > 0) {
            EXPECT_GE(shown[i], shown[i - 1]);
        }
    }
    EXPECT_EQ(output.substr(output.size() - 24), "Importing...: Complete.\n");
}

TEST_F(Progress, TitledNestedRangeShowsItsOwnTitle) {
    testing::internal::CaptureStdout();
    progress__start("Image", 2);
    fake_seconds += 1;
    progress__start_titled("Rows", 2);
    progress__step();
    progress__start_titled(nullptr, 1); // keeps the enclosing "Rows"
    progress__step();
    progress__finish();
    progress__finish();
    progress__step();
    progress__finish();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(percentages(output, "Rows"), (std::vector<std::string>{"25.00", "50.00"}));
    EXPECT_EQ(percentages(output, "Image"), (std::vector<std::string>{"100.00"}));
    EXPECT_EQ(output.substr(output.size() - 17), "Image: Complete.\n");
}

TEST_F(Progress, PercentagesThinOutAsTheProgressGrows) {
    testing::internal::CaptureStdout();
    progress__start("T", 10000);
    fake_seconds += 1;
    for (int i = 0; i < 10000; ++i)
        progress__step();
    progress__finish();
    const std::vector<std::string> printed =
        percentages(testing::internal::GetCapturedStdout(), "T");
    // Due every hundredth below 0.1 %, every tenth below 1 %, every whole percent above; a line
    // is printed once the percentage has passed the due value.
    const std::vector<std::string> expected_start = {"0.02", "0.04", "0.06", "0.08", "0.10", "0.21",
                                                     "0.32", "0.43", "0.54", "0.65", "0.76", "0.87",
                                                     "0.98", "1.09", "2.10", "3.11"};
    ASSERT_GE(printed.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 16), expected_start);
    // Above 1 % each line comes one step past the due value: 1.09, 2.10, ... 99.06; 100 % is
    // not past 100.06, so the last line is 99.06.
    EXPECT_EQ(printed.size(), 13u + 98u);
    EXPECT_EQ(printed.back(), "99.06");
}

TEST_F(Progress, OnlyTheOwnerStepsAndFinishesAnOwnedProgress) {
    const bool outer = progress__start_if_idle("Owner", 4);
    EXPECT_TRUE(outer);
    const bool inner = progress__start_if_idle("Guest", 2);
    EXPECT_FALSE(inner);
    progress__step_if_owned(inner);
    progress__finish_if_owned(inner);
    EXPECT_EQ(progress__current(), 0.0);
    progress__step_if_owned(outer);
    EXPECT_EQ(progress__current(), 25.0);
    progress__finish_if_owned(outer);
    EXPECT_EQ(progress__current(), 0.0);
    EXPECT_TRUE(progress__start_if_idle("Again", 1));
    progress__finish();
}

TEST_F(Progress, FinishWithoutStartIsHarmless) {
    testing::internal::CaptureStdout();
    progress__finish();
    progress__finish();
    progress__step();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(progress__current(), 0.0);

    // The tracker still works normally afterwards, also without a root frame set up.
    progress__terminate();
    progress__start_cancellable("After", 2, true);
    progress__step();
    EXPECT_EQ(progress__current(), 50.0);
    progress__finish();
    progress__finish();
    EXPECT_EQ(progress__current(), 0.0);
}

} // namespace
