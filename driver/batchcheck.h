// batchcheck.h -- the batches refused before they start, since they would lose outputs: two
// runs that would read or write the same file (two inputs of one name in different folders
// named by {stem} alone, two names that differ only in case, which the plug-in lower-cases),
// and one host log for every run.
#pragma once

#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/outputs.h"

struct driver_opts;

// "" when the batch of o, with inputs and the files of each run, may go ahead; else why not.
std::string batch_refusal(const driver_opts &o, const std::vector<batch_input> &inputs,
                          const std::vector<run_files> &files);

// Whether the outputs of a run that starts in folder ("" = the current one) are all there,
// regular files none older than its input: the run has nothing left to do.
bool outputs_current(const run_files &f, const std::string &folder);
