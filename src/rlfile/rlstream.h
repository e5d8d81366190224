// rlstream.h -- a loaded record without a data block: its columns are read from the file as
// they are written. The RL road of a run that writes an RL file and no host worksheet loads
// so (load_file_streamed): it reads the first column to find the marker rows and the cells of
// the blocks, and every selected column later, a stretch at a time, through the reader's own
// decoding and conversion, with the stored blocks' rows left out, as the data block would hold
// them after the status-data removal. Memory stays that of the marker rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/lists.h"
#include "rlfile/fileinfo.h"
#include "statusdata/sdstore.h"

struct rl_stream {
    FILE *fp = nullptr;            // the input, open from the load until the stream is closed
    std::unique_ptr<FileInfo> in;  // the input record's header (no buffers of its own)
    int32_t perm[MAX_COLS] = {};   // file column (1-based) of each loaded column
    const FileInfo *out = nullptr; // the loaded record
    char name[256] = {};           // the input's name, for "Unexpected end of file %s\n"
    // The blocks, for the store: each marker row's first-column value as stored, and the
    // converted cells of its rows (when read), row m of marker b at (at[b] + m) * ncol.
    std::vector<float> x, cells;
    std::vector<int32_t> at;
    std::vector<row_cut> cuts;      // the stored blocks' rows, taken out (file rows)
    std::vector<int32_t> kept_at;  // cuts[i] begins at kept row kept_at[i]
    std::vector<int64_t> removed;  // rows of the cuts before cuts[i]
    std::vector<unsigned char> bytes; // rl_stream_rows' reads
    struct column_run *run = nullptr; // the columns on their way (rl_stream_write_order)

    rl_stream() = default;
    rl_stream(const rl_stream &) = delete;
    rl_stream &operator=(const rl_stream &) = delete;
    ~rl_stream();
};

// At most this many worker threads read the input of the streamed road, for the marker rows
// and for the pieces of the columns (fewer when crew_threads() says so): with three the
// writing on the calling thread bounds the road already (bench/README.md).
enum { RL_STREAM_WORKERS = 3 };

// load_file for the streamed road: the same header checks, messages (the level-3 traces of
// the marker rows included) and errors, the record filled the same way but with no data block
// (dataptr and colptr 0, datasize the block it would be) and fi->stream set to st, which keeps
// the input open. The cells of the blocks are read when cells is true (a status-data list or
// the level-3 traces show them); otherwise the store's items read 0.
void load_file_streamed(const char *name, FileInfo *fi, IndexList *c_list, rl_stream *st, bool cells);

// The store's view of the blocks of a streamed record.
sd_block_cells rl_stream_cells(const rl_stream *st);

// To be called once the removal has filled st->cuts: the rows that follow are then those of
// the data block after the removal.
void rl_stream_settle(rl_stream *st);

// Rows first to first + n - 1 (as the data block would hold them after the removal) of loaded
// column c into v. A file that ends early ends the run with "Unexpected end of file %s\n".
void rl_stream_rows(rl_stream *st, int c, int32_t first, int32_t n, float *v);

// A column's rows on their way to an RL file: the values of a stretch of file rows, converted,
// the stored blocks' rows left out, in their five-byte forms.
struct rl_piece {
    const unsigned char *bytes; // the five-byte forms of n values, the first `good` of them valid
    int32_t n;
    int32_t good; // below n: value number good has no five-byte form
    float bad;    // that value
};

// The loaded columns (0-based) that an RL file is about to be written from, in order. The
// pieces of each are then made ahead, a few at a time, on worker threads (crew_threads(), at
// most RL_STREAM_WORKERS; none with RLLOAD_THREADS=1 or for a small file), each piece read,
// decoded, converted and encoded on one thread; the calling thread takes them back in order,
// so that what it reports and writes is what one thread would report and write. A file that
// ends early, met by a worker, is reported when that piece's turn comes.
void rl_stream_write_order(rl_stream *st, const int32_t *cols, int n);

// The rows of loaded column c, first to last, piece after piece: rl_stream_column starts, and
// each rl_stream_next gives the next piece (false after the last), valid until the next call;
// rl_stream_column_end ends the column. A column outside the order given is read alone.
void rl_stream_column(rl_stream *st, int c);
bool rl_stream_next(rl_stream *st, rl_piece *piece);
void rl_stream_column_end(rl_stream *st);

// The address that messages show for loaded column c's values: the data block's, as if there
// were one.
uintptr_t rl_stream_address(const rl_stream *st, int c);

// Stops the workers and closes the input.
void rl_stream_close(rl_stream *st);
