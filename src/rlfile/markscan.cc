// markscan.cc -- the first column's marker rows from its stored values, a stretch at a time.
#include "rlfile/markscan.h"

#include <vector>

#include "core/crew.h"
#include "core/ends.h"
#include "platform/memhint.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/format.h"
#include "rlfile/markers.h"
#include "rlfile/rlstream.h"

namespace {

// File rows a stretch (one read); rows decoded at a time within it.
enum { STRETCH_ROWS = 1 << 18, STEP_ROWS = 4096 };

// One stretch: its rows holding a marker's value or more, whether or not inside a block (the
// blocks are settled in order, once the stretches before are known).
struct scan_job {
    int32_t first, rows;
    bool short_read;
    std::vector<int32_t> found;
    std::vector<float> value;
};

struct scan_scratch {
    unsigned char *raw;
    std::vector<float> v;
};

struct scan_run {
    FILE *fp;
    int64_t at; // where the column's row 0 is
    int width;
    std::vector<scan_scratch> scratch;
};

void scan_stretch(const scan_run *run, scan_job *job, scan_scratch *w)
{
    job->found.clear();
    job->value.clear();
    size_t nb = (size_t)job->rows * (size_t)run->width;
    job->short_read = platform_read_at(run->fp, run->at + (int64_t)job->first * run->width, w->raw, nb) != nb;
    if (job->short_read)
        return;
    // In binary32, which holds the limit exactly: the same test as the one in double.
    const float mark = (float)SD_MARK;
    for (int32_t s = 0; s < job->rows; s += STEP_ROWS) {
        int32_t m = job->rows - s < STEP_ROWS ? job->rows - s : STEP_ROWS;
        const unsigned char *b = w->raw + (size_t)s * (size_t)run->width;
        float *v = w->v.data();
        if (run->width == 5)
            decode5_block(b, v, (size_t)m);
        else
            decode2_block(b, v, (size_t)m);
        for (int32_t i = 0; i < m; i++) {
            if (v[i] >= mark) {
                job->found.push_back(job->first + s + i);
                job->value.push_back(v[i]);
            }
        }
    }
}

void scan_work(void *arg, void *job, int worker)
{
    scan_run *run = (scan_run *)arg;
    scan_stretch(run, (scan_job *)job, &run->scratch[(size_t)worker]);
}

} // namespace

void scan_marks(FILE *fp, const FileInfo *in, const char *name, std::vector<int32_t> *rows, std::vector<float> *x,
                int32_t enough_sweeps)
{
    const int32_t n = in->nrow;
    scan_run run;
    run.fp = fp;
    run.at = col_offset(in, 0);
    run.width = col_width(in, 0);
    if (run.at < 0)
        column_seek_failed(0);
    const int32_t stretches = (int32_t)(((int64_t)n + STRETCH_ROWS - 1) / STRETCH_ROWS);
    int workers = crew_threads();
    if (workers > RL_STREAM_WORKERS)
        workers = RL_STREAM_WORKERS;
    if (stretches < 2)
        workers = 1;
    const int slots = workers > 1 ? 2 * workers : 1;
    const size_t rows_each = (size_t)(n < STRETCH_ROWS ? n : STRETCH_ROWS);
    large_block raw;
    if (rows_each > 0) {
        raw.p = platform_alloc_large((size_t)workers * rows_each * (size_t)run.width);
        if (raw.p == nullptr)
            no_memory_for_data();
    }
    run.scratch.resize((size_t)workers);
    for (int i = 0; i < workers; i++) {
        run.scratch[(size_t)i].raw = (unsigned char *)raw.p + (size_t)i * rows_each * (size_t)run.width;
        run.scratch[(size_t)i].v.resize(STEP_ROWS);
    }
    std::vector<scan_job> jobs((size_t)slots);
    crew_guard g; // after what the workers use: they stop first
    // A scan that may stop early takes its first stretch on the calling thread alone: a
    // recording mostly opens with a sweep, and workers reading ahead would read for nothing.
    bool wide = workers > 1 && enough_sweeps <= 0;
    if (wide)
        g.c = crew_start(workers, slots, scan_work, &run);

    int32_t next = 0;   // the first row not inside a block already met
    int32_t sweeps = 0; // sweep starts among them
    for (int32_t handed = 0, taken = 0; taken < stretches;) {
        scan_job *job;
        if (g.c) {
            for (; handed < stretches && handed - taken < slots; handed++) {
                scan_job *j = &jobs[(size_t)(handed % slots)];
                j->first = handed * STRETCH_ROWS;
                j->rows = n - j->first < STRETCH_ROWS ? n - j->first : STRETCH_ROWS;
                crew_submit(g.c, j);
            }
            job = (scan_job *)crew_collect(g.c);
        } else {
            job = &jobs[0];
            job->first = taken * STRETCH_ROWS;
            job->rows = n - job->first < STRETCH_ROWS ? n - job->first : STRETCH_ROWS;
            scan_stretch(&run, job, &run.scratch[0]);
        }
        taken++;
        if (job->short_read)
            file_ends_early(name);
        // A row is a marker when no block met before covers it; its block's rows are skipped.
        for (size_t i = 0; i < job->found.size(); i++) {
            int32_t r = job->found[i];
            if (r < next)
                continue;
            rows->push_back(r);
            x->push_back(job->value[i]);
            next = r + sd_block_rows(in->sdrow, r, n);
            sweeps += sd_sweep_start(job->value[i]);
        }
        if (enough_sweeps > 0 && sweeps >= enough_sweeps)
            break;
        if (!wide && workers > 1 && taken < stretches) {
            wide = true;
            g.c = crew_start(workers, slots, scan_work, &run);
            handed = taken;
        }
    }
}
