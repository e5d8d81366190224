// rlload.cc -- the rlload program: plays the host, calls LOADRLFILE once and dumps what the
// host holds, or runs a batch of such runs, each in a process of its own, or describes
// recordings through the reading API (--info). A fatal error inside the plug-in ends the
// process with status 1.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/driveropts.h"
#include "driver/facts_api.h"
#include "driver/info.h"
#include "driver/warnings.h"
#include "emuhost/emuhost.h"
#include "entry/loadrlfile.h"

static emu_host the_host;

// Creates folder dir and the folders above it that are missing; an error shows when the dumps
// are written.
static void make_folders(const std::string &dir)
{
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
        mkdir(dir.substr(0, at).c_str(), 0777);
    mkdir(dir.c_str(), 0777);
}

static intptr_t host_proc(host_window *w, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    return emu_handle((emu_host *)w->ctx, msg, wparam, lparam);
}

int main(int argc, char **argv)
{
    driver_opts o;
    int status = driver_begin(argc, argv, &o, &the_host);
    if (status == -2)
        return run_batch(o, make_folders);
    if (status == -3)
        return run_info(o);
    if (status >= 0)
        return status;
    host_window window{host_proc, &the_host};
    // Learnt before the run, which may replace its own input.
    std::string warnings = run_warnings(o.line, api_facts);
    std::vector<char> line(o.line.begin(), o.line.end());
    line.push_back('\0');
    LOADRLFILE(&window, line.data());
    status = driver_end(o, &the_host, make_folders);
    fputs(warnings.c_str(), stderr);
    return status;
}
