// sdstore.h -- the status-data store: the blocks taken out of the samples, one record of
// nsd + 3 floats each (starting row, x column, marker, then the item values), the sweep
// table and the lookup of an item's value in force at a data row.
#pragma once

#include <cstdint>
#include <cstdio>

#include "rlfile/fileinfo.h"

extern int32_t sd_count;  // marker rows the reader met (records allocated)
extern int32_t sd_stored; // records actually filled: the only ones any user sees

// Record i (0-based, below sd_stored): [0] starting row, [1] x column, [2] marker,
// [3 + k] item k. 0 for an index outside the records allocated.
float *sd_record(int32_t i);

// The starting row of record i, exact: element 0 of the record holds it as a binary32,
// which cannot tell apart the rows of a file of more than 2^24 rows. -1 outside the records.
int32_t sd_row(int32_t i);

// Empties the store (and the marker rows) and sets sd_count and sd_stored to 0.
void sd_reset();

// Allocates sd_count zero-filled records of nsd + 3 floats (3 when nsd is negative). A store
// that cannot be allocated ends the run.
void sd_alloc(int32_t nsd);

// Rows one block occupies: 0 when ncol is below 2 or nsd below 0, 1 when nsd is 0, else nsd
// divided by ncol - 1 rounded up. Reports "sdrow=%i\n" at level 1.
int32_t calc_sdrow(int32_t ncol, int32_t nsd);

// Rows of the block whose marker stands at row r of a data block of n rows: sdrow, but at
// least the marker row itself (sdrow is 0 in a one-column file) and never past the last row.
int32_t sd_block_rows(int32_t sdrow, int32_t r, int32_t n);

// Marker rows. Only the rows that the reader recognised as status-data markers can be blocks
// or sweep starts: a data row never is, whatever its converted value. The reader calls
// sd_mark_rows while the first column still holds the values as stored; it looks for
// markers only when nsd is 0 or more and the first loaded column is file column 1, takes a
// row whose value is 1e10 or more (NaN is a data row) as a marker, skips the rest of its
// block (sd_block_rows of fi->sdrow), and raises sd_count once per
// marker. The rows stay valid for that data block until the store removes rows from it or
// the next record is marked. Returns the number of marker rows.
int32_t sd_mark_rows(FileInfo *fi);

// The marker rows of fi (ascending, 0-based) and their number in *n; none (n 0) when fi's data
// block is not the one last marked.
const int32_t *sd_marks(const FileInfo *fi, int32_t *n);

// Stores every block of fi into the store (and a line per block into list, when not 0),
// removes the blocks' rows from the data and fills the sweep table. A 1000th sweep start ends
// the run with "Too many sweeps (more than 999) in file %s\n" (fi->filename).
void sd_store_and_remove(FileInfo *fi, FILE *list);

// Fills the sweep table of fi without touching the data; the same limit of 999 sweeps.
void sd_find_sweeps(FileInfo *fi);

// The value of item (0-based; -1 the marker, -2 the x column) in the block in force at row:
// the last stored block starting at or before it, or the first block for rows before all.
// 0 for an item not below nsd or below -2, or when nothing is stored.
float sd_value_at(int32_t row, int32_t item, int32_t nsd);
