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

#include "entry/lists.h"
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
    std::vector<unsigned char> bytes;
    struct column_run *run = nullptr; // the column on its way (rl_stream_column)

    rl_stream() = default;
    rl_stream(const rl_stream &) = delete;
    rl_stream &operator=(const rl_stream &) = delete;
    ~rl_stream();
};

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
// the stored blocks' rows left out, and their five-byte forms.
struct rl_piece {
    const float *values;        // n values
    const unsigned char *bytes; // their five-byte forms, the first `good` of them valid
    int32_t n;
    int32_t good; // below n: values[good] has no five-byte form
};

// The rows of loaded column c, first to last, piece after piece: rl_stream_column starts, and
// each rl_stream_next gives the next piece (false after the last), valid until the next call;
// rl_stream_column_end ends the run of the column. (On this road the reading and writing
// take four times what the decoding and encoding take; worker threads doing the latter
// ahead, measured, cost more in handing the pieces between cores than they saved.)
void rl_stream_column(rl_stream *st, int c);
bool rl_stream_next(rl_stream *st, rl_piece *piece);
void rl_stream_column_end(rl_stream *st);

// The address that messages show for loaded column c's values: the data block's, as if there
// were one.
uintptr_t rl_stream_address(const rl_stream *st, int c);

// Closes the input.
void rl_stream_close(rl_stream *st);
