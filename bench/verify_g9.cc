// verify_g9.cc -- proves the dumps' number text against the C library: every one of the 2^32
// binary32 bit patterns, widened to double as the host's columns hold it, is formatted by
// emu_fmt_value and by snprintf("%.9g"), and the texts compared, spread over the machine's
// cores. Prints the first differences and the count; exits 1 when there is any.
//
//     verify_g9 [threads] [first last]    (hex bit patterns, inclusive; default all)
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "emuhost/emuhost.h"

static const char usage[] =
    "Usage: verify_g9 [THREADS] [FIRST LAST]\n"
    "Formats every binary32 bit pattern from FIRST to LAST (hex, inclusive; default all),\n"
    "widened to double, with the dumps' formatter and with the C library's %.9g on THREADS\n"
    "threads (default: every core), and prints the differences; status 1 when there is any.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    unsigned nthreads = std::thread::hardware_concurrency();
    uint64_t first = 0, last = 0xFFFFFFFFu;
    if (argc > 1)
        nthreads = (unsigned)std::strtoul(argv[1], nullptr, 10);
    if (argc > 3) {
        first = std::strtoull(argv[2], nullptr, 16);
        last = std::strtoull(argv[3], nullptr, 16);
    }
    if (nthreads == 0)
        nthreads = 1;

    // Slices handed out as threads finish, so that a slow stretch of patterns does not leave
    // the other cores idle.
    const uint64_t slice = 1 << 20;
    std::atomic<uint64_t> next{first};
    std::atomic<uint64_t> diffs{0};
    std::mutex out_lock;
    auto t0 = std::chrono::steady_clock::now();

    auto work = [&]() {
        char ref[48], got[48];
        for (;;) {
            uint64_t lo = next.fetch_add(slice);
            if (lo > last)
                return;
            uint64_t hi = lo + slice - 1 < last ? lo + slice - 1 : last;
            for (uint64_t b = lo; b <= hi; b++) {
                uint32_t bits = (uint32_t)b;
                float f;
                std::memcpy(&f, &bits, 4);
                int nr = std::snprintf(ref, sizeof ref, "%.9g", (double)f);
                int ng = (int)(emu_fmt_value(got, (double)f) - got);
                got[ng] = '\0';
                if (nr != ng || std::memcmp(ref, got, (size_t)nr) != 0) {
                    if (diffs.fetch_add(1) < 20) {
                        std::lock_guard<std::mutex> g(out_lock);
                        std::printf("difference at %08x: %%.9g \"%s\", the dump's \"%s\"\n", bits, ref, got);
                    }
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < nthreads; i++)
        pool.emplace_back(work);
    for (auto &t : pool)
        t.join();

    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("the dump's numbers against %%.9g: bit patterns %08llx to %08llx (%llu), %u threads, %.1f s: "
                "%llu differences\n",
                (unsigned long long)first, (unsigned long long)last, (unsigned long long)(last - first + 1),
                nthreads, secs, (unsigned long long)diffs.load());
    return diffs.load() == 0 ? 0 : 1;
}
