// micro_reader.cc -- the reader's bulk decode loop (load_file of a file in the page cache,
// written once by the system's own RL writer), the status-data removal (one pass over the
// data block, whatever the number of blocks), and what the driver's warnings read before a run
// (the header, and whether there are sweeps). Items per second are values, or rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/lists.h"
#include "core/msg.h"
#include "entry/state.h"
#include "output/rlwriter.h"
#include "rlfile/reader.h"
#include "rlload/rlload.hpp"
#include "statusdata/sdstore.h"

namespace {

// Messages off: the benchmarks time the work, not the log.
void quiet()
{
    static FILE *null = std::fopen("/dev/null", "w");
    platform_set_stderr(null);
    reset_run_state(nullptr);
}

// The first column of a recording: a time, with a block's marker every `every` rows (every
// fiftieth a sweep start, as in the W3 workload); the items and the other columns a signal.
std::vector<float> column(int c, int32_t nrow, int32_t every)
{
    std::vector<float> v(nrow);
    for (int32_t r = 0; r < nrow; r++) {
        if (c == 0)
            v[r] = every > 0 && r % every == 0 ? (r / every % 50 == 0 ? 1.00102e20f : 1.00102e21f) : r * 1e-4f;
        else
            v[r] = (float)(r % 977) * 0.37f - 100.0f + c;
    }
    return v;
}

struct record {
    FileInfo fi;
    std::vector<float> data;

    record(int ncol, int32_t nrow, int32_t every, int32_t nsd)
    {
        clear_fileinfo(&fi);
        fi.ncol = ncol;
        fi.nrow = nrow;
        fi.nsd = nsd;
        for (int c = 0; c < ncol; c++) {
            std::vector<float> v = column(c, nrow, every);
            data.insert(data.end(), v.begin(), v.end());
        }
        fi.dataptr = data.data();
        fi.datasize = fi.datamax = (int64_t)data.size() * 4;
        for (int c = 0; c < ncol; c++) {
            fi.col[c].colptr = data.data() + (size_t)c * nrow;
            fi.col[c].f1 = fi.col[c].f2 = 1.0f;
            fi.col[c].type = TYPE_FLOAT4;
            std::snprintf(fi.col[c].name, sizeof fi.col[c].name, "c%d", c + 1);
        }
        for (int k = 0; k < MAX_SD; k++)
            fi.sdinfo[k].f1 = fi.sdinfo[k].f2 = 1.0f;
        fi.sdrow = calc_sdrow(ncol, nsd);
        std::strcpy(fi.filename, "mem.rl");
    }
};

// A file of ncol five-byte columns of nrow values, written once per size.
std::string rl_file(int ncol, int32_t nrow)
{
    char name[256];
    std::snprintf(name, sizeof name, "/tmp/rlload-micro-%d-%ld-%d", ncol, (long)nrow, (int)getpid());
    std::string full = std::string(name) + ",510";
    if (std::FILE *f = std::fopen(full.c_str(), "rb")) {
        std::fclose(f);
        return full;
    }
    record m(ncol, nrow, 1000, 3);
    IndexList oc;
    init_list(&oc, COL_LIST_CAP);
    save_rlfile(name, &m.fi, &oc, 1); // name now ends in ",510"
    return name;
}

void BM_load_file(benchmark::State &state)
{
    quiet();
    int ncol = (int)state.range(0);
    int32_t nrow = (int32_t)state.range(1);
    std::string name = rl_file(ncol, nrow);
    for (auto _ : state) {
        sd_reset();
        FileInfo fi;
        clear_fileinfo(&fi);
        IndexList cols;
        init_list(&cols, COL_LIST_CAP);
        load_file(name.c_str(), &fi, &cols);
        benchmark::DoNotOptimize(fi.dataptr);
        free_fileinfo(&fi);
    }
    sd_reset();
    std::remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * (int64_t)ncol * nrow);
}
BENCHMARK(BM_load_file)->Args({8, 1 << 20})->Unit(benchmark::kMillisecond);

// What the driver reads of a recording for its warnings, when a case depends on it: the
// header, and whether there are sweeps, the first column read only as far as its first sweep
// start (at_most 1); beside the whole count (0), which reads all of the first column.
void BM_warning_facts(benchmark::State &state)
{
    quiet();
    std::string name = rl_file(8, 1 << 20);
    int at_most = (int)state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rlload::recording::read_header(name).nsd);
        benchmark::DoNotOptimize(rlload::recording::count_sweeps(name, at_most));
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_warning_facts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Removal of every block: rows per second should not fall as the blocks grow in number.
void BM_sd_store_and_remove(benchmark::State &state)
{
    quiet();
    int32_t nrow = (int32_t)state.range(0), every = (int32_t)state.range(1);
    const int ncol = 2, nsd = 3;
    record pristine(ncol, nrow, every, nsd);
    for (auto _ : state) {
        state.PauseTiming();
        record m = pristine;
        m.fi.dataptr = m.data.data();
        for (int c = 0; c < ncol; c++)
            m.fi.col[c].colptr = m.data.data() + (size_t)c * nrow;
        sd_reset();
        sd_mark_rows(&m.fi);
        sd_alloc(nsd);
        state.ResumeTiming();
        sd_store_and_remove(&m.fi, nullptr);
        benchmark::DoNotOptimize(m.fi.nrow);
    }
    sd_reset();
    state.SetItemsProcessed(state.iterations() * (int64_t)nrow);
}
BENCHMARK(BM_sd_store_and_remove)
    ->Args({1 << 20, 1000})
    ->Args({1 << 20, 100})
    ->Args({4 << 20, 1000})
    ->Args({4 << 20, 100})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
