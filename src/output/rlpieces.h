// rlpieces.h -- the columns of a loaded record on their way to an RL file, a piece at a time:
// the five-byte forms of a stretch of a column's rows. A record with a data block gives its
// rows as they are in memory; a streamed record (rlfile/rlstream.h) gives the rows of its
// file, read, decoded, converted by the reader's rule and with the stored blocks' rows left
// out. The pieces are made ahead on worker threads and taken back in order on the calling
// thread, which writes them, so that what it reports and writes is what one thread would.
#pragma once

#include <cstdint>

#include "rlfile/fileinfo.h"

// A piece: the five-byte forms of n values, the first `good` of them valid; below n, value
// number good has no five-byte form, and bad is that value.
struct rl_piece {
    const unsigned char *bytes;
    int32_t n;
    int32_t good;
    float bad;
};

struct rl_pieces;

// Starts the pieces of loaded columns cols[0..n) (0-based) of fi, in that order. They are
// made ahead, a few at a time, on worker threads (crew_threads(), at most RL_STREAM_WORKERS;
// none with RLLOAD_THREADS=1, for a small record, or when no thread can be started), each
// piece read, decoded, converted and encoded on one of them. Free with pieces_free.
rl_pieces *pieces_start(const FileInfo *fi, const int32_t *cols, int n);

// Goes on to the next column of the order: its pieces, each valid until the next call, then
// false after its last. A file that ends early, met by a worker, ends the run with "Unexpected
// end of file %s\n" when that piece's turn comes.
void pieces_column(rl_pieces *p);
bool pieces_next(rl_pieces *p, rl_piece *piece);

// Stops the workers; a streamed record's input is closed, since every row has been read, so
// that the file may be replaced now. Then frees p (0: nothing).
void pieces_free(rl_pieces *p);

// Frees its pieces when it goes away, a run ended by a fatal hook included.
struct pieces_guard {
    rl_pieces *p = nullptr;
    ~pieces_guard() { pieces_free(p); }
};

// The first n rows (n at most 3) of loaded column c of fi as they are written, and the address
// that messages show for the column's values: for the writer's report of each column.
void column_head(const FileInfo *fi, int c, int32_t n, float *v);
uintptr_t column_address(const FileInfo *fi, int c);
