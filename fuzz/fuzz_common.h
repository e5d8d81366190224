// fuzz_common.h -- what every fuzz target shares: a scratch folder that every named file is
// confined to, the fatal hook that turns the end of a run into an exception, a silent log
// and host, the checks that a run, however it ended, released what it held, and the cap on
// the input size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emuhost/emuhost.h"
#include "platform/platform.h"

enum { FUZZ_MAX_INPUT = 256 * 1024 };

struct fuzz_fatal {};

// Sets up once: scratch folder (its absolute path returned), sandbox, hook, silent streams.
// The current folder is left alone: the fuzzing engine reads and writes its corpus by
// relative names.
const std::string &fuzz_init();

// The start of every input: set up (fuzz_init), an empty scratch folder (fuzz_clean), and
// the run's state as a call of LOADRLFILE finds it (reset_run_state, the log on the silent
// stream), whatever the input before left.
void fuzz_begin();

// A fresh emulated host that prints nothing, and its window, made the run's host.
struct fuzz_host {
    emu_host host;
    host_window win;
    fuzz_host();
    ~fuzz_host();
};

// Writes bytes to a file in the scratch folder (name relative to it).
void fuzz_put(const std::string &name, const uint8_t *data, size_t size);
void fuzz_put(const std::string &name, const std::string &bytes);

// Reads a file of the scratch folder whole; false when there is none.
bool fuzz_get(const std::string &name, std::string *bytes);

// Empties the scratch folder, so that no input sees what an earlier one left.
void fuzz_clean();

// Ends the process loudly: a broken invariant is a finding like a sanitizer report.
[[noreturn]] void fuzz_fail(const char *what);
inline void fuzz_check(bool ok, const char *what)
{
    if (!ok)
        fuzz_fail(what);
}

// Open file descriptors of the process: a run that ends, fatally or not, must not leave one
// behind. (A FILE left open is no leak to LeakSanitizer: the C library still lists it.)
int fuzz_open_fds();

// Runs f; a fatal end of the run is caught. Returns false when the run ended fatally. Checks
// afterwards that no file was left open and that the log is back on the silent stream.
bool fuzz_run_checked(void (*fn)(void *), void *ctx);
template <class F>
bool fuzz_run(F f)
{
    return fuzz_run_checked([](void *c) { (*(F *)c)(); }, &f);
}

// A small valid RL file: two columns, status data with two sweeps, a header line.
std::string fuzz_small_rl();
