// rlstream.cc -- the rows of a record without a data block, read from the file as they are
// written: a stretch of file rows at a time, decoded, converted by the reader's rule, and the
// stored blocks' rows left out.
#include "rlfile/rlstream.h"

#include <algorithm>
#include <cstring>

#include "core/crew.h"
#include "core/fatal.h"
#include "platform/memhint.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/colread.h"
#include "rlfile/format.h"
#include "rlfile/reader.h"

#if defined(__SSE2__) || defined(_M_X64)
#define RLSTREAM_SSE2 1
#include <emmintrin.h>
#endif

namespace {

// File rows per read.
enum { STRETCH = 1 << 15 };

} // namespace

rl_stream::~rl_stream()
{
    rl_stream_close(this);
}

sd_block_cells rl_stream_cells(const rl_stream *st)
{
    sd_block_cells c;
    c.x = st->x.data();
    c.v = st->cells.empty() ? nullptr : st->cells.data();
    c.at = st->at.data();
    c.base = rl_stream_address(st, 0);
    return c;
}

void rl_stream_settle(rl_stream *st)
{
    st->kept_at.clear();
    st->removed.clear();
    int64_t removed = 0;
    for (const row_cut &c : st->cuts) {
        st->kept_at.push_back((int32_t)(c.start - removed));
        st->removed.push_back(removed);
        removed += c.len;
    }
}

uintptr_t rl_stream_address(const rl_stream *st, int c)
{
    // Where the data block would begin: any address that tells the columns apart will do, and
    // this one is the stream's own.
    return (uintptr_t)st + (uintptr_t)c * (uintptr_t)st->out->nrow * sizeof(float);
}

void rl_stream_rows(rl_stream *st, int c, int32_t first, int32_t n, float *v)
{
    const FileInfo *in = st->in.get();
    const int k = st->perm[c] - 1;
    const int width = in->col[k].type & 0x0F;
    // The file row of kept row first: past every cut that begins at or before it.
    size_t i = (size_t)(std::upper_bound(st->kept_at.begin(), st->kept_at.end(), first) - st->kept_at.begin());
    int64_t f = (int64_t)first + (i > 0 ? st->removed[i - 1] + st->cuts[i - 1].len : 0);
    if (st->bytes.size() < (size_t)STRETCH * 5)
        st->bytes.resize((size_t)STRETCH * 5);
    for (int32_t got = 0; got < n;) {
        // The next cut at or after f bounds what is read in one go.
        int64_t stop = i < st->cuts.size() ? st->cuts[i].start : in->nrow;
        if (f >= stop && i >= st->cuts.size())
            fatal_log("Unexpected end of file %s\n", st->name); // rows past the data: never asked for
        if (f >= stop) {
            f = stop + st->cuts[i].len;
            i++;
            continue;
        }
        int64_t want = stop - f;
        if (want > STRETCH)
            want = STRETCH;
        if (want > n - got)
            want = n - got;
        // Read at their place, not through the stream's position: the pieces of the columns
        // being written may be read on other threads meanwhile.
        const int64_t at = col_offset(in, k) + f * width;
        if (at < 0)
            fatal_msg("Problem seeking data for file's column %i!\n", k);
        size_t nb = (size_t)want * (size_t)width;
        if (platform_read_at(st->fp, at, st->bytes.data(), nb) != nb)
            fatal_log("Unexpected end of file %s\n", st->name);
        float *d = v + got;
        if (width == 5)
            decode5_block(st->bytes.data(), d, (size_t)want);
        else
            decode2_block(st->bytes.data(), d, (size_t)want);
        col_convert(col_rule_for(in, k, sd_aware(st->out, st->perm), st->out->marks, st->out->nmarks), (int32_t)f,
                    (int32_t)want, d);
        got += (int32_t)want;
        f += want;
    }
}

// The pieces of the columns being written: the rows of one column's stretch of file rows,
// read, decoded, converted, the stored blocks' rows left out and encoded, all in the memory
// of whoever makes it; the calling thread takes the pieces back in order and writes them.
struct piece_job {
    int col;      // which column of the plan
    int32_t first, rows;
    size_t cut;   // the first cut that ends past first
    bool short_read;
    unsigned char *bytes; // the kept rows' five-byte forms
    int32_t n, good;
    float bad; // values[good] when good < n
};

// A column of the plan: loaded column c, file column k.
struct plan_col {
    int c, k, width;
    col_rule rule; // how its stored values become loaded ones
    int64_t at;    // where its file row 0 is
    int32_t pieces;
};

// What each maker reads a piece into, and the step's values.
struct maker_scratch {
    unsigned char *raw;
    std::vector<float> values;
    std::vector<unsigned char> stage; // a worker's: a step's five-byte forms
};

struct column_run {
    rl_stream *st;
    std::vector<plan_col> plan;
    int cur = -1;            // the plan's column being written
    int32_t taken_here = 0;  // its pieces taken back
    // Pieces are handed out in the plan's order, a column's after the one before it.
    int next_col = 0;
    int32_t next_row = 0;
    long long handed = 0, taken = 0;
    std::vector<piece_job> jobs;      // the ring of pieces in flight
    std::vector<maker_scratch> makers; // one per worker (one in all without workers)
    large_block buffers; // the pieces' bytes and the makers' reads
    crew_guard g;        // declared last: the workers stop before anything they use goes
};

namespace {

// File rows per piece (one read); rows per step of the decoding, conversion and encoding.
enum { PIECE_ROWS = 1 << 17, SUB_ROWS = 4096 };

// Copies n bytes to dst, the whole aligned 16-byte words past the cache with SSE2 (streaming
// stores): a worker's piece buffer was last read by the calling thread, on another core, and
// plain stores would first fetch each of its lines back from there, which measured more than
// twice the encoding itself.
void copy_out(unsigned char *dst, const unsigned char *src, size_t n)
{
#ifdef RLSTREAM_SSE2
    size_t head = (size_t)(-(uintptr_t)dst & 15);
    if (head > n)
        head = n;
    memcpy(dst, src, head);
    dst += head;
    src += head;
    n -= head;
    for (; n >= 16; n -= 16, dst += 16, src += 16)
        _mm_stream_si128((__m128i *)dst, _mm_loadu_si128((const __m128i *)src));
#endif
    memcpy(dst, src, n);
}

// Decodes, converts and encodes the piece's rows that no cut covers, the kept rows of each
// stretch between cuts straight to their place, a few thousand at a time, so that the bytes
// and values of each step are still in the cache for the next.
void make_piece(const rl_stream *st, const plan_col &pc, piece_job *job, maker_scratch *w)
{
    const int width = pc.width;
    float *v = w->values.data();
    unsigned char *out = job->bytes;
    unsigned char *stage = w->stage.empty() ? nullptr : w->stage.data();
    int32_t n = 0, good = -1;
    const int32_t end = job->first + job->rows;
    size_t i = job->cut;
    for (int32_t r = job->first; r < end && good < 0;) {
        int32_t stop = i < st->cuts.size() && st->cuts[i].start < end ? st->cuts[i].start : end;
        while (r < stop && good < 0) {
            int32_t m = stop - r < SUB_ROWS ? stop - r : SUB_ROWS;
            const unsigned char *raw = w->raw + (size_t)(r - job->first) * (size_t)width;
            if (width == 5)
                decode5_block(raw, v, (size_t)m);
            else
                decode2_block(raw, v, (size_t)m);
            col_convert(pc.rule, r, m, v);
            int32_t ok;
            if (stage) {
                ok = (int32_t)encode5_block(v, stage, (size_t)m);
                copy_out(out + (size_t)n * 5, stage, (size_t)ok * 5);
            } else {
                ok = (int32_t)encode5_block(v, out + (size_t)n * 5, (size_t)m);
            }
            if (ok < m) {
                good = n + ok;
                job->bad = v[ok];
            }
            n += m;
            r += m;
        }
        if (stop < end) {
            r = st->cuts[i].start + st->cuts[i].len;
            i++;
        } else {
            r = end;
        }
    }
    job->n = n;
    job->good = good < 0 ? n : good;
#ifdef RLSTREAM_SSE2
    if (stage)
        _mm_sfence(); // the streamed bytes are in memory before the piece is handed back
#endif
}

// Reads and makes one piece: on a worker, or on the calling thread when there is none. A
// file that ends early is only noted; the calling thread says so when the piece's turn
// comes.
void do_piece(const column_run *run, piece_job *job, maker_scratch *w)
{
    const plan_col &pc = run->plan[(size_t)job->col];
    size_t nb = (size_t)job->rows * (size_t)pc.width;
    job->short_read =
        platform_read_at(run->st->fp, pc.at + (int64_t)job->first * pc.width, w->raw, nb) != nb;
    if (!job->short_read)
        make_piece(run->st, pc, job, w);
}

void piece_work(void *arg, void *job, int worker)
{
    column_run *run = (column_run *)arg;
    do_piece(run, (piece_job *)job, &run->makers[(size_t)worker]);
}

// Hands out the next piece of the plan into job; false when every piece is out.
bool next_job(column_run *run, piece_job *job)
{
    while (run->next_col < (int)run->plan.size() && run->next_row >= run->st->in->nrow) {
        run->next_col++;
        run->next_row = 0;
    }
    if (run->next_col >= (int)run->plan.size())
        return false;
    const rl_stream *st = run->st;
    const int32_t nrow = st->in->nrow;
    job->col = run->next_col;
    job->first = run->next_row;
    job->rows = nrow - job->first < PIECE_ROWS ? nrow - job->first : PIECE_ROWS;
    job->cut = (size_t)(std::upper_bound(st->cuts.begin(), st->cuts.end(), job->first,
                                         [](int32_t row, const row_cut &c) { return row < c.start + c.len; }) -
                        st->cuts.begin());
    run->next_row += job->rows;
    return true;
}

void end_run(rl_stream *st)
{
    delete st->run; // its guard stops the workers first
    st->run = nullptr;
}

void start_run(rl_stream *st, const int32_t *cols, int n)
{
    end_run(st);
    column_run *run = new column_run;
    st->run = run;
    run->st = st;
    const FileInfo *in = st->in.get();
    for (int j = 0; j < n; j++) {
        plan_col pc;
        pc.c = cols[j];
        pc.k = st->perm[pc.c] - 1;
        pc.width = in->col[pc.k].type & 0x0F;
        pc.rule = col_rule_for(in, pc.k, sd_aware(st->out, st->perm), st->out->marks, st->out->nmarks);
        pc.at = col_offset(in, pc.k);
        pc.pieces = (int32_t)(((int64_t)in->nrow + PIECE_ROWS - 1) / PIECE_ROWS);
        run->plan.push_back(pc);
    }
    const size_t rows = (size_t)(in->nrow < PIECE_ROWS ? in->nrow : PIECE_ROWS);
    // Workers only for two pieces' worth of rows or more: below that, starting them costs
    // more than they save.
    int makers = crew_threads();
    if (makers > RL_STREAM_WORKERS)
        makers = RL_STREAM_WORKERS;
    if ((int64_t)in->nrow * n < 2 * (int64_t)PIECE_ROWS)
        makers = 1;
    // Three pieces a worker in flight and one more: pieces are handed out two a worker at a
    // time (see rl_stream_next), and each worker has the next to make meanwhile.
    const size_t slots = makers > 1 ? 3 * (size_t)makers + 1 : 1;
    if (rows > 0) {
        run->buffers.p = platform_alloc_large((slots + (size_t)makers) * rows * 5);
        if (run->buffers.p == nullptr)
            fatal_log("Unable to allocate memory for output buffer\n");
    }
    unsigned char *b = (unsigned char *)run->buffers.p;
    run->jobs.resize(slots);
    for (piece_job &j : run->jobs) {
        j.bytes = b;
        b += rows * 5;
    }
    run->makers.resize((size_t)makers);
    for (maker_scratch &w : run->makers) {
        w.raw = b;
        b += rows * 5;
        w.values.resize(SUB_ROWS);
    }
    if (makers > 1)
        run->g.c = crew_start(makers, (int)slots, piece_work, run);
    if (!run->g.c && slots > 1) {
        run->jobs.resize(1);
        run->makers.resize(1);
    }
    if (run->g.c)
        for (maker_scratch &w : run->makers)
            w.stage.resize((size_t)SUB_ROWS * 5);
}

} // namespace

void rl_stream_write_order(rl_stream *st, const int32_t *cols, int n)
{
    start_run(st, cols, n);
}

void rl_stream_column(rl_stream *st, int c)
{
    column_run *run = st->run;
    // Out of the order given (or with none): a plan of this column alone.
    if (run == nullptr || run->cur + 1 >= (int)run->plan.size() || run->plan[(size_t)run->cur + 1].c != c) {
        start_run(st, &c, 1);
        run = st->run;
    }
    run->cur++;
    run->taken_here = 0;
    if (run->plan[(size_t)run->cur].at < 0)
        fatal_msg("Problem seeking data for file's column %i!\n", run->plan[(size_t)run->cur].k);
}

bool rl_stream_next(rl_stream *st, rl_piece *piece)
{
    column_run *run = st->run;
    if (run->taken_here >= run->plan[(size_t)run->cur].pieces)
        return false;
    const long long slots = (long long)run->jobs.size();
    piece_job *job;
    if (run->g.c) {
        // Pieces are handed out a few at a time, once two a worker can go (or none is out):
        // a hand-out wakes the idle workers, and a wake costs the calling thread a system
        // call, in a virtual machine some tens of microseconds.
        const long long out = run->handed - run->taken;
        if (out == 0 || slots - out >= 2 * (long long)run->makers.size())
            while (run->handed - run->taken < slots) {
                piece_job *next = &run->jobs[(size_t)(run->handed % slots)];
                if (!next_job(run, next))
                    break;
                crew_submit(run->g.c, next);
                run->handed++;
            }
        job = (piece_job *)crew_collect(run->g.c);
    } else {
        job = &run->jobs[0];
        next_job(run, job);
        run->handed++;
        do_piece(run, job, &run->makers[0]);
    }
    run->taken++;
    run->taken_here++;
    if (job->short_read)
        fatal_log("Unexpected end of file %s\n", st->name);
    piece->bytes = job->bytes;
    piece->n = job->n;
    piece->good = job->good;
    piece->bad = job->bad;
    return true;
}

void rl_stream_column_end(rl_stream *st)
{
    column_run *run = st->run;
    // A column left before its last piece: the pieces ahead are of no use any more.
    if (run != nullptr && run->cur >= 0 && run->taken_here < run->plan[(size_t)run->cur].pieces)
        end_run(st);
}

void rl_stream_close(rl_stream *st)
{
    end_run(st);
    if (st->fp) {
        fclose(st->fp);
        st->fp = nullptr;
    }
}
