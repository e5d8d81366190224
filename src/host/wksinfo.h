// wksinfo.h -- the info worksheet: a file summary and one row per stored status-data block.
#pragma once

#include "rlfile/fileinfo.h"

void write_wksinfo(const char *wksinfoname, FileInfo *fi);
