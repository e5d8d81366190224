// spawn.h -- the processes of a batch: this program started again for one input, in a folder
// of its choosing, its standard output and error going into a log file of its own; the waits
// for them; and the few facts about the machine, the files and the terminal that a batch needs.
#pragma once

#include <csignal>
#include <string>
#include <vector>

struct proc {
    long long id = 0;  // the process id (Windows: also the handle below)
    void *handle = nullptr;
};

// The path of the running program, to start it again.
std::string self_path();

// A run's log: a new empty file in the temporary folder that has no name from the start (POSIX:
// removed at once; Windows: deleted when its last handle closes), so that nothing of it is left
// however the batch ends, a kill included.
struct run_log {
    long long fd = -1;      // POSIX: the descriptor
    void *handle = nullptr; // Windows: the handle
};
// False when no such file can be made.
bool log_open(run_log *log);
// What the run wrote into it, whole.
std::string log_read(const run_log &log);
void log_close(run_log *log);

// Starts program with args in folder dir ("" = the current folder), standard input from the
// null device, standard output and error into log. The run ends with this process: on POSIX
// it gets SIGTERM when this process ends, however it ends, and so drops its outputs on their
// way. On failure returns false with the reason in *err.
bool proc_start(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const run_log &log, proc *p, std::string *err);

// Waits at most ms milliseconds for one of procs to end. Returns its index, with its exit
// status in *status (128 + the signal for one ended by a signal), or -1 when none ended, or
// as soon as *cut is set (an interrupt to pass on; cut may be null).
int proc_wait(const std::vector<proc> &procs, int ms, int *status, const volatile sig_atomic_t *cut);

// Passes an interrupt (signal sig) on to a running process.
void proc_interrupt(const proc &p, int sig);

// The file a run opens for name (the name as the plug-in reads it: lower case): on POSIX, where
// it does not exist as written, found without regard to case as the plug-in finds it.
std::string file_as_found(const std::string &name);

// Whether path is a regular file, and then when it was last changed in *when (a count that
// only compares: nanoseconds on POSIX, 100 ns on Windows).
bool regular_file(const std::string &path, long long *when);

// The cores this process may run on (at least 1), whether standard error is a terminal and
// its width in columns, an absolute form of a path, and the time in seconds.
int core_count();
bool stderr_terminal();
int terminal_width();
std::string absolute_path(const std::string &path);
double now_seconds();
