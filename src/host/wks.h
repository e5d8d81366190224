// wks.h -- the data worksheet: the selected columns (and sweeps) straight into host columns.
#pragma once

#include "core/lists.h"
#include "rlfile/fileinfo.h"

void write_wks(const char *wksname, FileInfo *fi, IndexList *oc_list, IndexList *os_list,
               int32_t sditem);
