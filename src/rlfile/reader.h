// reader.h -- loads an RL file into a FileInfo for a column selection: header checked,
// selected columns read and converted with their scale factors, status-data blocks
// recognised (held by the record) and counted in sd_count. Every failure ends the run with its
// message.
#pragma once

#include <cstdio>

#include "core/lists.h"
#include "rlfile/colread.h"
#include "rlfile/fileinfo.h"

// Fills fi (every field overwritten) from file name with the columns of c_list (1-based file
// column numbers; count 0 or less: all, and the list is completed in place to 1..ncol).
// Raises sd_count once per marker row met. fi's buffers are not freed first (free_fileinfo).
void load_file(const char *name, FileInfo *fi, IndexList *c_list);

// The first part of a load: opens name, reads and checks its header into the input record in
// (cleared by the caller), and with a column list settles it against the header (completed in
// place when empty; an entry outside the file ends the run), sets in's sdrow and checks from
// the file's size that every selected column ends inside the file. Returns the stream at the
// end of the header; in's header buffer is the caller's (free_fileinfo), however the run ends.
FILE *open_input(const char *name, FileInfo *in, IndexList *c_list);

// Ends the run with "Unexpected end of file %s\n" (name) when one of the count file columns
// perm (1-based) of the input record in does not end inside the file fp; fp's position stays.
void check_size(FILE *fp, const FileInfo *in, const int32_t *perm, int32_t count, const char *name);

// Reads and checks the header into the input record in (cleared by the caller); leaves the
// stream at DOffset. The header buffer belongs to in afterwards; when the run ends inside
// the header, the buffer is freed and in->hdrtext is 0 again.
void read_header(FILE *fp, FileInfo *in, const char *name);

// Allocates the data block of fi (ncol and nrow set) and sets datasize, datamax, dataptr
// and every colptr. A block larger than the platform can address ends the run with
// "Unsupported number of rows (%li) in file %s\n".
void alloc_data(FileInfo *fi, const char *name);

// File rows [first, first + n) of the rule's column through colread into dest; a read that
// stops short ends the run as check_read says.
void read_rows(FILE *fp, const FileInfo *in, const col_rule &rule, int32_t first, int32_t n, float *dest,
               const char *name);

// Ends the run when a colread status (rc) says that a read of file column k (0-based) of file
// name stopped short: "Problem seeking data for file's column %i!\n" or "Unexpected end of
// file %s\n".
void check_read(int rc, int k, const char *name);

// Reads the selected columns (perm: 1-based file columns, out->ncol of them) of the input
// record in into the loaded record out (its descriptors, sdrow and data block set), each
// converted through colread as it is read; sets out's ncol_file and filecol, and its
// status-data marker rows (sd_mark_rows).
void read_data(FILE *fp, const FileInfo *in, FileInfo *out, const int32_t *perm, const char *name);

// Whether a load of out (its nsd and first selected column perm[0]) looks for status data.
bool looks_for_sd(const FileInfo *out, const int32_t *perm);

// load_file for the streamed RL road (rlfile/rlstream.h): the same header checks, messages
// (the level-3 traces of the marker rows included) and errors, the record filled the same way
// but with no data block (dataptr and colptr 0, datasize the block it would be) and fi->stream
// set to st, which keeps the input open. The cells of the blocks are read when cells is true
// (a status-data list or the level-3 traces show them); otherwise the store's items read 0.
void load_file_streamed(const char *name, FileInfo *fi, IndexList *c_list, struct rl_stream *st, bool cells);
