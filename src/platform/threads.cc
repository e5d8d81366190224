// threads.cc -- what the threads of both platforms share: the number a call may use, and the
// tests' switch that makes starts fail.
#include "platform/threads.h"

#include <atomic>
#include <cstdlib>

namespace {

// What the default uses at most. Beyond this the writing on the calling thread bounds every
// road, and more threads only take cores from everything else on the machine.
const int DEFAULT_THREADS = 8;

// Starts left before they fail; negative: no limit.
std::atomic<int> starts_left{-1};

} // namespace

int platform_thread_count()
{
    const int cores = platform_cpu_count();
    int n = cores < DEFAULT_THREADS ? cores : DEFAULT_THREADS;
    const char *e = std::getenv("RLLOAD_THREADS");
    if (e != nullptr && *e != '\0') {
        char *end;
        long v = std::strtol(e, &end, 10);
        if (*end == '\0' && v >= 1)
            n = v < cores ? (int)v : cores;
    }
    return n;
}

void platform_fail_thread_starts(int n)
{
    starts_left = n;
}

bool platform_thread_start_allowed()
{
    int left = starts_left.load();
    while (left >= 0) {
        if (left == 0)
            return false;
        if (starts_left.compare_exchange_weak(left, left - 1))
            return true;
    }
    return true;
}
