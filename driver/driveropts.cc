// driveropts.cc -- the driver's options and its manual.
#include "driver/driveropts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/failure.h"
#include "driver/hint.h"
#include "driver/holdlog.h"
#include "driver/interrupt.h"
#include "emuhost/emuhost.h"
#include "rlload/version.h"

// The words run7.rl, -sep and an empty one give run7.rl -sep "", so the empty value keeps its
// place on the line. Only emptiness or a space brings quotes; other characters pass unchanged.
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

namespace {

// The driver's options that take a value.
bool takes_value(const std::string &name)
{
    // A name listed here takes its value after = or from the next word; one not listed is refused
    // when it comes with =. A new option with a value needs its place here, in driver_option_names
    // and in take_option.
    return name == "--host-dir" || name == "--host-log" || name == "--line" || name == "--jobs" ||
           name == "--out-dir" || name == "--summary";
}

bool known(const std::string &name)
{
    for (const std::string &n : driver_option_names)
        if (n == name)
            return true;
    return false;
}

// A plug-in option that takes the next word as its value, whatever that word is.
bool plugin_value_option(const char *a)
{
    // The word is lower-cased first, so -DEL is found as -del; the names in value_option_names
    // must therefore be in the form plugin_case gives.
    std::string w = plugin_case(a);
    for (int k = 0; k < N_VALUE_OPTS; k++)
        if (w == value_option_names[k])
            return true;
    return false;
}

// Takes one driver option and its value; "" or what is wrong.
std::string take_option(const std::string &name, const std::string &v, driver_opts *o)
{
    if (name == "--help") {
        o->help = true;
    } else if (name == "--version") {
        o->version = true;
    } else if (name == "--quiet") {
        o->quiet = true;
    } else if (name == "--verbose") {
        o->quiet = false;
    } else if (name == "--each") {
        o->each = true;
    } else if (name == "--info") {
        o->info = true;
    } else if (name == "--json") {
        o->json = true;
    } else if (name == "--skip-existing") {
        o->skip_existing = true;
    } else if (name == "--host-dir") {
        o->host_dir = v;
    } else if (name == "--host-log") {
        o->host_log = v;
    } else if (name == "--line") {
        o->line = v;
        // Kept apart from the text, so that an empty --line still counts as given and does not
        // bring up the usage.
        o->have_line = true;
    } else if (name == "--out-dir" || name == "--summary") {
        // An empty value is refused because an empty string in these fields means that the option
        // was not given, which the --each check in parse_driver_args relies on.
        if (v.empty())
            return name + (name == "--out-dir" ? " needs a folder" : " needs a file");
        (name == "--out-dir" ? o->out_dir : o->summary) = v;
    } else {
        // --jobs has no branch of its own: a known name without a branch above would be read as a
        // number here, so a new option needs its branch before this one.
        char *end = nullptr;
        long n = strtol(v.c_str(), &end, 10);
        // strtol leaves end at the first character it cannot use, so 4x is refused. An empty text
        // needs its own test, as end then points at its terminator. A number too large for long
        // comes back as the largest or smallest long and fails the range. 0 is refused, which
        // leaves it to mean that no --jobs was given.
        if (v.empty() || *end != '\0' || n < 1 || n > 1024)
            return "--jobs takes a number from 1 to 1024, not " + v;
        o->jobs = (int)n;
    }
    return "";
}

} // namespace

// Works in two stages: the loop sorts the words into driver options, plain and after, stopping at
// the first error, and then the mode is settled in the order help or version, --info, --each,
// single run. Each mode refuses the options that do not fit it. On an error o may be partly filled
// and is not to be used for a run.
std::string parse_driver_args(int argc, char **argv, driver_opts *o)
{
    std::vector<std::string> plain, after; // the words before a "--" and after it
    bool have_jobs = false;
    int i = 1;
    for (; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--") == 0) {
            // Everything behind the first -- is taken unread, a second -- included. When -- is the
            // last word, after stays empty.
            after.assign(argv + i + 1, argv + argc);
            break;
        }
        if (strncmp(a, "--", 2) != 0) {
            plain.push_back(a);
            // "-del --x--" delimits with --x--: the plug-in takes it, not the driver.
            if (plugin_value_option(a) && i + 1 < argc)
                plain.push_back(argv[++i]);
            continue;
        }
        std::string name = a, value;
        // Only the first = splits, so --line=a=b gives the value a=b. A word such as --host-dir=
        // has a value, an empty one, and does not take the next word.
        size_t eq = name.find('=');
        bool has_value = eq != std::string::npos;
        if (has_value) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        if (!known(name)) {
            std::string near = nearest_option(name);
            return "unknown driver option " + name + (near.empty() ? "" : "; did you mean " + near + "?");
        }
        if (takes_value(name)) {
            if (!has_value) {
                if (i + 1 >= argc)
                    return name + " needs a value";
                // The next word is the value even when it begins with dashes or is -- itself, so
                // that -- does not end the driver's options.
                value = argv[++i];
            }
            have_jobs = have_jobs || name == "--jobs";
        } else if (has_value) {
            return name + " takes no value";
        }
        std::string err = take_option(name, value, o);
        if (!err.empty())
            return err;
    }
    // Help and version win over any mix of modes refused below, but not over a bad option found by
    // the loop, such as an unknown name standing before the --.
    if (o->help || o->version)
        return "";
    if (o->info) {
        if (o->each || o->have_line)
            return std::string(o->each ? "--each" : "--line") + " cannot be used with --info";
        o->files = plain;
        // There are no ARGs with --info, so the words after -- are FILEs too; that is how a file
        // whose name begins with two dashes can be given.
        o->files.insert(o->files.end(), after.begin(), after.end());
        if (o->files.empty())
            return "--info needs at least one FILE";
        return "";
    }
    if (o->json)
        return "--json needs --info";
    if (o->each) {
        if (o->have_line)
            return "--line cannot be used with --each: the ARGs follow the --";
        o->files = plain;
        if (o->files.empty())
            return "--each needs at least one FILE";
        // The ARGs may be empty here: batch_args then still puts the FILE on the command line.
        // They stay a list with their placeholders, and o->line is not filled.
        o->args = after;
        return "";
    }
    // Picks the first batch option that was given, for the message. This point is reached only
    // without --each, so any of them is out of place.
    const char *batch_only = have_jobs ? "--jobs" : !o->out_dir.empty() ? "--out-dir"
                             : o->skip_existing ? "--skip-existing" : !o->summary.empty() ? "--summary" : nullptr;
    if (batch_only)
        return std::string(batch_only) + " needs --each";
    // In a single run the -- only ends the driver's options: the words on both sides of it form
    // one command line, in their order.
    std::vector<std::string> rest = plain;
    rest.insert(rest.end(), after.begin(), after.end());
    if (o->have_line) {
        if (!rest.empty())
            return "--line takes the whole command line: no argument may be given with it";
    } else {
        o->args = rest;
        o->line = join_args(rest);
        // An empty line would only bring the plug-in's usage: the driver's is more use.
        o->usage = rest.empty();
    }
    return "";
}

std::string driver_help(const char *prog)
{
    std::string p = prog;
    // The text is one string of adjacent literals, so each line needs its own \n. It repeats rules
    // kept elsewhere, such as the quoting in join_args and the exit statuses of driver_begin, and
    // has to change along with them.
    return "Usage: " + p + " [OPTION...] ARG...\n"
           "       " + p + " [OPTION...] --line TEXT\n"
           "       " + p + " [OPTION...] --each [--jobs N] [--out-dir DIR] FILE... [-- ARG...]\n"
           "       " + p + " --info [--json] FILE...\n"
           "       " + p + " --help | --version\n"
           "\n"
           "Plays the host application for the rlload plug-in: joins the ARGs into one\n"
           "command line (an empty ARG or one holding a space is quoted), calls LOADRLFILE\n"
           "once, then writes the host's worksheets (DIR/<name>.csv) and notes pages\n"
           "(DIR/<name>.txt). A run that succeeds prints nothing unless --verbose is given,\n"
           "but a warning for each option that did nothing; one that fails says why in one\n"
           "line on standard error.\n"
           "\n"
           "Driver options (each beginning with two dashes, anywhere before a --, as\n"
           "--opt VALUE or --opt=VALUE; after -- every word is the plug-in's):\n"
           "  --host-dir DIR   folder for the worksheet and notes dumps (default: .)\n"
           "  --host-log FILE  log every host message: CMD, ADDR and DONE lines\n"
           "  --line TEXT      pass TEXT byte for byte as the command line\n"
           "  --quiet          hold the run's log back; if the run fails, show the message\n"
           "                   that ended it (the default)\n"
           "  --verbose        show the run's log as it goes (what -debug asks for included)\n"
           "  --info FILE...   what each recording holds (format, columns, rows, status\n"
           "                   data, sweeps, header lines), read without converting it\n"
           "  --json           with --info: one JSON object per file, one per line\n"
           "  --help, --version\n"
           "\n"
           "Batch conversion, each FILE in a run and a process of its own (the FILEs follow\n"
           "--each, the ARGs the --):\n"
           "  --each           run the plug-in once per FILE with the ARGs, in which {} is the\n"
           "                   FILE, {stem} its name without folder and extension and {dir}\n"
           "                   its folder (the same in --host-dir and --host-log); without {}\n"
           "                   in the ARGs the FILE comes first. One line per FILE: converted,\n"
           "                   skipped, or the last message of its failed run; a progress bar\n"
           "                   when standard error is a terminal; a summary at the end.\n"
           "                   The dumps go to --host-dir, {stem} by default.\n"
           "  --jobs N         at most N runs at a time (default: one per core)\n"
           "  --out-dir DIR    every run starts in DIR (made if missing), so relative output\n"
           "                   names land there; {} and {dir} are then absolute\n"
           "  --skip-existing  skip a FILE whose outputs all exist and are not older than it\n"
           "  --summary FILE   write every FILE's result into FILE as CSV as well\n"
           "  Ctrl-C ends the running conversions and leaves no output half written.\n"
           "  Example: " + p + " --each --out-dir txt data/*.rl -- {} -textfile {stem}.txt\n"
           "\n"
           "Plug-in options (the command line is lower-cased before it is read; a word that\n"
           "is no option is named on standard error before the run):\n"
           "  [-file] RL_file        the RL file to read (or as the first argument)\n"
           "  -comfile FILE          run a command file instead (LOAD, SAVE, SAVETEXT, ...)\n"
           "  -textfile FILE         delimited text for the host (CR LF); - for standard output\n"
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
           "# for the last possible number, #-N for N before it.\n"
           "\n"
           "Exit status: 0 done; 1 the run (or a file of a batch or of --info) failed;\n"
           "2 the driver's command line is wrong or a batch is refused before it starts;\n"
           "128+N ended by signal N (141: standard output closed early, as by | head).\n"
           "See man rlload and man rlload-commands.\n";
}

// driver_begin prints this on standard error and ends with status 2, while the full help goes to
// standard output as a result that was asked for.
std::string driver_usage(const char *prog)
{
    std::string p = prog;
    return "Usage: " + p + " [OPTION...] RL_FILE [-textfile FILE] [-ofile NAME] [PLUG-IN OPTION...]\n"
           "       " + p + " [OPTION...] -comfile COMMAND_FILE [PLUG-IN OPTION...]\n"
           "       " + p + " [OPTION...] --each FILE... [-- ARG...]\n"
           "       " + p + " --info [--json] FILE...\n"
           "Converts Run Ledger recordings: the words that do not begin with two dashes are\n"
           "the plug-in's command line, its input first:\n"
           "       " + p + " run7.rl -textfile run7.txt -sditem 1\n"
           "Driver options: --host-dir DIR, --host-log FILE, --line TEXT, --quiet, --verbose,\n"
           "  --each, --jobs N, --out-dir DIR, --skip-existing, --summary FILE, --info, --json,\n"
           "  --help, --version.\n"
           "'" + p + " --help' lists every option; man rlload and man rlload-commands tell the rest.\n";
}

std::string driver_version()
{
    return std::string("rlload ") + RLLOAD_VERSION_STRING + "\n";
}

// The driver's messages name the rlload program on every platform, so that both read the same.
static const char *const prog = "rlload";

int close_stdout()
{
    // fflush brings out a failure of what was still buffered, and ferror one of an earlier write,
    // which a successful flush would not show.
    bool bad = fflush(stdout) != 0 || ferror(stdout) != 0;
    // errno is saved before fclose can change it. An fclose that fails is reported only when
    // nothing went wrong before, so the message gives the first cause. Standard output cannot be
    // used after this call.
    int e = errno;
    if (fclose(stdout) != 0 && !bad) {
        bad = true;
        e = errno;
    }
    if (!bad)
        return 0;
    fprintf(stderr, "%s: write error: %s\n", prog, strerror(e));
    return 1;
}

namespace {

std::string failed_input; // the input of the run, for the line a quiet failure shows

// Receives only the held text, so the name of the input has to reach it through failed_input,
// which driver_begin sets before it registers this function.
std::string quiet_failure(const std::string &held)
{
    return failure_lines(failed_input, held);
}

} // namespace

// Everything that can end the program early comes first; the log is held back and interrupts are
// caught only once a single run is certain. The negative results are no exit statuses: they tell
// the caller which kind of work follows.
int driver_begin(int argc, char **argv, driver_opts *o, emu_host *h)
{
    std::string err = parse_driver_args(argc, argv, o);
    if (!err.empty()) {
        fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", prog, err.c_str(), prog);
        return 2;
    }
    if (o->help || o->version) {
        fputs((o->help ? driver_help(prog) : driver_version()).c_str(), stdout);
        return close_stdout();
    }
    if (o->info)
        return -3;
    if (o->each)
        return -2;
    if (o->usage) {
        fputs(driver_usage(prog).c_str(), stderr);
        return 2;
    }
    // Written before hold_begin, so the hint is not part of the run's log and shows even when a
    // quiet run succeeds.
    std::string hint = option_hint(o->line);
    if (!hint.empty())
        fprintf(stderr, "%s: %s\n", prog, hint.c_str());
    if (!o->host_log.empty()) {
        // Mode wb empties a log that is already there. The file stays open in h->log for the whole
        // run, and driver_end closes it.
        h->log = fopen(o->host_log.c_str(), "wb");
        if (h->log == nullptr) {
            fprintf(stderr, "%s: cannot create host log %s: %s\n", prog, o->host_log.c_str(), strerror(errno));
            return 2;
        }
    }
    // The host's echo of the plug-in's messages is the run's log too, and is held with it.
    if (o->quiet && hold_begin()) {
        // Holds only until driver_end, which sets the host's output back to standard output before
        // it dumps. When hold_begin fails, this block is left out and the run goes on with its log
        // shown.
        h->out = stderr;
        // Found by reading the joined line as the plug-in's own, since the input may be the first
        // word or follow -file.
        failed_input = plugin_input(read_plugin_line(o->line));
        hold_on_failure(quiet_failure);
    }
    catch_run_interrupts();
    return -1;
}

// The order matters: the held log is settled first, then the dumps are written, so that their
// messages on standard error come after it and are not held with it.
int driver_end(const driver_opts &o, emu_host *h, void (*make_folders)(const std::string &dir))
{
    fflush(stdout);
    // A refused address request is an error the plug-in reports and goes on from: its data
    // are missing from the dump, so the log that says so is shown.
    hold_end(h->denied > 0);
    // Done after a verbose run as well, where h->out was not changed by driver_begin.
    h->out = stdout;
    int status = 0;
    // With nothing to dump no folder is made, so a run that used no worksheet or notes page leaves
    // no empty --host-dir behind.
    if (!h->worksheets.empty() || !h->notes.empty()) {
        if (!o.host_dir.empty())
            make_folders(o.host_dir);
        std::vector<emu_renamed> renamed;
        bool ok = emu_dump(h, o.host_dir, &renamed);
        // Saved at once, since the lines printed below for renamed dumps may change errno before
        // the failure is reported.
        int e = errno;
        for (auto &r : renamed)
            fprintf(stderr, "%s: %s %s dumped as %s\n", prog,
                    r.notes ? "notes page" : "worksheet", r.name.c_str(), r.file.c_str());
        if (!ok) {
            fprintf(stderr, "%s: cannot write the host dumps into %s: %s\n", prog,
                    o.host_dir.empty() ? "." : o.host_dir.c_str(), strerror(e));
            // No early return here: the host log below still has to be closed.
            status = 1;
        }
    }
    if (h->log) {
        fclose(h->log);
        h->log = nullptr;
    }
    return status;
}
