// memhint.h -- hints to the system about large blocks of memory.
#pragma once

#include <cstddef>

// Asks for the block p of n bytes to be backed by large pages where the system offers them on
// request (Linux's transparent huge pages), so that touching a big data block first costs a
// few hundred page faults instead of tens of thousands, and reading across it costs fewer
// TLB misses. Only a hint: nothing changes where it is not available.
void platform_prefer_large_pages(void *p, size_t n);
