// driveropts.cc -- the driver's options and its manual.
#include "driver/driveropts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emuhost/emuhost.h"

#ifndef RLLOAD_VERSION
#define RLLOAD_VERSION "0.0.0"
#endif

std::string join_args(const std::vector<std::string> &args)
{
    std::string line;
    for (size_t i = 0; i < args.size(); i++) {
        if (i)
            line += ' ';
        const std::string &a = args[i];
        if (a.empty() || a.find(' ') != std::string::npos)
            line += "\"" + a + "\"";
        else
            line += a;
    }
    return line;
}

std::string parse_driver_args(int argc, char **argv, driver_opts *o)
{
    int i = 1;
    bool have_line = false;
    for (; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--") == 0) {
            i++;
            break;
        }
        if (strncmp(a, "--", 2) != 0)
            break;
        if (strcmp(a, "--help") == 0) {
            o->help = true;
        } else if (strcmp(a, "--version") == 0) {
            o->version = true;
        } else if (strcmp(a, "--host-dir") == 0 || strcmp(a, "--host-log") == 0 ||
                   strcmp(a, "--line") == 0) {
            if (i + 1 >= argc)
                return std::string(a) + " needs a value";
            std::string v = argv[++i];
            if (strcmp(a, "--host-dir") == 0) {
                o->host_dir = v;
            } else if (strcmp(a, "--host-log") == 0) {
                o->host_log = v;
            } else {
                o->line = v;
                have_line = true;
            }
        } else {
            return std::string("unknown driver option ") + a;
        }
    }
    std::vector<std::string> rest(argv + i, argv + argc);
    if (have_line) {
        if (!rest.empty())
            return "--line takes the whole command line: no argument may follow it";
    } else {
        o->line = join_args(rest);
    }
    return "";
}

std::string driver_help(const char *prog)
{
    std::string p = prog;
    return "Usage: " + p + " [--host-dir DIR] [--host-log FILE] ARG...\n"
           "       " + p + " [--host-dir DIR] [--host-log FILE] --line TEXT\n"
           "       " + p + " --help | --version\n"
           "\n"
           "Plays the host application for the rlload plug-in: joins the ARGs into one\n"
           "command line (an empty ARG or one holding a space is quoted), calls LOADRLFILE\n"
           "once, then writes the host's worksheets (DIR/<name>.csv) and notes pages\n"
           "(DIR/<name>.txt). Exit status 0 after a run that returned, 1 when the run ended\n"
           "with an error, 2 when the driver's own command line is wrong.\n"
           "\n"
           "Driver options (first, each beginning with two dashes; -- ends them):\n"
           "  --host-dir DIR   folder for the worksheet and notes dumps (default: .)\n"
           "  --host-log FILE  log every host message: CMD, ADDR and DONE lines\n"
           "  --line TEXT      pass TEXT byte for byte as the command line\n"
           "  --help, --version\n"
           "\n"
           "Plug-in options (the command line is lower-cased before it is read):\n"
           "  [-file] RL_file        the RL file to read (or as the first argument)\n"
           "  -comfile FILE          run a command file instead (LOAD, SAVE, SAVETEXT, ...)\n"
           "  -textfile FILE         delimited text for the host (CR LF)\n"
           "  -ofile NAME            a new RL file, written as NAME,510 (wins over -textfile)\n"
           "  -sdfile FILE           list of the status-data blocks\n"
           "  -headerfile FILE       the file's header lines\n"
           "  -logfile FILE          append messages here instead of standard error\n"
           "  -col LIST, -swp LIST   columns to load; sweeps (reported only)\n"
           "  -ocol LIST, -oswp LIST columns and sweeps to output\n"
           "  -del TEXT, -blankdel   delimiter line of the text output (no status data)\n"
           "  -sep TEXT              field separator (\\t for a tab; default a tab)\n"
           "  -sditem N              status-data item N (from 1) as the first text column\n"
           "  -debug N               message level: 0 errors, 1 progress (default), 3 traces\n"
           "  -over                  allow existing RL and list files to be replaced\n"
           "  -origin                messages and worksheets go to the host\n"
           "  -wks NAME, -wksinfo NAME, -wksnotes NAME   host worksheets and notes page\n"
           "  -cmdline TEXT          accepted and ignored\n"
           "LIST: numbers from 1 joined by commas, ranges [first:last] or [first:step:last],\n"
           "# for the last possible number, #-N for N before it.\n";
}

std::string driver_version()
{
    return std::string("rlload ") + RLLOAD_VERSION + "\n";
}

// The driver's messages name the rlload program on every platform, so that both read the same.
static const char *const prog = "rlload";

int driver_begin(int argc, char **argv, driver_opts *o, emu_host *h)
{
    std::string err = parse_driver_args(argc, argv, o);
    if (!err.empty()) {
        fprintf(stderr, "%s: %s\n%s", prog, err.c_str(), driver_help(prog).c_str());
        return 2;
    }
    if (o->help) {
        fputs(driver_help(prog).c_str(), stdout);
        return 0;
    }
    if (o->version) {
        fputs(driver_version().c_str(), stdout);
        return 0;
    }
    if (!o->host_log.empty()) {
        h->log = fopen(o->host_log.c_str(), "wb");
        if (h->log == nullptr) {
            fprintf(stderr, "%s: cannot create host log %s: %s\n", prog, o->host_log.c_str(), strerror(errno));
            return 2;
        }
    }
    return -1;
}

int driver_end(const driver_opts &o, emu_host *h, void (*make_folders)(const std::string &dir))
{
    fflush(stdout);
    int status = 0;
    if (!h->worksheets.empty() || !h->notes.empty()) {
        if (!o.host_dir.empty())
            make_folders(o.host_dir);
        if (!emu_dump(h, o.host_dir)) {
            fprintf(stderr, "%s: cannot write the host dumps into %s: %s\n", prog,
                    o.host_dir.empty() ? "." : o.host_dir.c_str(), strerror(errno));
            status = 2;
        }
    }
    if (h->log) {
        fclose(h->log);
        h->log = nullptr;
    }
    return status;
}
