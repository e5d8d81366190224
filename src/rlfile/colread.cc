// colread.cc -- a range of rows of one file column: one seek, chunked reads, the sample
// decoders, and the conversion of the stored values by the reader's rules.
#include "rlfile/colread.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/format.h"
#include "rlfile/markers.h"

namespace {

const double IDENTITY_TOL = 1e-5; // plain conversion: a factor pair this close to (1, 0) is left

// v * f + o in double, stored as binary32.
inline float scale(float v, double f, double o)
{
    return (float)((double)v * f + o);
}

inline void scale_run(float *v, int32_t n, double F, double O)
{
    for (int32_t i = 0; i < n; i++)
        v[i] = scale(v[i], F, O);
}

// The cells of a block's rows [from, to) (file rows) in the rule's column, the block's marker
// row at m: by the item each cell holds, 0 where it holds none; the first column keeps its
// stored values (the markers).
void convert_block_rows(const col_rule &rule, int32_t m, int32_t from, int32_t to, float *v)
{
    if (rule.k == 0)
        return;
    for (int32_t r = from; r < to; r++) {
        int32_t item = sd_item_at(rule.ncol_file, rule.nsd, rule.k, r - m);
        if (item >= 0) {
            const SDItemInfo &si = rule.sdinfo[item];
            *v = scale(*v, si.f2, si.o2);
        } else {
            *v = 0.0f;
        }
        v++;
    }
}

inline void decode(const unsigned char *b, int width, int32_t n, float *d)
{
    if (width == 5)
        decode5_block(b, d, (size_t)n);
    else
        decode2_block(b, d, (size_t)n);
}

// Chunks straight into a contiguous destination with nothing to leave out: the reader's case.
int read_direct(FILE *fp, int64_t pos, const col_rule &rule, int width, int32_t first, int32_t n, float *dest)
{
    unsigned char scratch[READ_CHUNK * 5];
    for (int32_t done = 0; done < n;) {
        int32_t want = std::min(n - done, (int32_t)READ_CHUNK);
        size_t bytes = (size_t)want * (size_t)width;
        size_t got = platform_read_at(fp, pos, scratch, bytes);
        int32_t whole = (int32_t)(got / (size_t)width);
        col_decode(rule, scratch, first + done, whole, dest + done);
        if (got != bytes)
            return COLREAD_FILE_ENDS;
        done += want;
        pos += (int64_t)bytes;
    }
    return COLREAD_OK;
}

// Chunks through a stage, from which the rows outside the cuts go to a strided destination.
int read_staged(FILE *fp, int64_t pos, const col_rule &rule, int width, int32_t first, int32_t n,
                const row_cut *cuts, int32_t ncuts, float *dest, ptrdiff_t stride)
{
    unsigned char scratch[READ_CHUNK * 5];
    float stage[READ_CHUNK];
    // The first cut that ends after the first row read.
    const row_cut *c = first_cut_after(cuts, ncuts, first);
    const row_cut *cend = cuts + ncuts;
    float *out = dest;
    for (int32_t done = 0; done < n;) {
        int32_t want = std::min(n - done, (int32_t)READ_CHUNK);
        size_t bytes = (size_t)want * (size_t)width;
        size_t got = platform_read_at(fp, pos, scratch, bytes);
        int32_t whole = (int32_t)(got / (size_t)width);
        const int32_t base = first + done;
        col_decode(rule, scratch, base, whole, stage);
        for (int32_t i = 0; i < whole;) {
            const int32_t row = base + i;
            while (c != cend && c->start + c->len <= row)
                c++;
            if (c != cend && c->start <= row) {
                i = c->start + c->len - base; // inside a cut: past it
                continue;
            }
            int32_t stop = whole;
            if (c != cend && c->start - base < stop)
                stop = c->start - base;
            if (stride == 1) {
                std::copy(stage + i, stage + stop, out);
                out += stop - i;
            } else {
                for (int32_t j = i; j < stop; j++, out += stride)
                    *out = stage[j];
            }
            i = stop;
        }
        if (got != bytes)
            return COLREAD_FILE_ENDS;
        done += want;
        pos += (int64_t)bytes;
    }
    return COLREAD_OK;
}

} // namespace

col_rule col_rule_for(const FileInfo *in, int k, bool sd, const int32_t *marks, int32_t nmarks)
{
    col_rule r;
    r.kind = sd ? COLREAD_SD : COLREAD_PLAIN;
    r.k = k;
    r.width = col_width(in, k);
    r.F = in->col[k].f2;
    r.O = in->col[k].o2;
    r.marks = sd ? marks : nullptr;
    r.nmarks = sd ? nmarks : 0;
    r.ncol_file = in->ncol;
    r.nrow_file = in->nrow;
    r.sdrow = in->sdrow;
    r.nsd = in->nsd;
    r.sdinfo = in->sdinfo;
    return r;
}

void col_convert(const col_rule &rule, int32_t first, int32_t n, float *v)
{
    if (rule.kind == COLREAD_RAW || n <= 0)
        return;
    if (rule.kind == COLREAD_PLAIN) {
        if (std::fabs(rule.F - 1.0) > IDENTITY_TOL || std::fabs(rule.O) > IDENTITY_TOL)
            scale_run(v, n, rule.F, rule.O);
        return;
    }

    // Data rows by the column's factors, the rows of each block met by the block's rule. The
    // first block that can reach the first row is the last one marked at or before it.
    const int32_t end = first + n;
    const int32_t *mk = std::upper_bound(rule.marks, rule.marks + rule.nmarks, first);
    if (mk != rule.marks)
        mk--;
    const int32_t *mend = rule.marks + rule.nmarks;
    int32_t r = first;
    for (; r < end && mk != mend; mk++) {
        const int32_t m = *mk;
        const int32_t mstop = m + sd_block_rows(rule.sdrow, m, rule.nrow_file);
        if (mstop <= r)
            continue;
        if (m >= end)
            break;
        if (m > r) {
            scale_run(v + (r - first), m - r, rule.F, rule.O);
            r = m;
        }
        const int32_t stop = std::min(mstop, end);
        convert_block_rows(rule, m, r, stop, v + (r - first));
        r = stop;
    }
    if (r < end)
        scale_run(v + (r - first), end - r, rule.F, rule.O);
}

void col_decode(const col_rule &rule, const unsigned char *bytes, int32_t first, int32_t n, float *v)
{
    decode(bytes, rule.width, n, v);
    col_convert(rule, first, n, v);
}

int64_t col_row_offset(const FileInfo *in, int k, int32_t r)
{
    return col_offset(in, k) + (int64_t)r * col_width(in, k);
}

const row_cut *first_cut_after(const row_cut *cuts, int32_t ncuts, int32_t row)
{
    return std::upper_bound(cuts, cuts + ncuts, row, [](int32_t r, const row_cut &k) { return r < k.start + k.len; });
}

int col_read(FILE *fp, const FileInfo *in, const col_rule &rule, int32_t first, int32_t n,
             const row_cut *cuts, int32_t ncuts, float *dest, ptrdiff_t stride)
{
    const int width = rule.width;
    const int64_t pos = col_row_offset(in, rule.k, first);
    if (pos < 0)
        return COLREAD_SEEK_FAILED;
    if (n <= 0)
        return COLREAD_OK;
    // Only the cuts that reach into the rows read matter.
    const row_cut *c = first_cut_after(cuts, ncuts, first);
    bool any_cut = c != cuts + ncuts && c->start < first + n;
    if (!any_cut && stride == 1)
        return read_direct(fp, pos, rule, width, first, n, dest);
    return read_staged(fp, pos, rule, width, first, n, cuts, ncuts, dest, stride);
}

int col_read_blocks(FILE *fp, const FileInfo *in, const col_rule &rule, const row_cut *blocks, int32_t nblocks,
                    float *dest, ptrdiff_t stride)
{
    // Each block alone: its rows lie a column's length from the next block's.
    for (int32_t b = 0; b < nblocks; b++) {
        int rc = col_read(fp, in, rule, blocks[b].start, blocks[b].len, nullptr, 0, dest, stride);
        if (rc != COLREAD_OK)
            return rc;
        dest += (ptrdiff_t)blocks[b].len * stride;
    }
    return COLREAD_OK;
}
