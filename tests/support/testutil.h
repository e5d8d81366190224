// testutil.h -- what the tests share: a fresh temporary folder per test, whole-file reads and
// writes, an in-process run of LOADRLFILE with the fatal hook installed and the log captured,
// and a run of the real driver program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emuhost/emuhost.h"

std::string read_file(const std::string &path);
// The whole contents of a stream that was written, read from its start.
std::string stream_text(FILE *fp);
void write_file(const std::string &path, const std::string &bytes);
bool file_present(const std::string &path);

// Thrown by the fatal hook that run_plugin installs.
struct fatal_thrown {};

// Installs a fatal hook that throws fatal_thrown (for unit tests of fatal paths).
void install_throwing_hook();

// Puts the run's state as a call of LOADRLFILE finds it (reset_run_state: no host, standard
// error, not -origin mode, an empty status-data store) at the given debug level. capture_run
// keeps whatever the test has set.
void reset_channel(int level = 0);

struct run_result {
    int status = 0;     // 0: LOADRLFILE returned; 1: the run ended through the fatal routine
    std::string log;    // what went to standard error (the log stream) during the call
    std::string out;    // what went to standard output (the emulated host's "type" texts)
};

// Calls LOADRLFILE in-process with cmdline and the emulated host h (0: a fresh one), with
// the fatal hook installed and standard error and output captured.
run_result run_plugin(const std::string &cmdline, emu_host *h = nullptr);

// Runs f with standard error captured (fatal hook installed); status 1 when it ended fatally.
template <class F>
run_result capture_run(F f);
run_result capture_begin_end(void (*fn)(void *), void *ctx);
template <class F>
run_result capture_run(F f)
{
    return capture_begin_end([](void *c) { (*(F *)c)(); }, &f);
}

// A test fixture that gives each test a fresh temporary folder as the current folder;
// kept afterwards when RLLOAD_KEEP_TEMP is set.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;     // the folder, absolute
    std::string olddir;
};

struct driver_result {
    int status = -1;       // the exit status, or 128 + the signal that ended the program
    std::string out, err;
    long peak_kib = 0;     // the program's peak resident memory
};

// Runs the rlload driver (or the program named by RLLOAD_DRIVER_CMD, words split at spaces,
// such as "wine /path/rlload_host.exe") with args in the current folder. The cases compare the
// plug-in's log, so the run shows it as it goes (--verbose first), and the driver's hint about
// a word that is no option, which comes before it, and its warnings, which follow it, are left
// out; run_driver_as_given passes args alone and keeps all.
driver_result run_driver(const std::vector<std::string> &args);
driver_result run_driver_as_given(const std::vector<std::string> &args);

// run_driver where no thread can be started: the program runs under a limit of one process
// for its user (as the user nobody when this process runs as root, whom the limit would not
// bind; the current folder is then opened to all, and the folders above it must let nobody
// through). False, with *r the run's result or nothing run, where that cannot be arranged: the
// program of RLLOAD_DRIVER_CMD (wine needs threads of its own), or a user that cannot be taken.
bool run_driver_without_threads(const std::vector<std::string> &args, driver_result *r);

// The same run in the background, for a case that watches or ends it while it runs.
struct driver_process {
    int pid = -1;
    std::string outname, errname;
    bool as_given = false;
};
// Starts the run (with --verbose first, as run_driver; start_driver_as_given with args
// alone); in_fd (or /dev/null when -1) becomes its standard input, and a file_limit above 0
// caps the size of every file it writes, as a full disk would (SIGXFSZ ignored, so a write
// past it fails).
driver_process start_driver(const std::vector<std::string> &args, int in_fd = -1, long file_limit = 0);
driver_process start_driver_as_given(const std::vector<std::string> &args, int in_fd = -1, long file_limit = 0);
// A run whose standard streams are descriptors of the test's (a pipe, a socket, a file
// opened for appending): each of in, out and err that is not -1 is passed as it is (its
// driver_result text then stays empty; the test's other descriptors should be close-on-exec,
// so that the run holds no end of a pipe but its own), and the run starts with SIGPIPE as a
// shell gives it (the default), or ignored. The args are passed alone, as by
// start_driver_as_given.
struct driver_stdio {
    int in = -1, out = -1, err = -1;
    bool ignore_sigpipe = false;
};
driver_process start_driver_stdio(const std::vector<std::string> &args, const driver_stdio &io);
// Waits for a started run to end.
driver_result wait_driver(driver_process &p);
// The same for a run that might wait for ever, which is the fault a case looks for: a run that
// has not ended within deadline_ms is killed, and the case fails.
driver_result wait_driver_within(driver_process &p, int deadline_ms);

// Replaces every hexadecimal or decimal address-like field after the given markers with "#":
// for comparing logs that print memory addresses.
std::string mask_addresses(std::string text);

// The names in folder dir (not "." and ".."), sorted; none when it cannot be read.
std::vector<std::string> folder_names(const std::string &dir);

// The temporary output files (".<name>.rlload-tmp.<random>") left in folder dir: a run that
// ended, however it ended, leaves none; only a killed one may.
std::vector<std::string> temp_files(const std::string &dir = ".");
