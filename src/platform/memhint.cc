// memhint.cc -- large pages for large blocks, where the system gives them on request.
#include "platform/memhint.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void platform_prefer_large_pages(void *p, size_t n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole large pages inside the block can be large; the ends keep small ones.
    const uintptr_t LARGE = (uintptr_t)2 << 20;
    uintptr_t from = ((uintptr_t)p + LARGE - 1) & ~(LARGE - 1);
    uintptr_t to = ((uintptr_t)p + n) & ~(LARGE - 1);
    if (to > from)
        madvise((void *)from, (size_t)(to - from), MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

void *platform_alloc_large(size_t n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Whole large pages from a boundary on: the block is then all large pages.
    const size_t LARGE = (size_t)2 << 20;
    if (n >= LARGE) {
        size_t whole = (n + LARGE - 1) & ~(LARGE - 1);
        void *p = nullptr;
        if (whole < n || posix_memalign(&p, LARGE, whole) != 0)
            return nullptr;
        madvise(p, whole, MADV_HUGEPAGE);
        return p;
    }
#endif
    return malloc(n);
}

void platform_free_large(void *p)
{
    free(p);
}
