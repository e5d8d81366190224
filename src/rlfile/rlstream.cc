// rlstream.cc -- the record of the streamed RL road: its blocks for the store, its columns'
// rule, the first rows of a column for the writer's report, and the input's end.
#include "rlfile/rlstream.h"

#include "rlfile/reader.h"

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

col_rule rl_stream_rule(const rl_stream *st, int c)
{
    return col_rule_for(st->in.get(), st->perm[c] - 1, looks_for_sd(st->out, st->perm), st->out->marks,
                        st->out->nmarks);
}

void rl_stream_head(const rl_stream *st, int c, int32_t n, float *v)
{
    // The file rows that hold the first n rows left: n, and those of every cut met on the way.
    int64_t end = n;
    for (const row_cut &k : st->cuts) {
        if (k.start >= end)
            break;
        end += k.len;
    }
    col_rule rule = rl_stream_rule(st, c);
    check_read(col_read(st->fp, st->in.get(), rule, 0, (int32_t)end, st->cuts.data(), (int32_t)st->cuts.size(), v, 1),
               rule.k, st->name);
}

uintptr_t rl_stream_address(const rl_stream *st, int c)
{
    // Where the data block would begin: any address that tells the columns apart will do, and
    // this one is the stream's own.
    return (uintptr_t)st + (uintptr_t)c * (uintptr_t)st->out->nrow * sizeof(float);
}

void rl_stream_close(rl_stream *st)
{
    if (st->fp) {
        fclose(st->fp);
        st->fp = nullptr;
    }
}
