// driveropts.h -- the driver's own options, shared by the rlload program and the Win32 host
// program: --host-dir, --host-log, --line, --quiet, --verbose, the batch options, --info,
// --help, --version; the joining of the remaining arguments into the plug-in's command line;
// the usage texts; and the start and end of a single run.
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
    bool usage = false;       // nothing to run: no ARG and no --line
    bool quiet = true;        // hold the run's log back unless the run fails
    // --info FILE...: what each file holds, as text or (--json) as JSON.
    bool info = false;
    bool json = false;
    // Batch: --each FILE... -- ARG...
    bool each = false;
    int jobs = 0;             // at most this many runs at a time (0: one per core)
    std::string out_dir;      // the runs start in this folder ("" = the current one)
    bool skip_existing = false; // files whose outputs are all there and up to date are skipped
    std::string summary;      // the batch's results as a CSV file, or "" for none
    std::vector<std::string> files; // the FILEs of a batch or of --info
    std::vector<std::string> args;  // the ARGs (in a batch with placeholders unexpanded)
};

// Reads argv: the driver's options (those beginning with two dashes, as --opt value or
// --opt=value) anywhere up to a "--", the other words in their order the plug-in's, a value
// of one of the plug-in's own options taken whatever it is. Returns "" on success, or a
// message for a command line the driver cannot use.
std::string parse_driver_args(int argc, char **argv, driver_opts *o);

// Joins args with single spaces; an argument that is empty or holds a space is quoted.
std::string join_args(const std::vector<std::string> &args);

struct emu_host;

// Reads argv and does all that needs no plug-in: a bad driver command line (a line saying
// what is wrong, status 2), nothing to run (the usage on standard error, status 2), --help and
// --version (status 0, or 1 when standard output cannot be written), the hint about words of
// the plug-in's command line that are no option, the host log created empty, and (quiet) the
// run's log held back. Returns -1 when a single run follows, -2 when a batch follows, -3 for
// --info, otherwise the exit status.
int driver_begin(int argc, char **argv, driver_opts *o, emu_host *h);

// After a run that returned: the held-back log dropped (or shown, when the host had to refuse
// the plug-in storage), the worksheets and notes pages dumped into o.host_dir, which
// make_folders creates with the folders above it, each dump under another name than its own
// named on standard error; the host log closed. Returns the exit status (0, or 1 when the
// dumps cannot be written).
int driver_end(const driver_opts &o, emu_host *h, void (*make_folders)(const std::string &dir));

// The --help text, and the shorter usage that a bare rlload shows.
std::string driver_help(const char *prog);
std::string driver_usage(const char *prog);

// The --version text.
std::string driver_version();

// Standard output flushed and closed, as the GNU tools end: 0, or 1 with a message on standard
// error when what was written did not all get there (a full disk, a closed pipe).
int close_stdout();
