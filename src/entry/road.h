// road.h -- the single-file road's load and store, the steps every single-file output starts
// with: the command line's run takes them, and so do the reading API's writers, so that their
// files are the command line's byte for byte.
#pragma once

#include "core/lists.h"
#include "output/outfile.h"
#include "rlfile/fileinfo.h"
#include "rlfile/rlstream.h"

// Loads file name into fi for the columns of c_list (completed in place when empty); streamed
// into st when st is given (no data block: the RL writer reads the columns again as it writes
// them). Then, when list_name is given, creates the status-data list there in list (an
// existing one refused unless over; standard output when dash says so); then stores the
// status data: the store allocated and filled, the list's lines written, the blocks' rows
// taken out and the sweeps found.
void load_and_store(const char *name, FileInfo *fi, IndexList *c_list, rl_stream *st, const char *list_name,
                    int over, outfile *list, dash_rule dash = DASH_IS_FILE);
