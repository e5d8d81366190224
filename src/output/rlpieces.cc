// rlpieces.cc -- the pieces of the columns an RL file is written from: a stretch of a column's
// rows, read (a streamed record's), decoded, converted, the stored blocks' rows left out and
// encoded, all in the memory of whoever makes it; the calling thread takes the pieces back in
// order and writes them.
#include "output/rlpieces.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/crew.h"
#include "core/ends.h"
#include "platform/memhint.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/colread.h"
#include "rlfile/format.h"
#include "rlfile/rlstream.h"

#if defined(__SSE2__) || defined(_M_X64)
#define RLPIECES_SSE2 1
#include <emmintrin.h>
#endif

namespace {

// Rows per piece (one read); rows per step of the decoding, conversion and encoding.
enum { PIECE_ROWS = 1 << 17, SUB_ROWS = 4096 };

// A column of the order: loaded column c, whose rows are either in memory or in a file.
struct plan_col {
    int c;
    const float *mem; // the data block's column; 0: its rows come from the file
    int k, width;     // the file column (0-based) and the bytes of a stored value
    col_rule rule;    // how its stored values become loaded ones
    int64_t at;       // where its file row 0 is
};

struct piece_job {
    int col;        // which column of the plan
    int32_t first;  // the piece's first row (a file row when read from the file)
    int32_t rows;
    size_t cut;     // the first cut that ends past first
    bool short_read;
    unsigned char *bytes; // the kept rows' five-byte forms
    int32_t n, good;
    float bad; // the value numbered good when good < n
};

// What each maker reads a piece into, and the step's values.
struct maker_scratch {
    unsigned char *raw;
    std::vector<float> values;
    std::vector<unsigned char> stage; // a worker's: a step's five-byte forms
};

} // namespace

struct rl_pieces {
    rl_stream *st = nullptr;            // a streamed record's, or 0
    const row_cut *cuts = nullptr;      // the rows left out (file rows), ascending
    size_t ncuts = 0;
    int32_t rows = 0;                   // rows of every column, as the pieces count them
    std::vector<plan_col> plan;
    int32_t pieces_each = 0;            // pieces of one column
    int cur = -1;                       // the plan's column being written
    int32_t taken_here = 0;             // its pieces taken back
    // Pieces are handed out in the plan's order, a column's after the one before it.
    int next_col = 0;
    int32_t next_row = 0;
    long long handed = 0, taken = 0;
    std::vector<piece_job> jobs;       // the ring of pieces in flight
    std::vector<maker_scratch> makers; // one per worker (one in all without workers)
    large_block buffers; // the pieces' bytes and the makers' reads
    crew_guard g;        // declared last: the workers stop before anything they use goes
};

namespace {

plan_col plan_of(const FileInfo *fi, int c)
{
    plan_col pc = {};
    pc.c = c;
    if (fi->stream == nullptr) {
        pc.mem = fi->col[c].colptr;
        return pc;
    }
    const rl_stream *st = fi->stream;
    pc.k = st->perm[c] - 1;
    pc.width = col_width(st->in.get(), pc.k);
    pc.rule = rl_stream_rule(st, c);
    pc.at = col_offset(st->in.get(), pc.k);
    return pc;
}

// Copies n bytes to dst, the whole aligned 16-byte words past the cache with SSE2 (streaming
// stores): a worker's piece buffer was last read by the calling thread, on another core, and
// plain stores would first fetch each of its lines back from there, which measured more than
// twice the encoding itself.
void copy_out(unsigned char *dst, const unsigned char *src, size_t n)
{
#ifdef RLPIECES_SSE2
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

// Encodes the piece's rows that no cut covers, the kept rows of each stretch between cuts
// straight to their place, a few thousand at a time, so that the bytes and values of each step
// are still in the cache for the next; rows from the file are decoded and converted first.
void make_piece(const rl_pieces *p, const plan_col &pc, piece_job *job, maker_scratch *w)
{
    unsigned char *out = job->bytes;
    unsigned char *stage = w->stage.empty() ? nullptr : w->stage.data();
    int32_t n = 0, good = -1;
    const int32_t end = job->first + job->rows;
    size_t i = job->cut;
    for (int32_t r = job->first; r < end && good < 0;) {
        int32_t stop = i < p->ncuts && p->cuts[i].start < end ? p->cuts[i].start : end;
        while (r < stop && good < 0) {
            int32_t m = stop - r < SUB_ROWS ? stop - r : SUB_ROWS;
            const float *v = pc.mem ? pc.mem + r : w->values.data();
            if (!pc.mem)
                col_decode(pc.rule, w->raw + (size_t)(r - job->first) * (size_t)pc.width, r, m, w->values.data());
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
            r = p->cuts[i].start + p->cuts[i].len;
            i++;
        } else {
            r = end;
        }
    }
    job->n = n;
    job->good = good < 0 ? n : good;
#ifdef RLPIECES_SSE2
    if (stage)
        _mm_sfence(); // the streamed bytes are in memory before the piece is handed back
#endif
}

// Reads and makes one piece: on a worker, or on the calling thread when there is none. A
// file that ends early is only noted; the calling thread says so when the piece's turn
// comes.
void do_piece(const rl_pieces *p, piece_job *job, maker_scratch *w)
{
    const plan_col &pc = p->plan[(size_t)job->col];
    job->short_read = false;
    if (!pc.mem) {
        size_t nb = (size_t)job->rows * (size_t)pc.width;
        job->short_read = platform_read_at(p->st->fp, pc.at + (int64_t)job->first * pc.width, w->raw, nb) != nb;
    }
    if (!job->short_read)
        make_piece(p, pc, job, w);
}

void piece_work(void *arg, void *job, int worker)
{
    rl_pieces *p = (rl_pieces *)arg;
    do_piece(p, (piece_job *)job, &p->makers[(size_t)worker]);
}

// Hands out the next piece of the plan into job; false when every piece is out.
bool next_job(rl_pieces *p, piece_job *job)
{
    while (p->next_col < (int)p->plan.size() && p->next_row >= p->rows) {
        p->next_col++;
        p->next_row = 0;
    }
    if (p->next_col >= (int)p->plan.size())
        return false;
    job->col = p->next_col;
    job->first = p->next_row;
    job->rows = p->rows - job->first < PIECE_ROWS ? p->rows - job->first : PIECE_ROWS;
    job->cut = (size_t)(first_cut_after(p->cuts, (int32_t)p->ncuts, job->first) - p->cuts);
    p->next_row += job->rows;
    return true;
}

} // namespace

rl_pieces *pieces_start(const FileInfo *fi, const int32_t *cols, int n)
{
    rl_pieces *p = new rl_pieces;
    pieces_guard own{p};
    p->st = fi->stream;
    if (p->st) {
        p->cuts = p->st->cuts.data();
        p->ncuts = p->st->cuts.size();
        p->rows = p->st->in->nrow;
    } else {
        p->rows = fi->nrow;
    }
    for (int j = 0; j < n; j++)
        p->plan.push_back(plan_of(fi, cols[j]));
    p->pieces_each = (int32_t)(((int64_t)p->rows + PIECE_ROWS - 1) / PIECE_ROWS);

    const size_t rows = (size_t)(p->rows < PIECE_ROWS ? p->rows : PIECE_ROWS);
    // Workers only for two pieces' worth of rows or more: below that, starting them costs
    // more than they save.
    int makers = crew_threads();
    if (makers > RL_STREAM_WORKERS)
        makers = RL_STREAM_WORKERS;
    if ((int64_t)p->rows * n < 2 * (int64_t)PIECE_ROWS)
        makers = 1;
    // Three pieces a worker in flight and one more: pieces are handed out two a worker at a
    // time (see pieces_next), and each worker has the next to make meanwhile.
    const size_t slots = makers > 1 ? 3 * (size_t)makers + 1 : 1;
    const size_t raws = p->st ? (size_t)makers : 0; // what is read from a file goes somewhere first
    if (rows > 0) {
        p->buffers.p = platform_alloc_large((slots + raws) * rows * 5);
        if (p->buffers.p == nullptr)
            no_memory_for_buffer();
    }
    unsigned char *b = (unsigned char *)p->buffers.p;
    p->jobs.resize(slots);
    for (piece_job &j : p->jobs) {
        j.bytes = b;
        b += rows * 5;
    }
    p->makers.resize((size_t)makers);
    for (maker_scratch &w : p->makers) {
        w.raw = raws ? b : nullptr;
        b += raws ? rows * 5 : 0;
        w.values.resize(SUB_ROWS);
    }
    if (makers > 1)
        p->g.c = crew_start(makers, (int)slots, piece_work, p);
    if (!p->g.c && slots > 1) {
        p->jobs.resize(1);
        p->makers.resize(1);
    }
    if (p->g.c)
        for (maker_scratch &w : p->makers)
            w.stage.resize((size_t)SUB_ROWS * 5);
    own.p = nullptr;
    return p;
}

void pieces_column(rl_pieces *p)
{
    p->cur++;
    p->taken_here = 0;
    const plan_col &pc = p->plan[(size_t)p->cur];
    if (!pc.mem && pc.at < 0)
        column_seek_failed(pc.k);
}

bool pieces_next(rl_pieces *p, rl_piece *piece)
{
    if (p->taken_here >= p->pieces_each)
        return false;
    const long long slots = (long long)p->jobs.size();
    piece_job *job;
    if (p->g.c) {
        // Pieces are handed out a few at a time, once two a worker can go (or none is out):
        // a hand-out wakes the idle workers, and a wake costs the calling thread a system
        // call, in a virtual machine some tens of microseconds.
        const long long out = p->handed - p->taken;
        if (out == 0 || slots - out >= 2 * (long long)p->makers.size())
            while (p->handed - p->taken < slots) {
                piece_job *next = &p->jobs[(size_t)(p->handed % slots)];
                if (!next_job(p, next))
                    break;
                crew_submit(p->g.c, next);
                p->handed++;
            }
        job = (piece_job *)crew_collect(p->g.c);
    } else {
        job = &p->jobs[0];
        next_job(p, job);
        p->handed++;
        do_piece(p, job, &p->makers[0]);
    }
    p->taken++;
    p->taken_here++;
    if (job->short_read)
        file_ends_early(p->st->name);
    piece->bytes = job->bytes;
    piece->n = job->n;
    piece->good = job->good;
    piece->bad = job->bad;
    return true;
}

void pieces_free(rl_pieces *p)
{
    if (p == nullptr)
        return;
    rl_stream *st = p->st;
    delete p; // its guard stops the workers first
    if (st)
        rl_stream_close(st);
}

void column_head(const FileInfo *fi, int c, int32_t n, float *v)
{
    if (fi->stream)
        rl_stream_head(fi->stream, c, n, v);
    else
        std::copy(fi->col[c].colptr, fi->col[c].colptr + n, v);
}

uintptr_t column_address(const FileInfo *fi, int c)
{
    return fi->stream ? rl_stream_address(fi->stream, c) : (uintptr_t)fi->col[c].colptr;
}
