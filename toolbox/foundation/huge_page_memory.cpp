#include "toolbox/foundation/huge_page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
    return (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
}

} // namespace

void* huge_page_memory__allocate(std::size_t bytes) {
    if (bytes < huge_page_bytes)
        return ::operator new(bytes);
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * huge_page_bytes)
        throw std::bad_alloc();
    const std::size_t size = whole_huge_pages(bytes);
    // One huge page more than needed, so that a 2 MB boundary lies within; the slack on either
    // side goes back at once.
    void* mapped = ::mmap(nullptr, size + huge_page_bytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned =
        (start + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + huge_page_bytes - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Only advice: without huge pages the block works the same, page by page.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void huge_page_memory__free(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes < huge_page_bytes) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, whole_huge_pages(bytes));
}
