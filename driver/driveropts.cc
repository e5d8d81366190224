// driveropts.cc -- the driver's options and its manual.
#include "driver/driveropts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/hint.h"
#include "driver/holdlog.h"
#include "driver/interrupt.h"
#include "emuhost/emuhost.h"
#include "rlload/version.h"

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

// A word the driver takes as one of its own options.
static bool driver_word(const char *a)
{
    return strncmp(a, "--", 2) == 0;
}

std::string parse_driver_args(int argc, char **argv, driver_opts *o)
{
    int i = 1;
    bool have_jobs = false;
    for (; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--") == 0) {
            i++;
            break;
        }
        if (!driver_word(a)) {
            // In a batch the words up to "--" are its input files.
            if (o->each) {
                o->files.push_back(a);
                continue;
            }
            break;
        }
        if (strcmp(a, "--help") == 0) {
            o->help = true;
        } else if (strcmp(a, "--version") == 0) {
            o->version = true;
        } else if (strcmp(a, "--quiet") == 0) {
            o->quiet = true;
        } else if (strcmp(a, "--verbose") == 0) {
            o->quiet = false;
        } else if (strcmp(a, "--each") == 0) {
            o->each = true;
        } else if (strcmp(a, "--host-dir") == 0 || strcmp(a, "--host-log") == 0 ||
                   strcmp(a, "--line") == 0 || strcmp(a, "--jobs") == 0 || strcmp(a, "--out-dir") == 0) {
            if (i + 1 >= argc)
                return std::string(a) + " needs a value";
            std::string v = argv[++i];
            if (strcmp(a, "--host-dir") == 0) {
                o->host_dir = v;
            } else if (strcmp(a, "--host-log") == 0) {
                o->host_log = v;
            } else if (strcmp(a, "--line") == 0) {
                o->line = v;
                o->have_line = true;
            } else if (strcmp(a, "--out-dir") == 0) {
                if (v.empty())
                    return "--out-dir needs a folder";
                o->out_dir = v;
            } else {
                char *end = nullptr;
                long n = strtol(v.c_str(), &end, 10);
                if (v.empty() || *end != '\0' || n < 1 || n > 1024)
                    return "--jobs takes a number from 1 to 1024, not " + v;
                o->jobs = (int)n;
                have_jobs = true;
            }
        } else {
            return std::string("unknown driver option ") + a;
        }
    }
    std::vector<std::string> rest(argv + i, argv + argc);
    if (o->help || o->version)
        return "";
    if (o->each) {
        if (o->have_line)
            return "--line cannot be used with --each: the ARGs follow the --";
        if (o->files.empty())
            return "--each needs at least one FILE";
        o->args = rest;
        return "";
    }
    if (have_jobs || !o->out_dir.empty())
        return std::string(have_jobs ? "--jobs" : "--out-dir") + " needs --each";
    if (o->have_line) {
        if (!rest.empty())
            return "--line takes the whole command line: no argument may follow it";
    } else {
        o->args = rest;
        o->line = join_args(rest);
    }
    return "";
}

std::string driver_help(const char *prog)
{
    std::string p = prog;
    return "Usage: " + p + " [OPTION...] ARG...\n"
           "       " + p + " [OPTION...] --line TEXT\n"
           "       " + p + " [OPTION...] --each [--jobs N] [--out-dir DIR] FILE... [-- ARG...]\n"
           "       " + p + " --help | --version\n"
           "\n"
           "Plays the host application for the rlload plug-in: joins the ARGs into one\n"
           "command line (an empty ARG or one holding a space is quoted), calls LOADRLFILE\n"
           "once, then writes the host's worksheets (DIR/<name>.csv) and notes pages\n"
           "(DIR/<name>.txt). A run that succeeds prints nothing unless --verbose is given,\n"
           "but a warning for each option that did nothing; one that fails shows its whole\n"
           "log on standard error. Exit status 0 after a run\n"
           "that returned, 1 when the run ended with an error, 2 when the driver's own\n"
           "command line is wrong.\n"
           "\n"
           "Driver options (first, each beginning with two dashes; -- ends them):\n"
           "  --host-dir DIR   folder for the worksheet and notes dumps (default: .)\n"
           "  --host-log FILE  log every host message: CMD, ADDR and DONE lines\n"
           "  --line TEXT      pass TEXT byte for byte as the command line\n"
           "  --quiet          hold the run's log back; show it whole only if the run fails\n"
           "                   (the default)\n"
           "  --verbose        show the run's log as it goes (what -debug asks for included)\n"
           "  --help, --version\n"
           "\n"
           "Batch conversion, each FILE in a run and a process of its own (the FILEs follow\n"
           "--each, the ARGs the --):\n"
           "  --each           run the plug-in once per FILE with the ARGs, in which {} is the\n"
           "                   FILE, {stem} its name without folder and extension and {dir}\n"
           "                   its folder (the same in --host-dir and --host-log); without {}\n"
           "                   in the ARGs the FILE comes first. One line per FILE: converted,\n"
           "                   or the last message of its failed run; a progress bar when\n"
           "                   standard error is a terminal. Exit status 1 when any FILE\n"
           "                   failed. The dumps go to --host-dir, {stem} by default.\n"
           "  --jobs N         at most N runs at a time (default: one per core)\n"
           "  --out-dir DIR    every run starts in DIR (made if missing), so relative output\n"
           "                   names land there; {} and {dir} are then absolute\n"
           "  Ctrl-C ends the running conversions and leaves no output half written.\n"
           "  Example: " + p + " --each --out-dir txt data/*.rl -- {} -textfile {stem}.txt\n"
           "\n"
           "Plug-in options (the command line is lower-cased before it is read; a word that\n"
           "is no option is named on standard error before the run):\n"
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
    return std::string("rlload ") + RLLOAD_VERSION_STRING + "\n";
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
    if (o->each)
        return -2;
    std::string hint = option_hint(o->line);
    if (!hint.empty())
        fprintf(stderr, "%s: %s; see %s --help\n", prog, hint.c_str(), prog);
    if (!o->host_log.empty()) {
        h->log = fopen(o->host_log.c_str(), "wb");
        if (h->log == nullptr) {
            fprintf(stderr, "%s: cannot create host log %s: %s\n", prog, o->host_log.c_str(), strerror(errno));
            return 2;
        }
    }
    // The host's echo of the plug-in's messages is the run's log too, and is held with it.
    if (o->quiet && hold_begin())
        h->out = stderr;
    catch_run_interrupts();
    return -1;
}

int driver_end(const driver_opts &o, emu_host *h, void (*make_folders)(const std::string &dir))
{
    fflush(stdout);
    // A refused address request is an error the plug-in reports and goes on from: its data
    // are missing from the dump, so the log that says so is shown.
    hold_end(h->denied > 0);
    h->out = stdout;
    int status = 0;
    if (!h->worksheets.empty() || !h->notes.empty()) {
        if (!o.host_dir.empty())
            make_folders(o.host_dir);
        std::vector<emu_renamed> renamed;
        bool ok = emu_dump(h, o.host_dir, &renamed);
        int e = errno;
        for (auto &r : renamed)
            fprintf(stderr, "%s: %s %s dumped as %s\n", prog,
                    r.notes ? "notes page" : "worksheet", r.name.c_str(), r.file.c_str());
        if (!ok) {
            fprintf(stderr, "%s: cannot write the host dumps into %s: %s\n", prog,
                    o.host_dir.empty() ? "." : o.host_dir.c_str(), strerror(e));
            status = 1;
        }
    }
    if (h->log) {
        fclose(h->log);
        h->log = nullptr;
    }
    return status;
}
