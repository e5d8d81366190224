// interp.h -- the command interpreter: LOAD, SAVE, SAVEOVER, SAVETEXT, SAVETEXTOVER, DELIM,
// KEEPSD, COLS and SWEEP, one line at a time.
#pragma once

#include <string>

#include "commands/comload.h"
#include "entry/lists.h"
#include "rlfile/fileinfo.h"

// Runs every line of bi in order; the first failing line ends the run.
void run_comfile(BufInfo *bi, FileInfo *fi, IndexList *c_list, IndexList *s_list);
