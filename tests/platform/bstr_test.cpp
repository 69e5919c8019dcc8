#include "platform/bstr.h"
#include "platform/task_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(Bstr, RoundTripsTextThroughUtf16) {
    for (const std::string& text : {std::string(""), std::string("CorvantixQUASPECT_image_support"),
                                    std::string("Gr\xC3\xBCn \xE8\x89\xB2"), // Grün 色
                                    std::string("\xF0\x9F\x8E\xA8 palette"), // outside the BMP
                                    std::string("embedded\0zero", 13)}) {
        SCOPED_TRACE(text);
        BSTR b = bstr_from_utf8(text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bstr_to_utf8(b), text);
        EXPECT_EQ(SysStringLen(b), utf8_to_utf16(text).size());
        EXPECT_EQ(b[SysStringLen(b)], u'\0');
        SysFreeString(b);
    }
}

TEST(Bstr, CarriesItsByteLengthInFrontAndCountsSurrogatePairsAsTwo) {
    BSTR b = bstr_from_utf8("\xF0\x9F\x8E\xA8");
    ASSERT_NE(b, nullptr);
    std::uint32_t byte_length = 0;
    std::memcpy(&byte_length, reinterpret_cast<const char*>(b) - 4, 4);
    EXPECT_EQ(byte_length, 4u);
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(b[0], 0xD83C);
    EXPECT_EQ(b[1], 0xDFA8);
    SysFreeString(b);
}

TEST(Bstr, NullReadsAsEmptyAndUndecodableBytesSurviveTheRoundTrip) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(bstr_to_utf8(nullptr), "");
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    // Each byte that starts no valid sequence travels as U+DC00 + byte and comes back unchanged.
    struct {
        std::string input;
        std::u16string wide;
    } cases[] = {
        {"a\xC3", u"a\xDCC3"},                     // truncated sequence at the end
        {"\xC0\xAF", u"\xDCC0\xDCAF"},             // overlong encoding
        {"\xED\xA0\x80x", u"\xDCED\xDCA0\xDC80x"}, // encoded surrogate
        {"caf\xE9.lch", u"caf\xDCE9.lch"},         // Latin-1 file name
        {"\xFFz\xC3\xA9", u"\xDCFFz\x00E9"},       // a valid sequence after a bad byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utf8_to_utf16(c.input), c.wide);
        EXPECT_EQ(utf16_to_utf8(c.wide), c.input);
        bstr_holder text(bstr_from_utf8(c.input));
        EXPECT_EQ(text.utf8(), c.input);
    }
    // Other lone surrogates of UTF-16 text become the replacement character.
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), replacement);
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xDC7F))), replacement);
}

TEST(TaskAllocator, ReallocationKeepsTheContent) {
    auto* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(CoTaskMemRealloc(block, 1 << 16));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
}

// A freed large block is reused, pages and content, by the next large request it fits; never by
// one it is too small or more than twice too large for, nor while it is in use. The size lies
// beyond what the C allocator ever keeps itself, so without reuse every block is fresh and zero.
TEST(TaskAllocator, LargeBlocksAreReusedOnlyWhereTheyFit) {
    constexpr std::size_t large = std::size_t{48} << 20;
    auto* first = static_cast<char*>(CoTaskMemAlloc(large));
    ASSERT_NE(first, nullptr);
    first[0] = 'k';
    CoTaskMemFree(first);
    auto* again = static_cast<char*>(CoTaskMemAlloc(large - 4096));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 'k');
    again[0] = 'a';
    again[large - 4097] = 'z';
    void* meanwhile = CoTaskMemAlloc(large);
    EXPECT_NE(meanwhile, again);
    CoTaskMemFree(meanwhile);
    CoTaskMemFree(again);
    void* smaller = CoTaskMemAlloc(large / 3);
    void* larger = CoTaskMemAlloc(large * 2);
    ASSERT_NE(smaller, nullptr);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(smaller, again);
    EXPECT_NE(larger, again);
    CoTaskMemFree(smaller);
    CoTaskMemFree(larger);
    auto* grown = static_cast<char*>(CoTaskMemAlloc(large / 2));
    ASSERT_NE(grown, nullptr);
    grown[0] = 'a';
    grown[large / 2 - 1] = 'z';
    grown = static_cast<char*>(CoTaskMemRealloc(grown, large));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 'a');
    EXPECT_EQ(grown[large / 2 - 1], 'z');
    CoTaskMemFree(grown);
}

// Threads taking and freeing large blocks at once never share one.
TEST(TaskAllocator, LargeBlocksAreTakenByOneThreadAtATime) {
    constexpr std::size_t large = std::size_t{5} << 20;
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (char mark = 'a'; mark < 'e'; ++mark)
        threads.emplace_back([mark, &shared] {
            for (int round = 0; round < 20; ++round) {
                auto* block = static_cast<char*>(CoTaskMemAlloc(large));
                ASSERT_NE(block, nullptr);
                std::memset(block, mark, large);
                std::this_thread::yield();
                if (block[0] != mark || block[large / 2] != mark || block[large - 1] != mark)
                    ++shared;
                CoTaskMemFree(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared.load(), 0);
}

} // namespace
