/*
 * Checks that the start-up banner is a fixed-width frame of asterisks, and that starting the
 * foundation prints exactly that banner and leaves the progress tracker usable. It also checks
 * that stopping the foundation leaves the tracker reset to zero.
 */
#include "toolbox/foundation/foundation.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/progress_internal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits text at each newline, so a text ending in "\n\n" gives an empty last element; the banner
// test relies on that to check the trailing blank line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Foundation, BannerIsBoxedInAsterisks) {
    const std::string banner = foundation__banner();
    ASSERT_GE(banner.size(), 2u);
    EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
    const std::vector<std::string> lines = lines_of(banner);
    ASSERT_GE(lines.size(), 8u);
    const std::string stars(57, '*');
    EXPECT_EQ(lines[0], stars);
    EXPECT_NE(lines[1].find("Tintara ToolBox"), std::string::npos);
    EXPECT_EQ(lines[2], "***" + std::string(51, ' ') + "***");
    EXPECT_EQ(lines[3], "***           Version:     3.40                       ***");
    EXPECT_EQ(lines[4], stars);
    EXPECT_EQ(lines[lines.size() - 2], stars);
    EXPECT_EQ(lines.back(), "");
    EXPECT_NE(banner.find("Corvantix"), std::string::npos);
    // Covers every row between the top star row and the closing star row, because i + 2 < size
    // excludes the closing stars and the empty last element; row 4 is itself a full star row, so
    // it skips the frame checks.
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << ": " << lines[i]);
        EXPECT_EQ(lines[i].size(), 57u);
        if (i != 4) {
            EXPECT_EQ(lines[i].substr(0, 3), "***");
            EXPECT_EQ(lines[i].substr(54), "***");
            // The fourth character must not be a star, so each framed row has exactly three stars
            // on the left and not a wider border.
            EXPECT_NE(lines[i][3], '*');
        }
    }
}

TEST(Foundation, StartWritesTheBannerAndSetsUpProgress) {
    testing::internal::CaptureStdout();
    foundation__start();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, foundation__banner());

    progress__start("Work", 4);
    progress__step();
    EXPECT_EQ(progress__current(), 25.0);
    progress__finish();

    foundation__stop();
    // After stop the tracker reads zero, and the further finish shows that closing with no open
    // range is accepted.
    EXPECT_EQ(progress__current(), 0.0);
    progress__finish();
}

} // namespace
