// micro_numfmt.cc -- the number formatter: fmt_g32 (the text exports' formatter) against the
// reference fmt_g, the plain std::to_chars floor and the C library, on value mixes that a
// recording holds. Items per second are values formatted.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/numfmt.h"

namespace {

enum mix { SIGNAL, INTEGERS, WIDE, BITS };

// SIGNAL: a sampled signal, mostly six significant digits (-10 to 10); INTEGERS: counts and
// two-byte samples; WIDE: magnitudes from 1e-30 to 1e30; BITS: any pattern but NaN.
std::vector<float> values(int kind)
{
    std::mt19937 rng(42);
    std::vector<float> v(1 << 16);
    for (float &x : v) {
        switch (kind) {
        case SIGNAL:
            x = std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
            break;
        case INTEGERS:
            x = (float)std::uniform_int_distribution<int>(-32768, 32767)(rng);
            break;
        case WIDE:
            x = std::pow(10.0f, std::uniform_real_distribution<float>(-30.0f, 30.0f)(rng));
            break;
        default: {
            uint32_t b;
            do
                b = (uint32_t)rng();
            while (((b >> 23) & 0xFF) == 0xFF);
            std::memcpy(&x, &b, 4);
        }
        }
    }
    return v;
}

template <class F>
void run(benchmark::State &state, F fmt)
{
    std::vector<float> v = values((int)state.range(0));
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        int n = fmt(v[i], out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        i = (i + 1) & (v.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_fmt_g32(benchmark::State &s) { run(s, [](float x, char *o) { return fmt_g32(x, o); }); }
void BM_fmt_gw32_9(benchmark::State &s) { run(s, [](float x, char *o) { return fmt_gw32(x, 9, o); }); }
void BM_fmt_g(benchmark::State &s) { run(s, [](float x, char *o) { return fmt_g((double)x, o); }); }
void BM_to_chars_general6(benchmark::State &s)
{
    run(s, [](float x, char *o) {
        return (int)(std::to_chars(o, o + 64, x, std::chars_format::general, 6).ptr - o);
    });
}
void BM_snprintf_g(benchmark::State &s) { run(s, [](float x, char *o) { return std::snprintf(o, 64, "%g", (double)x); }); }

#define MIXES ->Arg(SIGNAL)->Arg(INTEGERS)->Arg(WIDE)->Arg(BITS)
BENCHMARK(BM_fmt_g32) MIXES;
BENCHMARK(BM_fmt_gw32_9) MIXES;
BENCHMARK(BM_fmt_g) MIXES;
BENCHMARK(BM_to_chars_general6) MIXES;
BENCHMARK(BM_snprintf_g) MIXES;

} // namespace

BENCHMARK_MAIN();
