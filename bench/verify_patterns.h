// verify_patterns.h -- what the formatters' checkers share: every binary32 bit pattern of a
// range handed to a check on the machine's cores, in slices taken as threads finish (a slow
// stretch, the widest exponents, leaves no core idle), the first differences printed and
// counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pattern_range {
    unsigned threads = std::thread::hardware_concurrency();
    uint64_t first = 0, last = 0xFFFFFFFFu;
};

// [THREADS] [FIRST LAST] (hex bit patterns, inclusive) from argv[from] on.
inline pattern_range read_range(int argc, char **argv, int from)
{
    pattern_range r;
    if (argc > from)
        r.threads = (unsigned)std::strtoul(argv[from], nullptr, 10);
    if (argc > from + 2) {
        r.first = std::strtoull(argv[from + 1], nullptr, 16);
        r.last = std::strtoull(argv[from + 2], nullptr, 16);
    }
    if (r.threads == 0)
        r.threads = 1;
    return r;
}

// Calls same(bits, ref, got) for every pattern of r: true when the two texts agree (both
// NUL-terminated, in buffers of 64 bytes). Prints the first 20 differences and a summary line
// naming what was compared; returns the number of differences.
template <class Same>
uint64_t verify_patterns(const pattern_range &r, const char *what, Same same)
{
    const uint64_t slice = 1 << 20;
    std::atomic<uint64_t> next{r.first};
    std::atomic<uint64_t> diffs{0};
    std::mutex out_lock;
    auto t0 = std::chrono::steady_clock::now();
    auto work = [&]() {
        char ref[64], got[64];
        for (;;) {
            uint64_t lo = next.fetch_add(slice);
            if (lo > r.last)
                return;
            uint64_t hi = lo + slice - 1 < r.last ? lo + slice - 1 : r.last;
            for (uint64_t b = lo; b <= hi; b++) {
                if (!same((uint32_t)b, ref, got) && diffs.fetch_add(1) < 20) {
                    std::lock_guard<std::mutex> g(out_lock);
                    std::printf("difference at %08x: reference \"%s\", got \"%s\"\n", (unsigned)b, ref, got);
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < r.threads; i++)
        pool.emplace_back(work);
    for (auto &t : pool)
        t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: bit patterns %08llx to %08llx (%llu), %u threads, %.1f s: %llu differences\n", what,
                (unsigned long long)r.first, (unsigned long long)r.last, (unsigned long long)(r.last - r.first + 1),
                r.threads, secs, (unsigned long long)diffs.load());
    return diffs.load();
}
