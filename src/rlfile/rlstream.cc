// rlstream.cc -- the rows of a record without a data block, read from the file as they are
// written: a stretch of file rows at a time, decoded, converted by the reader's rule, and the
// stored blocks' rows left out.
#include "rlfile/rlstream.h"

#include <algorithm>

#include "entry/fatal.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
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
    for (const sd_cut &c : st->cuts) {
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
    if (st->bytes.size() < (size_t)STRETCH * 5) {
        st->bytes.resize((size_t)STRETCH * 5);
        st->vals.resize((size_t)STRETCH);
    }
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
        convert_rows(in, st->out, st->perm, c, (int32_t)f, (int32_t)want, d);
        got += (int32_t)want;
        f += want;
    }
}

void rl_stream_close(rl_stream *st)
{
    if (st->fp) {
        fclose(st->fp);
        st->fp = nullptr;
    }
}
