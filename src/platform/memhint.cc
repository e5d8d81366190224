// memhint.cc -- large pages for large blocks, where the system gives them on request.
#include "platform/memhint.h"

#include <cstdint>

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
