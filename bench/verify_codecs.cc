// verify_codecs.cc -- proves the block codecs against the plain ones, value by value: every
// one of the 2^32 binary32 bit patterns through encode5_block against encode5 (the bytes and
// the refusal of the values with no five-byte form alike), and every one of the 2^32 values
// of the first four bytes of a five-byte float through decode5_block against decode5, each
// with the exponent bytes 0, 1, 2, 3, 128, 253, 254, 255 and one taken from the pattern
// itself; --full takes every exponent byte with every pattern (2^40 five-byte forms, some
// minutes on every core). The patterns go through in blocks of every length from 1 up, so
// that the vector loops and the plain tails meet at every place. Prints the first
// differences and the count; exits 1 when there is any.
//
//     verify_codecs [--full] [threads]
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "rlfile/codecs.h"

namespace {

const uint64_t SLICE = 1 << 16; // patterns per piece of work
std::atomic<uint64_t> diffs{0};
std::mutex out_lock;

void report(const char *what, uint64_t pattern, int E)
{
    if (diffs.fetch_add(1) < 20) {
        std::lock_guard<std::mutex> g(out_lock);
        std::printf("difference in %s at %08llx (exponent byte %d)\n", what, (unsigned long long)pattern, E);
    }
}

// Block lengths that change from call to call (1 to 37), so that a block ends at every
// place of the four-value groups and the tails are one to several values long.
size_t block_len(uint64_t k)
{
    return (size_t)(1 + (k * 7) % 37);
}

void check_encode(uint64_t lo, std::vector<float> &v, std::vector<unsigned char> &got, std::vector<unsigned char> &ref)
{
    for (uint64_t i = 0; i < SLICE; i++) {
        uint32_t bits = (uint32_t)(lo + i);
        std::memcpy(&v[i], &bits, 4);
    }
    uint64_t k = lo / SLICE;
    for (size_t at = 0; at < SLICE;) {
        size_t n = block_len(k++);
        if (n > SLICE - at)
            n = SLICE - at;
        // The plain codec on each value: the first refused one is where the block must stop.
        size_t want = n;
        for (size_t i = 0; i < n; i++) {
            if (!encode5(v[at + i], &ref[5 * (at + i)]) && want == n)
                want = i;
        }
        // Bytes past the block are never touched: a sentinel after it must survive.
        std::memset(&got[5 * (at + n)], 0xA5, 8);
        size_t stop = encode5_block(&v[at], &got[5 * at], n);
        for (int i = 0; i < 8; i++)
            if (got[5 * (at + n) + i] != 0xA5)
                report("encode5_block (a store past the block)", lo + at, -1);
        if (stop != want) {
            report("encode5_block (where it stops)", lo + at + (stop < want ? stop : want), -1);
        } else if (std::memcmp(&got[5 * at], &ref[5 * at], 5 * stop) != 0) {
            for (size_t i = 0; i < stop; i++)
                if (std::memcmp(&got[5 * (at + i)], &ref[5 * (at + i)], 5) != 0)
                    report("encode5_block", lo + at + i, -1);
        }
        at += n;
    }
}

void check_decode(uint64_t lo, int E, std::vector<unsigned char> &b, std::vector<float> &got)
{
    for (uint64_t i = 0; i < SLICE; i++) {
        uint32_t w = (uint32_t)(lo + i);
        unsigned char *p = &b[5 * i];
        p[0] = (unsigned char)w;
        p[1] = (unsigned char)(w >> 8);
        p[2] = (unsigned char)(w >> 16);
        p[3] = (unsigned char)(w >> 24);
        p[4] = (unsigned char)(E >= 0 ? E : (w ^ (w >> 8) ^ (w >> 16) ^ (w >> 24)) & 0xFF);
    }
    uint64_t k = lo / SLICE + (uint64_t)(E + 1);
    for (size_t at = 0; at < SLICE;) {
        size_t n = block_len(k++);
        if (n > SLICE - at)
            n = SLICE - at;
        decode5_block(&b[5 * at], &got[at], n);
        at += n;
    }
    for (uint64_t i = 0; i < SLICE; i++) {
        float ref = decode5(&b[5 * i]);
        if (std::memcmp(&ref, &got[i], 4) != 0)
            report("decode5_block", lo + i, b[5 * i + 4]);
    }
}

} // namespace

static const char usage[] =
    "Usage: verify_codecs [--full] [THREADS]\n"
    "Checks the block codecs against the plain ones over every binary32 and every five-byte\n"
    "fraction (with --full, every five-byte form); exits 1 on any difference.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    if (full) {
        argc--;
        argv++;
    }
    unsigned nthreads = std::thread::hardware_concurrency();
    if (argc > 1)
        nthreads = (unsigned)std::strtoul(argv[1], nullptr, 10);
    if (nthreads == 0)
        nthreads = 1;

    std::vector<int> exps;
    if (full) {
        for (int E = 0; E < 256; E++)
            exps.push_back(E);
    } else {
        exps = {0, 1, 2, 3, 128, 253, 254, 255, -1}; // -1: taken from the pattern
    }

    std::atomic<uint64_t> next{0};
    auto t0 = std::chrono::steady_clock::now();
    auto work = [&]() {
        // Room for the sentinel after the last block.
        std::vector<float> v(SLICE), got(SLICE);
        std::vector<unsigned char> b(5 * SLICE + 8), ref(5 * SLICE + 8), enc(5 * SLICE + 8);
        for (;;) {
            uint64_t lo = next.fetch_add(SLICE);
            if (lo > 0xFFFFFFFFull)
                return;
            check_encode(lo, v, enc, ref);
            for (int E : exps)
                check_decode(lo, E, b, got);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < nthreads; i++)
        pool.emplace_back(work);
    for (auto &t : pool)
        t.join();

    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("block codecs against the plain ones: 2^32 binary32 patterns encoded, 2^32 five-byte "
                "fractions decoded with %s, %u threads, %.1f s: %llu differences\n",
                full ? "every exponent byte" : "9 exponent bytes each", nthreads, secs,
                (unsigned long long)diffs.load());
    return diffs.load() == 0 ? 0 : 1;
}
