// outputs.h -- the files one run of the plug-in reads and writes, read from its command line
// as the plug-in reads it: for a batch, which refuses two runs that would read or write the
// same file and skips a file whose outputs are all there.
#pragma once

#include <string>
#include <vector>

struct run_files {
    std::string input;                // what the run reads, as the plug-in names it (lower case)
    std::vector<std::string> outputs; // the plug-in's files it writes, so named
    std::vector<std::string> dumps;   // the host's dumps it makes, in host_dir, as the host names them
    // Whether those are all the files it writes: not for a command file's run, one whose line
    // does not read, or one with an output that is no file of its own (-, a device).
    bool known = true;
};

// The files of a run with the plug-in's ARGs args, dumping into host_dir ("" = its folder).
run_files files_of_run(const std::vector<std::string> &args, const std::string &host_dir);
