// rlstream.cc -- the rows of a record without a data block, read from the file as they are
// written: a stretch of file rows at a time, decoded, converted by the reader's rule, and the
// stored blocks' rows left out.
#include "rlfile/rlstream.h"

#include <algorithm>

#include "entry/fatal.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/colread.h"
#include "rlfile/format.h"
#include "rlfile/reader.h"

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
    bool sought = false;
    for (int32_t got = 0; got < n;) {
        // The next cut at or after f bounds what is read in one go.
        int64_t stop = i < st->cuts.size() ? st->cuts[i].start : in->nrow;
        if (f >= stop && i >= st->cuts.size())
            fatal_log("Unexpected end of file %s\n", st->name); // rows past the data: never asked for
        if (f >= stop) {
            f = stop + st->cuts[i].len;
            i++;
            sought = false;
            continue;
        }
        int64_t want = stop - f;
        if (want > STRETCH)
            want = STRETCH;
        if (want > n - got)
            want = n - got;
        if (!sought) {
            if (platform_seek(st->fp, col_offset(in, k) + f * width, SEEK_SET) != 0)
                fatal_msg("Problem seeking data for file's column %i!\n", k);
            sought = true;
        }
        size_t nb = (size_t)want * (size_t)width;
        if (fread(st->bytes.data(), 1, nb, st->fp) != nb)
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

// One piece of a column run: file rows first to first + rows - 1.
struct piece_job {
    int32_t first, rows;
    size_t cut; // the first cut that ends past first
    std::vector<unsigned char> raw, bytes;
    std::vector<float> values;
    rl_piece piece;
};

struct column_run {
    rl_stream *st;
    int c, k, width;
    col_rule rule; // how its stored values become loaded ones
    int32_t next_row; // the next file row to read
    piece_job job;
};

namespace {

// File rows per piece (one read); rows per step of the decoding, conversion and encoding.
enum { PIECE_ROWS = 1 << 16, SUB_ROWS = 4096 };

// Decodes, converts and encodes the piece's rows that no cut covers, the kept rows of each
// stretch between cuts straight to their place, a few thousand at a time, so that the bytes
// and values of each step are still in the cache for the next.
void make_piece(const column_run *run, piece_job *job)
{
    const rl_stream *st = run->st;
    const int width = run->width;
    float *v = job->values.data();
    unsigned char *out = job->bytes.data();
    int32_t n = 0, good = -1;
    const int32_t end = job->first + job->rows;
    size_t i = job->cut;
    for (int32_t r = job->first; r < end && good < 0;) {
        int32_t stop = i < st->cuts.size() && st->cuts[i].start < end ? st->cuts[i].start : end;
        while (r < stop && good < 0) {
            int32_t m = stop - r < SUB_ROWS ? stop - r : SUB_ROWS;
            const unsigned char *raw = job->raw.data() + (size_t)(r - job->first) * (size_t)width;
            if (width == 5)
                decode5_block(raw, v + n, (size_t)m);
            else
                decode2_block(raw, v + n, (size_t)m);
            col_convert(run->rule, r, m, v + n);
            int32_t ok = (int32_t)encode5_block(v + n, out + (size_t)n * 5, (size_t)m);
            if (ok < m)
                good = n + ok;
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
    job->piece.values = v;
    job->piece.n = n;
    job->piece.good = good < 0 ? n : good;
    job->piece.bytes = out;
}

// Reads the next piece's file rows into job; false when the column is done.
bool read_piece(column_run *run, piece_job *job)
{
    rl_stream *st = run->st;
    const FileInfo *in = st->in.get();
    if (run->next_row >= in->nrow)
        return false;
    job->first = run->next_row;
    job->rows = in->nrow - job->first < PIECE_ROWS ? in->nrow - job->first : PIECE_ROWS;
    job->cut = (size_t)(std::upper_bound(st->cuts.begin(), st->cuts.end(), job->first,
                                         [](int32_t row, const row_cut &c) { return row < c.start + c.len; }) -
                        st->cuts.begin());
    size_t nb = (size_t)job->rows * (size_t)run->width;
    if (fread(job->raw.data(), 1, nb, st->fp) != nb)
        fatal_log("Unexpected end of file %s\n", st->name);
    run->next_row += job->rows;
    return true;
}

} // namespace

void rl_stream_column(rl_stream *st, int c)
{
    rl_stream_column_end(st);
    column_run *run = new column_run;
    st->run = run;
    run->st = st;
    run->c = c;
    run->k = st->perm[c] - 1;
    run->width = st->in->col[run->k].type & 0x0F;
    run->rule = col_rule_for(st->in.get(), run->k, sd_aware(st->out, st->perm), st->out->marks, st->out->nmarks);
    run->next_row = 0;
    run->job.raw.resize((size_t)PIECE_ROWS * 5);
    run->job.values.resize(PIECE_ROWS);
    run->job.bytes.resize((size_t)PIECE_ROWS * 5);
    if (platform_seek(st->fp, col_offset(st->in.get(), run->k), SEEK_SET) != 0)
        fatal_msg("Problem seeking data for file's column %i!\n", run->k);
}

bool rl_stream_next(rl_stream *st, rl_piece *piece)
{
    column_run *run = st->run;
    if (!read_piece(run, &run->job))
        return false;
    make_piece(run, &run->job);
    *piece = run->job.piece;
    return true;
}

void rl_stream_column_end(rl_stream *st)
{
    delete st->run;
    st->run = nullptr;
}

void rl_stream_close(rl_stream *st)
{
    rl_stream_column_end(st);
    if (st->fp) {
        fclose(st->fp);
        st->fp = nullptr;
    }
}
