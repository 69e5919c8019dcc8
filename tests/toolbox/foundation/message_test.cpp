/*
 * Checks how the message sink is configured and what it lets through. Setting a sink publishes a
 * text description in an environment variable, and parsing turns such a text back into a sink.
 * Silenced kinds vanish from the output, while the rest keep the library's text or are folded into
 * one line each. Each test writes to its own temporary file and restores the default sink
 * afterwards.
 */
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Everything written to a stream, from its start.
std::string contents(std::FILE* stream) {
    // Flushing first makes buffered writes reach the file before the rewind, so the read starts at
    // the first byte and sees everything.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

class MessageSink : public testing::Test {
protected:
    std::FILE* stream = std::tmpfile();
    void TearDown() override {
        // Restoring the default sink also removes the environment variable, as the first test
        // checks, so no test inherits another's settings.
        message__set_sink(message_sink{});
        std::fclose(stream);
    }
};

TEST_F(MessageSink, DescriptionTravelsThroughTheEnvironment) {
    message_sink sink;
    sink.stream = stderr;
    sink.banner = false;
    sink.warnings = false;
    sink.progress = false;
    sink.one_line = true;
    message__set_sink(sink);
    ASSERT_NE(std::getenv("QUASPECT_MESSAGES"), nullptr);
    const std::string description = std::getenv("QUASPECT_MESSAGES");
    EXPECT_EQ(description, "stderr,no-banner,no-warnings,no-progress,one-line");
    // Unknown words in a description are ignored, and errors stay shown because the description
    // never turns them off.
    const message_sink parsed = message__parse_sink(description + ",unknown-word");
    EXPECT_EQ(parsed.stream, stderr);
    EXPECT_FALSE(parsed.banner);
    EXPECT_TRUE(parsed.errors);
    EXPECT_FALSE(parsed.warnings);
    EXPECT_FALSE(parsed.progress);
    EXPECT_TRUE(parsed.one_line);
    // The default sink is standard output with every kind shown, and leaves no variable behind.
    message__set_sink(message_sink{});
    EXPECT_EQ(std::getenv("QUASPECT_MESSAGES"), nullptr);
    EXPECT_EQ(message__parse_sink("").stream, stdout);
}

TEST_F(MessageSink, SilencedKindsAreDroppedAndMessagesBecomeOneLine) {
    message_sink sink;
    sink.stream = stream;
    sink.banner = false;
    sink.progress = false;
    sink.one_line = true;
    message__set_sink(sink);
    message__write_kind(message_kind::banner, "BANNER\n", true);
    message__status_line("Progress: 12% \r");
    warning__report_detail("f", "looked odd", "file.txt");
    // The error line is written to the sink before the exception leaves, so it still appears in
    // the expected output.
    EXPECT_THROW(error__report("g", "went wrong"), E_tanagrin_error);
    message__write("plain");
    EXPECT_EQ(contents(stream), "***** WARNING: [f]: 'looked odd' [file.txt].\n"
                                "***** ERROR: [g]: 'went wrong'.\n"
                                "plain");
}

TEST_F(MessageSink, DefaultFormKeepsTheLibraryText) {
    message_sink sink;
    sink.stream = stream;
    message__set_sink(sink);
    message__write_kind(message_kind::banner, "BANNER\n", true);
    warning__report("f", "looked odd");
    // In the default form one newline more than the banner text appears before the warning, which
    // the one-line form above does not produce.
    EXPECT_EQ(contents(stream), "BANNER\n\n***** WARNING: [f]: 'looked odd'.\n");
}

} // namespace
