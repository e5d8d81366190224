// blockfill.h -- the data block of a load filled on the worker threads: each selected column
// read a stretch of file rows at a time at its place in the file, decoded and converted by the
// reader's rule, and the rows of the stored status-data blocks left out as they are read, so
// that the block holds at once what the removal would leave in it; the rows of every marker's
// block are kept aside for the store.
#pragma once

#include "rlfile/fileinfo.h"
#include "rlfile/rlstream.h"

// Fills fi's data block (allocated for every row of the file: alloc_data) from the input that
// st holds open, once the marker rows (fi's) and their values as stored (st->x) are known.
// Column c then starts at dataptr + c * kept, kept the rows that no stored block takes out:
// the layout the status-data removal makes. The cells of every marker's block go to st->cells
// (row m of marker b, loaded column c, at (st->at[b] + m) * ncol + c), laid out by the caller.
// The jobs run on up to crew_threads() workers, a column's stretch each; the bytes of the block
// never depend on their number. A file that ends early ends the run with "Unexpected end of
// file %s\n" (st->name).
void fill_data_block(rl_stream *st, FileInfo *fi);
