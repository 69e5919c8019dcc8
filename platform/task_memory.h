#pragma once

#include "platform/com_types.h"

#include <cstddef>

// The task allocator: memory handed across module boundaries is allocated and freed here.
QUASPECT_PLATFORM_API void* CoTaskMemAlloc(std::size_t size);
QUASPECT_PLATFORM_API void* CoTaskMemRealloc(void* block, std::size_t size);
QUASPECT_PLATFORM_API void CoTaskMemFree(void* block);
