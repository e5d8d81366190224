// markscan.h -- the marker rows of a file's first column, found without a data block: the
// column's stored values read a stretch at a time and scanned, on worker threads when there
// are, each stretch read and scanned on one; the stretches are taken back in order, so that a
// block reaching over a stretch's edge is skipped as one pass over the column skips it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "rlfile/fileinfo.h"

// The marker rows of file column 1 of the input record in (header read, sdrow set), by the
// rule of sd_mark_rows, into rows (ascending) and their values as stored into x. A file that
// ends early ends the run with "Unexpected end of file %s\n" (name). With enough_sweeps above
// 0 the scan stops after the first stretch by whose end that many of the rows found start
// sweeps, for a caller that needs to know no more than that (the rows found so far).
void scan_marks(FILE *fp, const FileInfo *in, const char *name, std::vector<int32_t> *rows, std::vector<float> *x,
                int32_t enough_sweeps = 0);
