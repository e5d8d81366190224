// sdlist.h -- the status-data list file of -sdfile: opened (under the overwrite rule) before
// the status data are stored, written by the store one line per block, closed by close_sdlist
// after the run's other output; only then does it replace an existing list file.
#pragma once

#include <cstdio>

#include "output/outfile.h"

// Makes the list file name in of (standard output when dash says so) and returns its stream,
// or returns 0 when name is 0. An existing file without over, or one that cannot be made, ends
// the run.
FILE *open_sdlist(outfile *of, const char *name, int over, dash_rule dash = DASH_IS_FILE);

// The written list replaces what was there; a write error ends the run. Nothing when no list
// is open.
void close_sdlist(outfile *of);
