// rlwriter.h -- saves a loaded record as a new RL file: the chosen columns, every row, all
// as five-byte floats with f2 1 and o2 0, format 4 with the full status-item table.
#pragma once

#include <cstdio>

#include "core/lists.h"
#include "rlfile/fileinfo.h"

// Ends the run through name_too_long when name (as given) leaves no room for ",510" in its
// 256-byte field: 252 characters or more.
void check_rl_name(const char *name);

// Appends ",510" to name (the caller's 256-byte buffer) and writes fi's columns of oc_list
// (completed in place when empty) to that file. An existing file is refused unless over is 1;
// one that is replaced stays as it was until the new file is whole.
void save_rlfile(char *name, FileInfo *fi, IndexList *oc_list, int over);

// Writes the header of the output record out from the start of the stream, sets DOffset.
void write_header(FILE *fp, FileInfo *out);

// Writes the data block: output column i holds loaded column perm[i] (1-based).
void write_data(FILE *fp, FileInfo *out, FileInfo *loaded, const int32_t *perm);
