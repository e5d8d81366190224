// markers.h -- the status-data marker rows of a loaded record: the limits that tell a data
// row, a marker, a stored block and a sweep start apart, the rows one block occupies, the
// recognition of the marker rows (held by the record), and the three texts a marker names.
#pragma once

#include <cstdint>
#include <vector>

#include "rlfile/fileinfo.h"

// Limits on a first-column value. Every user compares in double, so that a binary32 value
// just below a limit is never rounded onto it.
const double SD_MARK = 1e10;      // as stored, from here up a row is a marker; below, data
const double SD_BLOCK = 1e20;     // a marker from here up is a stored block
const double SD_SWEEP_END = 1e21; // a block below this also starts a sweep

// Whether a marker starts a sweep (not a number never does).
inline bool sd_sweep_start(double v)
{
    return v >= SD_BLOCK && v < SD_SWEEP_END;
}

// Rows of the file taken out of the data (a stored status-data block's), as file rows.
struct row_cut {
    int32_t start, len;
};

// Where the data rows lie among the file rows once the cuts (ascending and apart) are taken
// out: cut i stands before data row at[i], and before[i] file rows were taken out before it
// (before[ncuts] all of them).
struct kept_rows {
    std::vector<int64_t> at, before;
};
void kept_rows_of(const std::vector<row_cut> &cuts, kept_rows *k);
// The file row of data row d.
int64_t kept_file_row(const kept_rows &k, int64_t d);

// The item (0-based) that the cell of file column k (0-based) in row m of a block holds, or
// -1 for none. A block's items fill its rows one after the other over file columns 2 to
// ncol_file: item q stands in file column q % (ncol_file - 1) + 2 of the block's row
// q / (ncol_file - 1). The first column holds the marker, and the cells past the last item
// hold nothing.
inline int32_t sd_item_at(int32_t ncol_file, int32_t nsd, int k, int32_t m)
{
    if (k < 1)
        return -1;
    int64_t q = (int64_t)(ncol_file - 1) * m + k - 1;
    return q < nsd ? (int32_t)q : -1;
}

// The blocks of a record that has no data block (its rows are read from the file as they
// are written): for marker row b of the record (sd_marks), x[b] its first column's value as
// stored; the cells of its block's rows m, loaded column c, at v[(at[b] + m) * ncol + c], as
// the reader converts them (v 0: not read, every item 0); base the address the level-3 traces
// show for the data block.
struct sd_block_cells {
    const float *x;
    const float *v;
    const int32_t *at;
    uintptr_t base;
};

// Marker rows met by every load since the store was last reset (sd_reset): the number of
// records the store allocates.
extern int32_t sd_count;

// Rows one block occupies: 0 when ncol is below 2 or nsd below 0, 1 when nsd is 0, else nsd
// divided by ncol - 1 rounded up. Reports "sdrow=%i\n" at level 1.
int32_t calc_sdrow(int32_t ncol, int32_t nsd);

// Rows of the block whose marker stands at row r of a data block of n rows: sdrow, but at
// least the marker row itself (sdrow is 0 in a one-column file) and never past the last row.
int32_t sd_block_rows(int32_t sdrow, int32_t r, int32_t n);

// The file column (1-based) that loaded column i of fi holds; a record built in memory
// without ncol_file is its own file.
int32_t file_column(const FileInfo *fi, int i);

// Only the rows that the reader recognised as markers can be blocks or sweep starts: a data
// row never is, whatever its converted value. The reader calls sd_mark_rows while the first
// column still holds the values as stored; it looks for markers only when nsd is 0 or more
// and the first loaded column is file column 1, takes a row whose value is SD_MARK or more
// (NaN is a data row) as a marker, skips the rest of its block (sd_block_rows of fi->sdrow),
// and raises sd_count once per marker. The rows replace any fi held before and stay with
// fi's data block until clear_marks. Returns the number of marker rows.
int32_t sd_mark_rows(FileInfo *fi);

// Gives fi the n marker rows found by a reader that recognised them itself (by the same
// rule, a stretch of the first column at a time) and raises sd_count by n.
void sd_set_marks(FileInfo *fi, const int32_t *rows, int32_t n);

// The marker rows of fi (ascending, 0-based) and their number in *n; none (n 0) when fi
// holds none.
const int32_t *sd_marks(const FileInfo *fi, int32_t *n);

// Frees the marker rows of fi: once rows of the data block move, they index nothing.
void clear_marks(FileInfo *fi);

// The texts a marker names, each read from its "%g" text (1.00321e+021, 1.5e+020):
//
// The x column: the number from the fourth character after the point on (21 and 20 here).
// False when the text has no point (exactly 1e20 prints as 1e+020): the marker cannot be
// decoded, and *xcol is left alone.
bool marker_xcol(float marker, int32_t *xcol);

// The sweep number: the digits among the (at most three) characters after the point (3 and
// 5 here); 0 without a point.
int32_t marker_sweep(float marker);

// The block type: the decimal exponent, sign included (21 and 20 here). False when the text
// has no exponent, and *type is left alone.
bool marker_type(float marker, int32_t *type);
