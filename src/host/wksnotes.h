// wksnotes.h -- the notes page: the address and length of the header text for the host.
#pragma once

#include "rlfile/fileinfo.h"

void write_wksnotes(const char *wksnotesname, FileInfo *fi);
