// batch.h -- batch conversion: the plug-in run once per input file, each run in a process of
// its own (so a fatal error ends only that file's run), a few at a time, with one result line
// per file, a progress bar on a terminal, a summary at the end, files whose outputs are up to
// date skipped when asked, and a clean stop on Ctrl-C.
#pragma once

#include <string>
#include <vector>

struct driver_opts;

// The placeholders of one input: {} the file as given (absolute when the runs start in
// another folder), {stem} its name without folder and last extension, {dir} its folder.
struct batch_input {
    std::string file, stem, dir;
};
batch_input batch_placeholders(const std::string &file, bool absolute);

// Replaces every {}, {stem} and {dir} in text.
std::string batch_expand(const std::string &text, const batch_input &in);

// The ARGs of one run: the template expanded, with {} put first when the template has none.
std::vector<std::string> batch_args(const std::vector<std::string> &args, const batch_input &in);

// What became of one FILE of a batch.
enum batch_outcome { NOT_STARTED, CONVERTED, SKIPPED, FAILED, INTERRUPTED };
struct batch_result {
    batch_outcome outcome = NOT_STARTED;
    std::string message; // of a failed run: the last message of its log
};

// Runs the batch that o describes. Returns the exit status: 0 when every file converted,
// 1 when any failed, 2 for a batch that cannot be run as given; an interrupted batch ends
// the process as the interrupt would once its running conversions have ended.
int run_batch(const driver_opts &o, void (*make_folders)(const std::string &dir));
