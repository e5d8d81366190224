// textexport.h -- the -textfile export: a delimited text for the host to import, sweeps side
// by side with an optional status-item column, or a plain table without status data.
#pragma once

#include <cstdio>

#include "core/lists.h"
#include "rlfile/fileinfo.h"

// Writes fi's columns of oc_list and sweeps of os_list (both completed in place when empty)
// to fp. delim: the delimiter line or 0; sep: the field separator; sditem: the item for the
// first column (0-based), -1 or less for none. Lines end with CR LF.
void write_textfile(FILE *fp, FileInfo *fi, IndexList *oc_list, IndexList *os_list,
                    const char *delim, const char *sep, int32_t sditem);
