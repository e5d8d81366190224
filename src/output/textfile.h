// textfile.h -- the -textfile output from its creation to its commit, around the export of
// textexport.h.
#pragma once

#include <cstdint>

#include "core/lists.h"
#include "output/outfile.h"
#include "rlfile/fileinfo.h"

// Creates name (the old file stays until the export is written; standard output when dash
// says so), reports it, writes the export (write_textfile) and commits it. A file that cannot
// be made ends the run with "Error in opening outputfile %s  :  Exiting.\n".
void export_textfile(const char *name, FileInfo *fi, IndexList *oc_list, IndexList *os_list,
                     const char *delim, const char *sep, int32_t sditem, dash_rule dash = DASH_IS_FILE);
