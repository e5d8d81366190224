// memhint.h -- hints to the system about large blocks of memory.
#pragma once

#include <cstddef>

// Asks for the block p of n bytes to be backed by large pages where the system offers them on
// request (Linux's transparent huge pages), so that touching a big data block first costs a
// few hundred page faults instead of tens of thousands, and reading across it costs fewer
// TLB misses. Only a hint: nothing changes where it is not available.
void platform_prefer_large_pages(void *p, size_t n);

// A block of n bytes (n above 0) for buffers that are filled soon after, in large pages where
// the system gives them on request, so that the first touch of a few MiB of working buffers
// costs a few page faults rather than a thousand. Its contents are not set. 0 when there is
// no memory. Freed with platform_free_large.
void *platform_alloc_large(size_t n);
void platform_free_large(void *p);

// Owns a block of platform_alloc_large.
struct large_block {
    void *p = nullptr;
    large_block() = default;
    large_block(const large_block &) = delete;
    large_block &operator=(const large_block &) = delete;
    ~large_block()
    {
        platform_free_large(p);
    }
};
