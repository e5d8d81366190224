// verify_g32.cc -- proves fmt_g32 against the reference formatter: every one of the 2^32
// binary32 bit patterns is formatted by both (fmt_g of the value widened to double) and the
// texts compared, spread over the machine's cores. Prints the first differences and the
// count; exits 1 when there is any.
//
//     verify_g32 [--libc] [threads] [first last]    (hex bit patterns, inclusive; default all)
//
// --libc compares with the C library's printf("%g") instead, its two-digit exponent widened to
// three and its "-nan" read as "nan": a second opinion that does not rest on to_chars.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/numfmt.h"

// The C library's %g in the system's spelling.
static int libc_g(double v, char *out)
{
    char t[40];
    int n = std::snprintf(t, sizeof t, "%g", v);
    if (std::strcmp(t, "-nan") == 0)
        n = std::snprintf(t, sizeof t, "nan");
    char *e = std::strchr(t, 'e');
    if (e != nullptr && std::strlen(e) == 4) { // e+NN
        std::memmove(e + 3, e + 2, 3);
        e[2] = '0';
        n++;
    }
    std::memcpy(out, t, n + 1);
    return n;
}

static const char usage[] =
    "Usage: verify_g32 [--libc] [THREADS] [FIRST LAST]\n"
    "Formats every binary32 bit pattern from FIRST to LAST (hex, inclusive; default all)\n"
    "with fmt_g32 and with the reference formatter (--libc: the C library's %g) on THREADS\n"
    "threads (default: every core), and prints the differences; status 1 when there is any.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    unsigned nthreads = std::thread::hardware_concurrency();
    uint64_t first = 0, last = 0xFFFFFFFFu;
    bool use_libc = argc > 1 && std::strcmp(argv[1], "--libc") == 0;
    if (use_libc) {
        argc--;
        argv++;
    }
    if (argc > 1)
        nthreads = (unsigned)std::strtoul(argv[1], nullptr, 10);
    if (argc > 3) {
        first = std::strtoull(argv[2], nullptr, 16);
        last = std::strtoull(argv[3], nullptr, 16);
    }
    if (nthreads == 0)
        nthreads = 1;

    // Work in slices handed out as threads finish, so a slow stretch of patterns (the widest
    // exponents) does not leave the other cores idle.
    const uint64_t slice = 1 << 20;
    std::atomic<uint64_t> next{first};
    std::atomic<uint64_t> diffs{0};
    std::mutex out_lock;
    auto t0 = std::chrono::steady_clock::now();

    auto work = [&]() {
        char ref[NUMFMT_MAX], got[NUMFMT_MAX];
        for (;;) {
            uint64_t lo = next.fetch_add(slice);
            if (lo > last)
                return;
            uint64_t hi = lo + slice - 1 < last ? lo + slice - 1 : last;
            for (uint64_t b = lo; b <= hi; b++) {
                uint32_t bits = (uint32_t)b;
                float f;
                std::memcpy(&f, &bits, 4);
                int nr = use_libc ? libc_g((double)f, ref) : fmt_g((double)f, ref);
                int ng = fmt_g32(f, got);
                if (nr != ng || std::memcmp(ref, got, nr + 1) != 0) {
                    if (diffs.fetch_add(1) < 20) {
                        std::lock_guard<std::mutex> g(out_lock);
                        std::printf("difference at %08x: reference \"%s\", fmt_g32 \"%s\"\n", bits, ref, got);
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
    std::printf("fmt_g32 against %s: bit patterns %08llx to %08llx (%llu), %u threads, %.1f s: "
                "%llu differences\n",
                use_libc ? "the C library's %g" : "fmt_g", (unsigned long long)first, (unsigned long long)last,
                (unsigned long long)(last - first + 1), nthreads, secs, (unsigned long long)diffs.load());
    return diffs.load() == 0 ? 0 : 1;
}
