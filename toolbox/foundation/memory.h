#pragma once

#include <cstddef>
#include <vector>

// Advises the system to back the whole huge pages (2 MB) inside [data, data + bytes) by huge
// pages when they are first touched. Fresh pages are the main cost of a large block (a page
// fault per 4 KB, each far dearer than filling the page); huge pages take one fault per 2 MB.
// Advice only: where the system refuses it or has no such advice, nothing changes.
void memory__prefer_huge_pages(void* data, std::size_t bytes);

// Room for `count` elements in `values`, its pages advised to be huge as above.
template <typename T> void memory__reserve_huge_pages(std::vector<T>& values, std::size_t count) {
    values.reserve(count);
    memory__prefer_huge_pages(values.data(), count * sizeof(T));
}
