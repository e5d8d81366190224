// sdstore.cc -- the status-data store: the records of the stored blocks, their removal from
// the data block in one pass, the sweep table and the lookup by row.
#include "statusdata/sdstore.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ends.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/numfmt.h"
#include "core/outbuf.h"
#include "rlfile/rlstream.h"

int32_t sd_stored = 0;

namespace {

// The store: store_cap records of store_width floats each, and each record's exact starting
// row.
float *store_values = nullptr;
int32_t *store_rows = nullptr;
int32_t store_cap = 0;
int32_t store_width = 0;

// Frees the records: none allocated, none filled.
void store_free()
{
    free(store_values);
    free(store_rows);
    store_values = nullptr;
    store_rows = nullptr;
    store_cap = 0;
    sd_stored = 0;
}

int32_t file_ncol(const FileInfo *fi)
{
    return fi->ncol_file > 0 ? fi->ncol_file : fi->ncol;
}

// A 1000th sweep start has no room in the table (its last entry is the end mark).
void add_sweep(FileInfo *fi, int32_t *k, int32_t row)
{
    if (*k >= MAX_SWPTAB - 1)
        fatal_log("Too many sweeps (more than 999) in file %s\n", fi->filename);
    fi->swpstart[(*k)++] = row;
}

void put_int(outbuf *ob, long long v)
{
    char *p = outbuf_room(ob, 24);
    ob->len += (size_t)(std::to_chars(p, p + 24, v).ptr - p);
}

void put_g(outbuf *ob, float v)
{
    char *p = outbuf_room(ob, NUMFMT_MAX);
    ob->len += (size_t)fmt_g32(v, p);
}

// Moves the rows that are kept, column after column, to where the reduced data block has
// them: column c ends up at dataptr + c * nrow1. Every row moves at most once, and always
// towards the start, so nothing is overwritten before it has been moved.
void compact(FileInfo *fi, int32_t nrow0, int32_t nrow1, const std::vector<row_cut> &cuts)
{
    for (int c = 0; c < fi->ncol; c++) {
        float *src = fi->dataptr + (size_t)c * (size_t)nrow0;
        float *dst = fi->dataptr + (size_t)c * (size_t)nrow1;
        size_t out = 0;
        int32_t from = 0;
        auto keep = [&](int32_t to) {
            if (to > from) {
                if (dst + out != src + from)
                    memmove(dst + out, src + from, (size_t)(to - from) * sizeof(float));
                out += (size_t)(to - from);
            }
        };
        for (const row_cut &k : cuts) {
            keep(k.start);
            from = k.start + k.len;
        }
        keep(nrow0);
        fi->col[c].colptr = dst;
    }
}

// The level-3 traces of one block's removal, with the figures of the move that removes the
// block on its own: each column's rest and all later columns go down by R rows, and the later
// columns' pointers follow. n is the row count before this block, r its row.
void trace_removal(const FileInfo *fi, uintptr_t base, int32_t n, int32_t r, int32_t R)
{
    msgf(3, "status data stored, now removing from memory space\n");
    msgf(3, "At row %li : rows_to_delete = %d\n", r, R);
    const int64_t N = n;
    for (int c = 0; c < fi->ncol; c++) {
        uintptr_t colptr = base + (uintptr_t)((int64_t)c * N - (int64_t)c * R) * sizeof(float);
        uintptr_t src = colptr + (uintptr_t)(r + R) * sizeof(float);
        uintptr_t dst = colptr + (uintptr_t)r * sizeof(float);
        int64_t size = ((int64_t)(fi->ncol - c - 1) * N + (N - r - R)) * (int64_t)sizeof(float);
        msgf(3, "source=%x : dest=%x : blocksize=%li : memmove returned %x\n", src, dst, size, dst);
        for (int c2 = c + 1; c2 < fi->ncol; c2++) {
            uintptr_t old = base + (uintptr_t)((int64_t)c2 * N - (int64_t)c * R) * sizeof(float);
            msgf(3, "FileInfo->col[%d].colptr changed from %x ", c2, old);
            msgf(3, "to %x\n", old - (uintptr_t)R * sizeof(float));
        }
    }
}

} // namespace

float *sd_record(int32_t i)
{
    if (i < 0 || i >= store_cap)
        return nullptr;
    return store_values + (size_t)i * (size_t)store_width;
}

int32_t sd_row(int32_t i)
{
    if (i < 0 || i >= store_cap)
        return -1;
    return store_rows[i];
}

void sd_reset()
{
    store_free();
    store_width = 0;
    sd_count = 0;
}

void sd_alloc(int32_t nsd)
{
    store_free();
    store_width = (nsd > 0 ? nsd : 0) + 3;
    if (sd_count <= 0)
        return;
    // calloc: records start zero-filled, and those never filled cost no memory.
    store_values = (float *)calloc((size_t)sd_count, (size_t)store_width * sizeof(float));
    store_rows = (int32_t *)calloc((size_t)sd_count, sizeof(int32_t));
    if (store_values == nullptr || store_rows == nullptr) {
        store_free();
        no_memory_for_status_data();
    }
    store_cap = sd_count;
}

namespace {

// Stores every block of fi, writes the list lines and fills the sweep table, in the order and
// with the messages of a block-by-block removal; the rows to take out go to cuts. x(j) is the
// first column's value at marker row j as stored, cell(j, c, m) loaded column c's value in row
// m of marker j's block, base the data block's address that the traces show.
template <class X, class Cell>
void store_blocks(FileInfo *fi, FILE *list, X x, Cell cell, uintptr_t base, std::vector<row_cut> *cuts)
{
    msgf(1, "Storing and removing Status Data....\n");
    msg_gather gather; // a report or more a block

    const int32_t nsd = fi->nsd;
    const int32_t nfile = file_ncol(fi);

    std::unique_ptr<outbuf> ob;
    if (list)
        ob.reset(new outbuf(list));

    int32_t nmarks;
    const int32_t *mk = sd_marks(fi, &nmarks);
    const int32_t nrow0 = fi->nrow;
    int32_t n = nrow0;   // rows left, as the block-by-block removal counts them
    int32_t removed = 0; // rows taken out before the current one
    int32_t k = 0;       // sweeps found
    bool newsweep = true;
    int32_t next = 0;    // first row (original index) not yet examined

    for (int32_t j = 0; j < nmarks; j++) {
        const int32_t i = mk[j];
        if (i < next)
            continue; // inside a block already taken
        if (i > next)
            newsweep = true; // data rows between
        const float v = x(j);
        const int32_t r = i - removed; // its row in the data as compacted so far
        if (sd_sweep_start(v)) {
            if (newsweep) {
                add_sweep(fi, &k, r);
                newsweep = false;
            }
        } else {
            newsweep = true;
        }
        if (!(v >= SD_BLOCK)) {
            next = i + 1; // counted, not stored: the rows stay as data
            continue;
        }

        float *rec = sd_record(sd_stored);
        int32_t xcol = 0;
        bool decoded = marker_xcol(v, &xcol);
        if (ob) {
            put_int(ob.get(), r);
            outbuf_putc(ob.get(), '\t');
            if (decoded) {
                outbuf_putc(ob.get(), ' ');
                put_int(ob.get(), xcol);
                outbuf_put(ob.get(), "  ", 2);
                put_g(ob.get(), v);
                outbuf_put(ob.get(), "  ", 2);
            } else {
                outbuf_putc(ob.get(), '\t');
            }
        }
        if (!decoded)
            msgf(1, "Possibly corrupted status data at S[%d]: row[%li (%li)]: ", k, r,
                 k > 0 ? (int64_t)r - fi->swpstart[k - 1] : (int64_t)r);

        int32_t R = sd_block_rows(calc_sdrow(nfile, nsd), r, n);
        if (rec) {
            store_rows[sd_stored] = r;
            rec[0] = (float)r;
            rec[1] = (float)xcol;
            rec[2] = v;
        }
        // Each loaded cell of the block's rows that holds an item gives it; the rest read 0.
        float items[MAX_SD] = {};
        for (int c = 0; c < fi->ncol; c++)
            for (int32_t m = 0; m < R; m++) {
                int32_t q = sd_item_at(nfile, nsd, file_column(fi, c) - 1, m);
                if (q >= 0)
                    items[q] = cell(j, c, m);
            }
        for (int32_t q = 0; q < nsd; q++) {
            const float val = items[q];
            if (rec)
                rec[3 + q] = val;
            if (ob) {
                put_g(ob.get(), val);
                outbuf_putc(ob.get(), ' ');
            }
        }
        if (ob)
            outbuf_putc(ob.get(), '\n');
        if (rec)
            sd_stored++;

        if (debug_level >= 3)
            trace_removal(fi, base, n, r, R);
        cuts->push_back(row_cut{i, R});
        removed += R;
        n -= R;
        next = i + R;
    }

    if (ob)
        outbuf_flush(ob.get());
    fi->nrow = n;
    fi->swpstart[k] = n;
    fi->nsweeps = k;
}

// No status data: nothing stored, no sweeps.
bool no_status_data(FileInfo *fi)
{
    if (fi->nsd >= 0)
        return false;
    fi->swpstart[0] = fi->nrow;
    fi->nsweeps = 0;
    return true;
}

} // namespace

void sd_store_and_remove(FileInfo *fi, FILE *list)
{
    if (fi->stream) {
        sd_store_blocks(fi, list, rl_stream_cells(fi->stream), &fi->stream->cuts);
        return;
    }
    if (no_status_data(fi)) {
        clear_marks(fi);
        return;
    }
    int32_t nmarks;
    const int32_t *mk = sd_marks(fi, &nmarks);
    const float *x = fi->col[0].colptr;
    const int32_t nrow0 = fi->nrow;
    std::vector<row_cut> cuts;
    store_blocks(
        fi, list, [&](int32_t j) { return x[mk[j]]; },
        [&](int32_t j, int c, int32_t m) { return fi->col[c].colptr[mk[j] + m]; }, (uintptr_t)fi->dataptr, &cuts);
    if (!cuts.empty())
        compact(fi, nrow0, fi->nrow, cuts);
    clear_marks(fi); // the rows have moved
}

void sd_store_blocks(FileInfo *fi, FILE *list, const sd_block_cells &cells, std::vector<row_cut> *cuts)
{
    if (no_status_data(fi))
        return;
    const int32_t ncol = fi->ncol;
    store_blocks(
        fi, list, [&](int32_t j) { return cells.x[j]; },
        [&](int32_t j, int c, int32_t m) {
            return cells.v ? cells.v[((size_t)cells.at[j] + (size_t)m) * (size_t)ncol + (size_t)c] : 0.0f;
        },
        cells.base, cuts);
}

void sd_find_sweeps(FileInfo *fi)
{
    int32_t k = 0;
    if (fi->nsd >= 0) {
        int32_t nmarks;
        const int32_t *mk = sd_marks(fi, &nmarks);
        const float *x = fi->col[0].colptr;
        bool newsweep = true;
        int32_t next = 0;
        for (int32_t j = 0; j < nmarks; j++) {
            const int32_t i = mk[j];
            if (i > next)
                newsweep = true;
            if (sd_sweep_start(x[i])) {
                if (newsweep) {
                    add_sweep(fi, &k, i);
                    newsweep = false;
                }
            } else {
                newsweep = true;
            }
            next = i + 1;
        }
    }
    fi->swpstart[k] = fi->nrow;
    fi->nsweeps = k;
}

float sd_value_at(int32_t row, int32_t item, int32_t nsd)
{
    if (item >= nsd || item < -2 || item >= store_width - 3 || sd_stored == 0)
        return 0.0f;
    // The last record starting at or before row, or the first for rows before them all.
    int32_t i = (int32_t)(std::upper_bound(store_rows + 1, store_rows + sd_stored, row) - store_rows);
    return store_values[(size_t)(i - 1) * (size_t)store_width + (size_t)(3 + item)];
}
