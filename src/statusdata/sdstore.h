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
// [3 + k] item k.
float *sd_record(int32_t i);

// Empties the store and sets sd_count and sd_stored to 0.
void sd_reset();

// Allocates sd_count zero-filled records of nsd + 3 floats (3 when nsd is negative).
void sd_alloc(int32_t nsd);

// Rows one block occupies: 0 when ncol is below 2 or nsd below 0, 1 when nsd is 0, else nsd
// divided by ncol - 1 rounded up. Reports "sdrow=%i\n" at level 1.
int32_t calc_sdrow(int32_t ncol, int32_t nsd);

// Stores every block of fi into the store (and a line per block into list, when not 0),
// removes the blocks' rows from the data and fills the sweep table.
void sd_store_and_remove(FileInfo *fi, FILE *list);

// Fills the sweep table of fi without touching the data.
void sd_find_sweeps(FileInfo *fi);

// The value of item (0-based; -1 the marker, -2 the x column) in the block in force at row:
// the last stored block starting at or before it, or the first block for rows before all.
// 0 for an item not below nsd, or when nothing is stored.
float sd_value_at(int32_t row, int32_t item, int32_t nsd);
