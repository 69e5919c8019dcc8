#include "platform/task_memory.h"

#include <cstdlib>

void* CoTaskMemAlloc(std::size_t size) {
    // A zero-size request still yields a distinct block, as the platform's allocator does.
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}
