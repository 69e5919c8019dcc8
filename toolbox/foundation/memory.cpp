/*
 * Narrows a block to the whole 2 MB pages inside it and advises huge pages for just those.
 */
#include "toolbox/foundation/memory.h"

#include <sys/mman.h>

#include <cstdint>

void memory__prefer_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
    if (!data || bytes < 2 * huge_page)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // A block starting at 1 MB with 5 MB ends at 6 MB, so 2 MB to 6 MB (4 MB) is advised.
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (start + bytes) & ~(huge_page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
