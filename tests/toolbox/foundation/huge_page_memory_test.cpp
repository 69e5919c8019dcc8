/*
 * Checks that vectors using the huge-page allocator keep what is written into them across growth,
 * and that blocks of at least 2 MiB start on a 2 MiB boundary. It also checks that the raw
 * allocation function refuses a size no allocation can meet.
 */
#include "toolbox/foundation/huge_page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

TEST(HugePageMemory, BlocksOfEverySizeHoldWhatIsWrittenAndLargeOnesLieOnHugePageBoundaries) {
    // The sizes 524,287 and 524,288 sit on either side of the threshold: 524,288 four-byte values
    // make 2,097,152 bytes, the smallest count checked for alignment.
    for (const std::size_t count : {std::size_t{1}, std::size_t{1000}, std::size_t{524'287},
                                    std::size_t{524'288}, std::size_t{3'000'001}}) {
        std::vector<std::uint32_t, huge_page_allocator<std::uint32_t>> values(count);
        std::iota(values.begin(), values.end(), std::uint32_t{7});
        const bool large = count * sizeof(std::uint32_t) >= (std::size_t{2} << 20);
        if (large) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::size_t{2} << 20), 0u)
                << count;
        }
        EXPECT_EQ(values.front(), 7u);
        EXPECT_EQ(values.back(), 7u + count - 1) << count;
        // Growing moves the values into a new block and gives the old one back.
        values.resize(count * 2 + 1, 5u);
        EXPECT_EQ(values[count - 1], 7u + count - 1) << count;
        EXPECT_EQ(values.back(), 5u) << count;
    }
}

TEST(HugePageMemory, ImpossibleSizesAreRefused) {
    // A request within a few bytes of the whole address space must throw std::bad_alloc instead of
    // returning a pointer.
    EXPECT_THROW(huge_page_memory__allocate(SIZE_MAX - 10), std::bad_alloc);
}

} // namespace
