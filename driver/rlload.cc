// rlload.cc -- the rlload program: plays the host, calls LOADRLFILE once and dumps what the
// host holds. A fatal error inside the plug-in ends the process with status 1.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driveropts.h"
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
    std::string err = parse_driver_args(argc, argv, &o);
    if (!err.empty()) {
        fprintf(stderr, "rlload: %s\n%s", err.c_str(), driver_help("rlload").c_str());
        return 2;
    }
    if (o.help) {
        fputs(driver_help("rlload").c_str(), stdout);
        return 0;
    }
    if (o.version) {
        fputs(driver_version().c_str(), stdout);
        return 0;
    }
    if (!o.host_log.empty()) {
        the_host.log = fopen(o.host_log.c_str(), "wb");
        if (the_host.log == nullptr) {
            fprintf(stderr, "rlload: cannot create host log %s: %s\n", o.host_log.c_str(), strerror(errno));
            return 2;
        }
    }
    host_window window{host_proc, &the_host};
    std::vector<char> line(o.line.begin(), o.line.end());
    line.push_back('\0');
    LOADRLFILE(&window, line.data());
    fflush(stdout);
    if (!the_host.worksheets.empty() || !the_host.notes.empty()) {
        if (!o.host_dir.empty())
            make_folders(o.host_dir);
        if (!emu_dump(&the_host, o.host_dir)) {
            fprintf(stderr, "rlload: cannot write the host dumps into %s: %s\n",
                    o.host_dir.empty() ? "." : o.host_dir.c_str(), strerror(errno));
            return 2;
        }
    }
    if (the_host.log)
        fclose(the_host.log);
    return 0;
}
