// driveropts.h -- the driver's own options, shared by the rlload program and the Win32 host
// program: --host-dir, --host-log, --line, --quiet, --verbose, the batch options, --help,
// --version; the joining of the remaining arguments into the plug-in's command line; and the
// start and end of a single run.
#pragma once

#include <string>
#include <vector>

struct driver_opts {
    std::string host_dir;     // where worksheets and notes pages are dumped ("" = current folder)
    std::string host_log;     // the host log file, or "" for none
    std::string line;         // the plug-in's command line
    bool have_line = false;   // given with --line
    bool help = false;
    bool version = false;
    bool quiet = true;        // hold the run's log back unless the run fails
    // Batch: --each FILE... -- ARG...
    bool each = false;
    int jobs = 0;             // at most this many runs at a time (0: one per core)
    std::string out_dir;      // the runs start in this folder ("" = the current one)
    std::vector<std::string> files;
    std::vector<std::string> args; // the ARGs, placeholders unexpanded
};

// Reads argv. Returns "" on success, or a message for a command line the driver cannot use.
std::string parse_driver_args(int argc, char **argv, driver_opts *o);

// Joins args with single spaces; an argument that is empty or holds a space is quoted.
std::string join_args(const std::vector<std::string> &args);

struct emu_host;

// Reads argv and does all that needs no plug-in: a bad driver command line (status 2, with the
// help), --help and --version (status 0), the hint about words of the plug-in's command line
// that are no option, the host log created empty, and (quiet) the run's log held back.
// Returns -1 when a single run follows, -2 when a batch follows, otherwise the exit status.
int driver_begin(int argc, char **argv, driver_opts *o, emu_host *h);

// After a run that returned: the held-back log dropped (or shown, when the host had to refuse
// the plug-in storage), the worksheets and notes pages dumped into o.host_dir, which
// make_folders creates with the folders above it, each dump under another name than its own
// named on standard error; the host log closed. Returns the exit status (0, or 1 when the
// dumps cannot be written).
int driver_end(const driver_opts &o, emu_host *h, void (*make_folders)(const std::string &dir));

// The --help text.
std::string driver_help(const char *prog);

// The --version text.
std::string driver_version();
