// fuzz_common.h -- what every fuzz target shares: a scratch folder that every named file is
// confined to, the fatal hook that turns the end of a run into an exception, a silent log
// and host, and the cap on the input size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emuhost/emuhost.h"
#include "platform/platform.h"

enum { FUZZ_MAX_INPUT = 256 * 1024 };

struct fuzz_fatal {};

// Sets up once: scratch folder (its path returned), sandbox, hook, silent streams.
const std::string &fuzz_init();

// A fresh emulated host that prints nothing, and its window.
struct fuzz_host {
    emu_host host;
    host_window win;
    fuzz_host();
    ~fuzz_host();
};

// Writes bytes to a file in the scratch folder (name relative to it).
void fuzz_put(const std::string &name, const uint8_t *data, size_t size);
void fuzz_put(const std::string &name, const std::string &bytes);

// Removes every file in the scratch folder but those named in keep (comma-separated).
void fuzz_clean(const char *keep);

// Runs f; a fatal end of the run is caught. Returns false when the run ended fatally.
template <class F>
bool fuzz_run(F f)
{
    try {
        f();
        return true;
    } catch (const fuzz_fatal &) {
        return false;
    }
}

// A small valid RL file: two columns, status data with two sweeps, a header line.
std::string fuzz_small_rl();
