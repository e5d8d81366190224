// spawn.h -- the processes of a batch: this program started again for one input, in a folder
// of its choosing, its standard output and error going into a log file; the waits for them;
// and the few facts about the machine and the terminal that a batch needs.
#pragma once

#include <string>
#include <vector>

struct proc {
    long long id = 0;  // the process id (Windows: also the handle below)
    void *handle = nullptr;
};

// The path of the running program, to start it again.
std::string self_path();

// Starts program with args in folder dir ("" = the current folder), standard input from the
// null device, standard output and error appended to the file log. On failure returns false
// with the reason in *err.
bool proc_start(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const std::string &log, proc *p, std::string *err);

// Waits at most ms milliseconds for one of procs to end. Returns its index, with its exit
// status in *status (128 + the signal for one ended by a signal), or -1 when none ended.
int proc_wait(const std::vector<proc> &procs, int ms, int *status);

// Passes an interrupt (signal sig) on to a running process.
void proc_interrupt(const proc &p, int sig);

// A new empty file for a run's log, in the temporary folder; "" when none can be made.
std::string temp_log_file();
void remove_file(const std::string &path);

// The cores this process may run on (at least 1), whether standard error is a terminal and
// its width in columns, an absolute form of a path, and the time in seconds.
int core_count();
bool stderr_terminal();
int terminal_width();
std::string absolute_path(const std::string &path);
double now_seconds();
