// micro_codecs.cc -- the value codecs over arrays of samples: value by value, as blocks (as
// the reader and the RL writer use them), and the stream wrappers for comparison. Bytes per
// second are bytes of the file side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "rlfile/codecs.h"

namespace {

// Sets both the buffer sizes and the byte counts below, so they stay in step when it changes:
// 65536 samples are 327680 bytes as five-byte values and 131072 as two-byte ones.
const size_t N = 1 << 16;

// The fixed seed makes each call return the same values, so the five-byte benchmarks, single,
// block and stream, all work on one data set.
std::vector<float> samples()
{
    std::mt19937 rng(7);
    std::vector<float> v(N);
    for (float &x : v)
        x = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
    return v;
}

// Packs the samples without gaps, sample i at byte 5 * i (sample 3 fills bytes 15 to 19), which is
// the layout the block decoder and the stream reader step through.
std::vector<unsigned char> encoded5()
{
    std::vector<float> v = samples();
    std::vector<unsigned char> b(5 * N);
    for (size_t i = 0; i < N; i++)
        encode5(v[i], &b[5 * i]);
    return b;
}

void BM_decode5(benchmark::State &state)
{
    std::vector<unsigned char> b = encoded5();
    std::vector<float> out(N);
    for (auto _ : state) {
        for (size_t i = 0; i < N; i++)
            out[i] = decode5(&b[5 * i]);
        // Handing out the pointer makes the array visible to the outside, and the clobber then
        // counts as a read of it; without the pair the compiler could drop the decoding stores.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 5 * N);
}
BENCHMARK(BM_decode5);

void BM_decode2(benchmark::State &state)
{
    // Random bytes will do as input, since any pair of bytes is a valid 16-bit integer.
    // BM_decode2_block uses the same seed, so both decode identical data.
    std::mt19937 rng(3);
    std::vector<unsigned char> b(2 * N);
    for (auto &x : b)
        x = (unsigned char)rng();
    std::vector<float> out(N);
    for (auto _ : state) {
        for (size_t i = 0; i < N; i++)
            out[i] = decode2(&b[2 * i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * N);
}
BENCHMARK(BM_decode2);

void BM_encode5(benchmark::State &state)
{
    std::vector<float> v = samples();
    std::vector<unsigned char> b(5 * N);
    for (auto _ : state) {
        // Gathering the results with &= does not short-circuit: encode5 still runs for every
        // sample after one has returned false.
        bool ok = true;
        for (size_t i = 0; i < N; i++)
            ok &= encode5(v[i], &b[5 * i]);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 5 * N);
}
BENCHMARK(BM_encode5);

// The block codecs that the reader and the RL writer use on whole columns.
void BM_decode5_block(benchmark::State &state)
{
    std::vector<unsigned char> b = encoded5();
    std::vector<float> out(N);
    for (auto _ : state) {
        decode5_block(b.data(), out.data(), N);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 5 * N);
}
BENCHMARK(BM_decode5_block);

void BM_decode2_block(benchmark::State &state)
{
    std::mt19937 rng(3);
    std::vector<unsigned char> b(2 * N);
    for (auto &x : b)
        x = (unsigned char)rng();
    std::vector<float> out(N);
    for (auto _ : state) {
        decode2_block(b.data(), out.data(), N);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * N);
}
BENCHMARK(BM_decode2_block);

void BM_encode5_block(benchmark::State &state)
{
    std::vector<float> v = samples();
    std::vector<unsigned char> b(5 * N);
    for (auto _ : state) {
        size_t k = encode5_block(v.data(), b.data(), N);
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 5 * N);
}
BENCHMARK(BM_encode5_block);

// The value-at-a-time stream wrappers over a buffered stream: what the bulk paths replace.
void BM_read_value5_stream(benchmark::State &state)
{
    std::vector<unsigned char> b = encoded5();
    FILE *fp = std::tmpfile();
    std::fwrite(b.data(), 1, b.size(), fp);
    std::vector<float> out(N);
    for (auto _ : state) {
        // Takes each pass back to the first value, and before the first pass also flushes the
        // bytes just written, as C requires between writing and reading one stream.
        std::rewind(fp);
        for (size_t i = 0; i < N; i++)
            out[i] = read_value5(fp, "bench");
        benchmark::DoNotOptimize(out.data());
    }
    std::fclose(fp);
    state.SetBytesProcessed(state.iterations() * 5 * N);
}
BENCHMARK(BM_read_value5_stream);

void BM_write_value5_stream(benchmark::State &state)
{
    std::vector<float> v = samples();
    FILE *fp = std::tmpfile();
    for (auto _ : state) {
        // Each pass overwrites the same 327680 bytes, so the file does not grow. The rewind also
        // flushes what the previous pass left buffered, inside the timed loop.
        std::rewind(fp);
        for (size_t i = 0; i < N; i++)
            write_value5(v[i], fp);
    }
    std::fclose(fp);
    state.SetBytesProcessed(state.iterations() * 5 * N);
}
BENCHMARK(BM_write_value5_stream);

} // namespace

// The BENCHMARK lines register their functions during static initialisation, before this main runs
// them.
BENCHMARK_MAIN();
