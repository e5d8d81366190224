// rlstream.h -- a loaded record without a data block: its columns are read from the file as they
// are written. The RL road of a run that writes an RL file and no host worksheet loads so
// (load_file_streamed, rlfile/reader.h): the first column is read for the marker rows and the
// cells of the blocks; the RL writer later reads every selected column a piece at a time
// (output/rlpieces.h) through the reader's own decoding and conversion, the stored blocks'
// rows left out, as the data block would hold them after the status-data removal. Memory
// stays that of the marker rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "rlfile/colread.h"
#include "rlfile/fileinfo.h"
#include "rlfile/markers.h"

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
    std::vector<row_cut> cuts; // the stored blocks' rows, taken out (file rows), set by the store

    rl_stream() = default;
    rl_stream(const rl_stream &) = delete;
    rl_stream &operator=(const rl_stream &) = delete;
    ~rl_stream();
};

// At most this many worker threads read the input of the streamed road, for the marker rows
// and for the pieces of the columns (fewer when crew_threads() says so): with three the
// writing on the calling thread bounds the road already (bench/README.md).
enum { RL_STREAM_WORKERS = 3 };

// The store's view of the blocks of a streamed record.
sd_block_cells rl_stream_cells(const rl_stream *st);

// How the stored values of loaded column c become its loaded values (the load's rule).
col_rule rl_stream_rule(const rl_stream *st, int c);

// The first n rows of loaded column c (n at most its rows), as the data block would hold them
// after the removal. A file that ends early ends the run with "Unexpected end of file %s\n".
void rl_stream_head(const rl_stream *st, int c, int32_t n, float *v);

// The address that messages show for loaded column c's values: the data block's, as if there
// were one.
uintptr_t rl_stream_address(const rl_stream *st, int c);

// Closes the input: once its last row is read, it may be replaced.
void rl_stream_close(rl_stream *st);
