#include "platform/task_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <mutex>

namespace {

// A large block (an image's pixel records) is mapped afresh by the C allocator on every request,
// and the system clears each of its pages on first touch: for 100 MB that costs as much as
// filling the records. The most recently freed large block is therefore kept, one at a time and
// at most kept_block_largest bytes, and handed to the next request it fits without wasting more
// than half of it.
constexpr std::size_t kept_block_smallest = std::size_t{1} << 22;
constexpr std::size_t kept_block_largest = std::size_t{1} << 28;

struct kept_block {
    std::mutex lock;
    void* block = nullptr;
    std::size_t size = 0;
};

// Never destroyed: modules free blocks while the process ends.
kept_block& kept() {
    static kept_block* const instance = new kept_block;
    return *instance;
}

void* take_kept_block(std::size_t size) {
    kept_block& k = kept();
    std::lock_guard hold(k.lock);
    if (!k.block || size > k.size || size < k.size / 2)
        return nullptr;
    void* block = k.block;
    k.block = nullptr;
    k.size = 0;
    return block;
}

} // namespace

void* CoTaskMemAlloc(std::size_t size) {
    if (size >= kept_block_smallest)
        if (void* block = take_kept_block(size))
            return block;
    // A zero-size request still yields a distinct block, as the platform's allocator does.
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) {
    if (!block)
        return;
    const std::size_t size = malloc_usable_size(block);
    if (size < kept_block_smallest || size > kept_block_largest) {
        std::free(block);
        return;
    }
    void* older = nullptr;
    {
        kept_block& k = kept();
        std::lock_guard hold(k.lock);
        older = k.block;
        k.block = block;
        k.size = size;
    }
    std::free(older);
}
