// sdlist.h -- the status-data list file of -sdfile: opened (under the overwrite rule) before
// the status data are stored; the store writes one line per block into it.
#pragma once

#include <cstdio>

// Opens name for the list ("wb+"), or returns 0 when name is 0. An existing file without
// over, or a failed open, ends the run.
FILE *open_sdlist(const char *name, int over);
