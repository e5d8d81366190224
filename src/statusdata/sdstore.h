// sdstore.h -- the status-data store: the blocks taken out of the samples, one record of
// nsd + 3 floats each (starting row, x column, marker, then the item values), the sweep
// table and the lookup of an item's value in force at a data row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "rlfile/colread.h"
#include "rlfile/fileinfo.h"
#include "rlfile/markers.h"

// sd_count (rlfile/markers.h): the marker rows the reader met, the records allocated.
extern int32_t sd_stored; // records actually filled: the only ones any user sees

// Record i (0-based, below sd_stored): [0] starting row, [1] x column, [2] marker,
// [3 + k] item k. 0 for an index outside the records allocated.
float *sd_record(int32_t i);

// The starting row of record i, exact: element 0 of the record holds it as a binary32,
// which cannot tell apart the rows of a file of more than 2^24 rows. -1 outside the records.
int32_t sd_row(int32_t i);

// Empties the store and sets sd_count and sd_stored to 0.
void sd_reset();

// Allocates sd_count zero-filled records of nsd + 3 floats (3 when nsd is negative). A store
// that cannot be allocated ends the run.
void sd_alloc(int32_t nsd);

// Stores every block of fi (among its marker rows) into the store (and a line per block into
// list, when not 0), removes the blocks' rows from the data, clears fi's marker rows (they
// index rows that have moved) and fills the sweep table. A streamed record (fi->stream) is
// taken as sd_store_blocks takes it, its rows taken out going to the stream's cuts. A 1000th sweep start ends
// the run with "Too many sweeps (more than 999) in file %s\n" (fi->filename).
void sd_store_and_remove(FileInfo *fi, FILE *list);

// sd_store_and_remove for such a record: the same records, list lines, messages and sweep
// table, fi->nrow reduced; the rows that the removal takes out of every column go to cuts
// (file rows, ascending), the marker rows stay with fi.
void sd_store_blocks(FileInfo *fi, FILE *list, const sd_block_cells &cells, std::vector<row_cut> *cuts);

// Fills the sweep table of fi without touching the data; the same limit of 999 sweeps.
void sd_find_sweeps(FileInfo *fi);

// The value of item (0-based; -1 the marker, -2 the x column) in the block in force at row:
// the last stored block starting at or before it, or the first block for rows before all.
// 0 for an item not below nsd or below -2, or when nothing is stored.
float sd_value_at(int32_t row, int32_t item, int32_t nsd);
