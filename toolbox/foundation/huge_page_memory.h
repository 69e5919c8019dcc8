#pragma once

// Memory for large working buffers that live only for one operation. Blocks of 2 MB and more are
// mapped on their own, on 2 MB boundaries, and offered to the kernel's huge pages: the first
// touch of such a block is then paid once per 2 MB instead of once per 4 KB page, which decides
// the time of a pass over a fresh buffer of tens of megabytes. Smaller blocks come from the heap.

#include <cstddef>

// A block of at least `bytes` bytes, aligned for any type; throws std::bad_alloc.
void* huge_page_memory__allocate(std::size_t bytes);
// Gives back a block from huge_page_memory__allocate of the same `bytes`.
void huge_page_memory__free(void* block, std::size_t bytes) noexcept;

// The same memory for standard containers: std::vector<T, huge_page_allocator<T>>.
template <typename T> struct huge_page_allocator {
    using value_type = T;

    huge_page_allocator() = default;
    template <typename U> explicit huge_page_allocator(const huge_page_allocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        return static_cast<T*>(huge_page_memory__allocate(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        huge_page_memory__free(block, count * sizeof(T));
    }
    template <typename U> bool operator==(const huge_page_allocator<U>&) const noexcept {
        return true;
    }
};
