// colread.h -- reads a range of rows of one file column with one seek and chunked reads, and
// turns the stored values into the values of a loaded record on the way. This is the one place
// where that rule lives: the reader loads whole columns through it and the reading API reads
// a sweep or a row range through it, so that the rows of a partial read are, bit for bit, the
// same rows of a whole load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rlfile/fileinfo.h"
#include "rlfile/markers.h"

// Values per read: a column is read with one seek and reads of this many values at most.
enum { READ_CHUNK = 8192 };

// How the stored values of one file column become loaded values.
enum {
    COLREAD_RAW,   // as stored (the first column, before its marker rows are known)
    COLREAD_PLAIN, // v * f2 + o2, except a factor pair within 1e-5 of (1, 0), left as read
    COLREAD_SD     // status data looked for: data rows by f2 and o2 with no tolerance; the rows
                   // of a status-data block by their items' factors (cells without an item
                   // 0), and the first column's block rows as stored, so the markers stay
};

struct col_rule {
    int kind;
    int k;            // file column, 0-based
    int width;        // bytes per stored value: 5 or 2
    double F, O;      // its f2 and o2
    // COLREAD_SD: the load's marker rows (file rows, ascending) and what places an item in a
    // block: the file's columns, its rows, the rows of one block, and the item table.
    const int32_t *marks;
    int32_t nmarks;
    int32_t ncol_file, nrow_file, sdrow, nsd;
    const SDItemInfo *sdinfo;
};

// The rule for file column k (0-based) of the input record in (header read). With sd, the
// marks are the load's marker rows; they must stay valid while the rule is used.
col_rule col_rule_for(const FileInfo *in, int k, bool sd, const int32_t *marks, int32_t nmarks);

// Stored values are in v[0..n), file rows first to first + n - 1: converted in place.
void col_convert(const col_rule &rule, int32_t first, int32_t n, float *v);

// The bytes of file rows [first, first + n) of the rule's column, as the file stores them
// (width 5 or 2 each), decoded and converted into v[0..n): for callers that read the bytes
// their own way.
void col_decode(const col_rule &rule, const unsigned char *bytes, int32_t first, int32_t n, float *v);

// Where file row r of file column k starts in the file.
int64_t col_row_offset(const FileInfo *in, int k, int32_t r);

// The first of cuts (ncuts of them, ascending and apart) that ends after row: the first that
// can reach row or any row after it.
const row_cut *first_cut_after(const row_cut *cuts, int32_t ncuts, int32_t row);

enum { COLREAD_OK, COLREAD_SEEK_FAILED, COLREAD_FILE_ENDS };

// Reads file rows [first, first + n) of the rule's column from fp at their place in the file
// (platform_read_at: the stream's position is neither used nor kept, so that several threads
// may read one open file side by side), in reads of at most READ_CHUNK values into a scratch
// buffer of the call's own, decoded and converted by rule. The rows no cut covers are stored
// at dest, dest + stride, dest + 2 * stride, ... (cuts ascending and apart; those outside the
// rows read are ignored). Returns COLREAD_OK, or why it stopped (a place before the file's
// start; or the file ends before the last row, having stored what it read); saying so is the
// caller's part.
int col_read(FILE *fp, const FileInfo *in, const col_rule &rule, int32_t first, int32_t n,
             const row_cut *cuts, int32_t ncuts, float *dest, ptrdiff_t stride);

// The rows of each of the blocks (file rows, each read on its own) of the rule's column, one
// block after the other, at dest with the given stride: the cells of status-data blocks, as
// col_read reads them. Returns as col_read.
int col_read_blocks(FILE *fp, const FileInfo *in, const col_rule &rule, const row_cut *blocks, int32_t nblocks,
                    float *dest, ptrdiff_t stride);
