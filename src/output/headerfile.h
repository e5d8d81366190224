// headerfile.h -- the -headerfile text: the record's header lines, one per line, CR LF.
#pragma once

#include "output/outfile.h"
#include "rlfile/fileinfo.h"

// Writes the hdrlen bytes of fi's header text to name (standard output when dash says so),
// each NUL as a line end. A file that cannot be opened ends the run.
void write_headerfile(const char *name, const FileInfo *fi, dash_rule dash = DASH_IS_FILE);
