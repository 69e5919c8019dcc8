// Colour files of every format through the tool: converted by the output's extension, shown,
// described and listed by folder, and refused with one clear line when they cannot be.

#include "tests/support/test_home.h"
#include "tests/tools/tool_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quaspect_test::run_tool;
using quaspect_test::tool_run;

// The sample colour file, used as the source for every written format.
const std::string sample_qtx = std::string(QUASPECT_SOURCE_DIR) + "/samples/colours.qtx";

TEST(ColourFilesTool, EveryFormatIsWrittenShownDescribedAndListed) {
    const fs::path folder = quaspect_test::home() / "colours";
    fs::create_directories(folder);
    // The output's extension alone chooses the format each file is written in.
    for (const char* name : {"set.dat", "set.lsp", "set.exp", "set.col", "set.qtx"}) {
        SCOPED_TRACE(name);
        const tool_run written =
            run_tool({"--json", "colours", "write", sample_qtx, (folder / name).string()});
        ASSERT_EQ(written.status, 0) << written.err;
        const nlohmann::json result = nlohmann::json::parse(written.out);
        EXPECT_EQ(result["colours"], 3);

        // Every format reads back the three named colours of the sample.
        const tool_run shown = run_tool({"--json", "colours", "show", (folder / name).string()});
        ASSERT_EQ(shown.status, 0) << shown.err;
        const nlohmann::json show = nlohmann::json::parse(shown.out);
        // The format shown is the extension without its dot, so set.lsp shows as lsp.
        EXPECT_EQ(show["format"], fs::path(name).extension().string().substr(1));
        ASSERT_EQ(show["colours"].size(), 3u);
        // The third colour's name must survive each round trip through its format.
        EXPECT_EQ(show["colours"][2]["name"], "Navy lot 3");
    }
    // A file that is no colour file, placed before listing so that the listing must leave it out.
    quaspect_test::write_file(folder / "notes.txt", "not a colour file");

    const tool_run described = run_tool({"colours", "describe", (folder / "set.lsp").string()});
    EXPECT_EQ(described.status, 0) << described.err;
    // The plain describe prints just the one description line, with the colour count.
    EXPECT_EQ(described.out, "'lsp' Colour File (3 Colours)\n");

    const tool_run listed = run_tool({"--json", "colours", "list", folder.string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const nlohmann::json list = nlohmann::json::parse(listed.out);
    std::vector<std::string> formats, descriptions;
    for (const auto& file : list["files"]) {
        formats.push_back(file["format"]);
        // A null description becomes an empty string, so descriptions stays index for index with
        // formats.
        descriptions.push_back(file["description"].is_null() ? "" : file["description"]);
    }
    // Five entries in this order, without notes.txt, so descriptions[1] is the dat file, [2] the
    // exp file and [4] the qtx file.
    EXPECT_EQ(formats, (std::vector<std::string>{"col", "dat", "exp", "lsp", "qtx"}));
    EXPECT_EQ(descriptions[1], "'dat' Colour File (3 Colours)");
    EXPECT_EQ(descriptions[2], "'Corvantix' Vimora Colour File (3 Colours)");
    EXPECT_EQ(descriptions[4], "Corvantix qtx File [STD: 'Navy']");

    const tool_run plain = run_tool({"colours", "list", folder.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The plain listing names the colour files and, like the JSON one, leaves notes.txt out.
    EXPECT_NE(plain.out.find("set.exp"), std::string::npos);
    EXPECT_EQ(plain.out.find("notes.txt"), std::string::npos);
}

TEST(ColourFilesTool, BadFilesAndArgumentsEndWithOneLine) {
    const fs::path home = quaspect_test::home();
    // A curve file whose last line stops short; the library's own message is expected to name
    // value 4.
    quaspect_test::write_file(home / "short.crv", "31 400 10 0\n1 2 3\n");
    quaspect_test::write_file(home / "notes.txt", "not a colour file");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string says;    // in the tool's last line
        std::string library; // in the library's messages, when not empty
    } cases[] = {
        {{"colours", "show", (home / "short.crv").string()},
         1,
         "no colour could be read",
         "value 4"},
        {{"colours", "describe", (home / "notes.txt").string()}, 1, "no colour file", ""},
        {{"colours", "show", (home / "missing.dat").string()}, 1, "no such file", ""},
        {{"colours", "list", (home / "missing").string()}, 1, "no such folder", ""},
        {{"colours", "write", sample_qtx, (home / "out.txt").string()}, 2, "extension", ""},
        {{"colours", "write", sample_qtx, (home / "no" / "out.dat").string()},
         1,
         "could not be written",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const tool_run result = run_tool(c.arguments);
        // Status 1 is for files or folders that cannot be read, found or written, status 2 for a
        // refused output extension.
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, "");
        // The tool's own line is the last one with the quaspect prefix; library messages may come
        // before it on the error stream.
        const std::size_t last = result.err.rfind("quaspect: ");
        ASSERT_NE(last, std::string::npos) << result.err;
        // The first prefix must be that same last one, so the tool writes exactly one such line.
        EXPECT_EQ(result.err.find("quaspect: "), last) << "one line of the tool: " << result.err;
        // The phrase is searched for only from the tool's line onward.
        EXPECT_NE(result.err.find(c.says, last), std::string::npos) << result.err;
        if (!c.library.empty()) {
            EXPECT_NE(result.err.find(c.library), std::string::npos) << result.err;
        }
    }
    // The refused extension leaves no out.txt behind.
    EXPECT_FALSE(fs::exists(home / "out.txt"));
}

// Control characters in a colour's name reach the terminal as escapes, never as commands to it.
TEST(ColourFilesTool, PlainTextShowsControlCharactersInNamesAsEscapes) {
    const fs::path qtx = quaspect_test::home() / "hostile.qtx";
    std::string text = quaspect_test::read_file(sample_qtx);
    // The sample's standard name line, with its CRLF ending, is replaced whole so the rest of the
    // file stays readable.
    const std::string plain_name = "STD_NAME=Navy\r\n";
    const std::size_t at = text.find(plain_name);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, plain_name.size(), "STD_NAME=Na\x1b[2Jvy\x07\\x\r\n");
    quaspect_test::write_file(qtx, text);
    const tool_run shown = run_tool({"colours", "show", qtx.string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.out.find('\x07'), std::string::npos);
    // Shown as escapes: ESC as \x1b, BEL as \x07 and the name's own backslash doubled, so a
    // literal \x in a name cannot pass for an escape.
    EXPECT_NE(shown.out.find("Na\\x1b[2Jvy\\x07\\\\x"), std::string::npos) << shown.out;
}

// Written through a symbolic link, the colour file the link names is replaced and the link stays.
TEST(ColourFilesTool, WritingThroughALinkReplacesTheLinkedFile) {
    const fs::path home = quaspect_test::home();
    fs::create_directories(home / "data");
    // The target starts as text that is no colour file, so a successful show afterwards proves it
    // was replaced.
    quaspect_test::write_file(home / "data" / "target.qtx", "old");
    // A relative link, resolved from the folder holding link.qtx.
    fs::create_symlink("data/target.qtx", home / "link.qtx");
    const tool_run written =
        run_tool({"colours", "write", sample_qtx, (home / "link.qtx").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    // The write replaced the file behind the link, not the link itself.
    EXPECT_TRUE(fs::is_symlink(home / "link.qtx"));
    const tool_run shown =
        run_tool({"--json", "colours", "show", (home / "data" / "target.qtx").string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["colours"].size(), 3u);
}

} // namespace
