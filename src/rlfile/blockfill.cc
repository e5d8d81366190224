// blockfill.cc -- the data block filled a column's stretch at a time on the crew, the stored
// blocks' rows left out as they are read.
#include "rlfile/blockfill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/crew.h"
#include "core/fatal.h"
#include "platform/memhint.h"
#include "platform/platform.h"
#include "rlfile/colread.h"
#include "rlfile/format.h"
#include "rlfile/markers.h"
#include "rlfile/reader.h"

namespace {

// File rows a job (one read); rows decoded and converted at a time within it, so that the
// values are still in the cache when they are stored.
enum { FILL_ROWS = 1 << 16, STEP_ROWS = 4096 };

// A column of the fill: loaded column c, from where its file row 0 is, to dest.
struct fill_col {
    int c, width;
    col_rule rule;
    int64_t at;
    float *dest;
};

struct fill_job {
    int col;
    int32_t first, rows;
    bool short_read;
};

struct fill_scratch {
    unsigned char *raw;
    std::vector<float> v;
};

struct fill_run {
    FILE *fp;
    int32_t nrow, sdrow;
    std::vector<fill_col> cols;
    // The rows that the stored blocks take out (file rows, ascending), and how many of them lie
    // before each.
    std::vector<row_cut> cuts;
    std::vector<int32_t> cut_before;
    // Every marker's block, for the store's cells.
    const int32_t *marks;
    int32_t nmarks;
    float *cells;
    const int32_t *cell_at;
    size_t ncol;
    std::vector<fill_scratch> scratch;
};

// The first marker whose block reaches row r or past it.
int32_t first_block(const fill_run *run, int32_t r)
{
    int32_t b = (int32_t)(std::upper_bound(run->marks, run->marks + run->nmarks, r) - run->marks);
    if (b > 0 && run->marks[b - 1] + sd_block_rows(run->sdrow, run->marks[b - 1], run->nrow) > r)
        b--;
    return b;
}

// Reads, decodes and converts the job's rows, stores the kept ones at their place in the
// block and the blocks' rows among the cells.
void fill_stretch(const fill_run *run, fill_job *job, fill_scratch *w)
{
    const fill_col &fc = run->cols[(size_t)job->col];
    const size_t nb = (size_t)job->rows * (size_t)fc.width;
    job->short_read = platform_read_at(run->fp, fc.at + (int64_t)job->first * fc.width, w->raw, nb) != nb;
    if (job->short_read)
        return;
    const row_cut *cuts = run->cuts.data();
    const size_t ncuts = run->cuts.size();
    // The first cut that ends past the first row.
    size_t i = (size_t)(std::upper_bound(cuts, cuts + ncuts, job->first,
                                         [](int32_t row, const row_cut &k) { return row < k.start + k.len; }) -
                        cuts);
    int32_t b = run->cells ? first_block(run, job->first) : run->nmarks;
    float *v = w->v.data();
    for (int32_t s = 0; s < job->rows; s += STEP_ROWS) {
        const int32_t m = std::min(job->rows - s, (int32_t)STEP_ROWS);
        const int32_t r0 = job->first + s, end = r0 + m;
        col_decode(fc.rule, w->raw + (size_t)s * (size_t)fc.width, r0, m, v);
        // A kept row r lands at r less the rows of the cuts before it.
        for (int32_t r = r0; r < end;) {
            if (i < ncuts && cuts[i].start <= r) {
                const int32_t ce = cuts[i].start + cuts[i].len;
                if (ce <= end) {
                    r = ce;
                    i++;
                } else {
                    r = end;
                }
                continue;
            }
            const int32_t stop = i < ncuts && cuts[i].start < end ? cuts[i].start : end;
            std::memcpy(fc.dest + (r - run->cut_before[i]), v + (r - r0), (size_t)(stop - r) * sizeof(float));
            r = stop;
        }
        for (; b < run->nmarks && run->marks[b] < end; b++) {
            const int32_t bs = run->marks[b], be = bs + sd_block_rows(run->sdrow, bs, run->nrow);
            float *cell = run->cells + (size_t)run->cell_at[b] * run->ncol + (size_t)fc.c;
            for (int32_t r = std::max(bs, r0); r < std::min(be, end); r++)
                cell[(size_t)(r - bs) * run->ncol] = v[r - r0];
            if (be > end)
                break; // goes on in the next step
        }
    }
}

void fill_work(void *arg, void *job, int worker)
{
    fill_run *run = (fill_run *)arg;
    fill_stretch(run, (fill_job *)job, &run->scratch[(size_t)worker]);
}

} // namespace

void fill_data_block(rl_stream *st, FileInfo *fi)
{
    const FileInfo *in = st->in.get();
    fill_run run;
    run.fp = st->fp;
    run.nrow = in->nrow;
    run.sdrow = fi->sdrow;
    run.marks = sd_marks(fi, &run.nmarks);
    // A marker of a stored block's value takes its block's rows out of the data; the others
    // are only counted, and their rows stay.
    int32_t cut = 0;
    for (int32_t b = 0; b < run.nmarks; b++) {
        if (st->x[(size_t)b] >= SD_BLOCK) {
            const int32_t len = sd_block_rows(run.sdrow, run.marks[b], run.nrow);
            run.cuts.push_back(row_cut{run.marks[b], len});
            run.cut_before.push_back(cut);
            cut += len;
        }
    }
    run.cut_before.push_back(cut);
    run.cells = st->cells.empty() ? nullptr : st->cells.data();
    run.cell_at = st->at.data();
    run.ncol = (size_t)fi->ncol;

    const int32_t kept = run.nrow - cut;
    const bool sd = looks_for_sd(fi, st->perm);
    for (int c = 0; c < fi->ncol; c++) {
        fill_col fc;
        const int k = st->perm[c] - 1;
        fc.c = c;
        fc.width = col_width(in, k);
        fc.rule = col_rule_for(in, k, sd, fi->marks, fi->nmarks);
        fc.at = col_offset(in, k);
        if (fc.at < 0)
            fatal_msg("Problem seeking data for file's column %i!\n", k);
        fc.dest = fi->dataptr + (size_t)c * (size_t)kept;
        fi->col[c].colptr = fc.dest;
        run.cols.push_back(fc);
    }
    if (run.nrow <= 0)
        return;

    const int32_t per_col = (int32_t)(((int64_t)run.nrow + FILL_ROWS - 1) / FILL_ROWS);
    const int64_t jobs = (int64_t)per_col * fi->ncol;
    // Workers only for two stretches' worth of values or more: below that, starting them costs
    // more than they save.
    int workers = crew_threads();
    if (jobs < 2 || (int64_t)run.nrow * fi->ncol < 2 * (int64_t)FILL_ROWS)
        workers = 1;
    if (workers > jobs)
        workers = (int)jobs;
    const size_t rows_each = (size_t)std::min(run.nrow, (int32_t)FILL_ROWS);
    large_block raw;
    raw.p = platform_alloc_large((size_t)workers * rows_each * 5);
    if (raw.p == nullptr)
        fatal_msg("Unable to allocate memory for data.\n");
    run.scratch.resize((size_t)workers);
    for (int i = 0; i < workers; i++) {
        run.scratch[(size_t)i].raw = (unsigned char *)raw.p + (size_t)i * rows_each * 5;
        run.scratch[(size_t)i].v.resize(STEP_ROWS);
    }
    const int slots = workers > 1 ? 2 * workers : 1;
    std::vector<fill_job> ring((size_t)slots);
    crew_guard g; // after what the workers use: they stop first
    if (workers > 1)
        g.c = crew_start(workers, slots, fill_work, &run);

    // Jobs in the file's order, column after column; taken back in that order, so that a file
    // that ends early is met where one thread meets it.
    auto job_at = [&](int64_t n, fill_job *j) {
        j->col = (int)(n / per_col);
        j->first = (int32_t)(n % per_col) * FILL_ROWS;
        j->rows = std::min(run.nrow - j->first, (int32_t)FILL_ROWS);
    };
    for (int64_t handed = 0, taken = 0; taken < jobs;) {
        fill_job *job;
        if (g.c) {
            for (; handed < jobs && handed - taken < slots; handed++) {
                fill_job *j = &ring[(size_t)(handed % slots)];
                job_at(handed, j);
                crew_submit(g.c, j);
            }
            job = (fill_job *)crew_collect(g.c);
        } else {
            job = &ring[0];
            job_at(taken, job);
            fill_stretch(&run, job, &run.scratch[0]);
        }
        taken++;
        if (job->short_read)
            fatal_log("Unexpected end of file %s\n", st->name);
    }
}
