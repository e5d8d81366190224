// driver_e2e_test.cc -- the rlload driver's own behaviour: help, version, usage text, exit
// statuses, the joining of arguments, quiet and verbose runs, the hint about words that are
// no option, the dumps of names that cannot be file names, and an interrupted dump.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/bigfiles.h"
#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"
#include "rlload/rlload.hpp"

namespace {

class DriverTest : public TempDirTest {};

TEST_F(DriverTest, VersionAndHelp)
{
    driver_result v = run_driver({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("rlload ", 0), 0u);
    driver_result h = run_driver({"--help"});
    EXPECT_EQ(h.status, 0);
    for (const char *word : {"--host-dir", "-textfile", "--quiet", "--verbose", "--each", "--jobs", "--out-dir",
                             "{stem}", "{dir}"})
        EXPECT_NE(h.out.find(word), std::string::npos) << word;
}

void lay_out(const std::string &folder)
{
    mkdir(folder.c_str(), 0777);
    std::string bytes = fx_bytes(fx_two_sweeps());
    write_file(folder + "/in.rl", bytes);
    write_file(folder + "/short.rl", bytes.substr(0, bytes.size() - 5));
}

struct quiet_case {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string err; // what a quiet run shows on standard error
};

const std::string usage_line =
    "Usage: dummy  -file RL_file [-comfile comfilename] [-textfile output_textfilename] [-col col_list] "
    "[-swp swp_list] [-ofile outputRL_file] [-sdfile SDlist_file] [-logfile output_debugfile] "
    "[-ocol outputcol_list] [-oswp outputswp_list] [-del delim] [-sep col-delim] [-sditem sditem_as_col1] "
    "[-debug n>=1][-blankdel] [-over] [-cmdline]";
const std::string whole_log = "rlload: for the whole log, run again with --verbose\n";

// Quiet, the default: a run that succeeds prints nothing at all, and one that fails says why
// in one line on standard error, the message that ended it, with a pointer to --verbose when
// the log held more; --verbose shows the whole log as it goes (in -origin mode the host's
// echo of the messages as well). The outputs are the same either way.
TEST_F(DriverTest, QuietRunsFailInOneLine)
{
    const quiet_case cases[] = {
        {"text output", {"in.rl", "-textfile", "t.txt", "-sdfile", "t.sd"}, 0, ""},
        {"traces asked for", {"in.rl", "-debug", "3", "-headerfile", "h.txt"}, 0, ""},
        {"host", {"in.rl", "-origin", "-wks", "w", "-wksinfo", "i", "-wksnotes", "n"}, 0, ""},
        {"missing file", {"nosuch.rl", "-textfile", "t.txt"}, 1,
         "rlload: nosuch.rl: Could not open input file nosuch.rl for reading\n" + whole_log},
        {"only the message in the log", {"nosuch.rl", "-debug", "0"}, 1,
         "rlload: nosuch.rl: Could not open input file nosuch.rl for reading\n"},
        {"file cut short", {"short.rl", "-textfile", "s.txt"}, 1,
         "rlload: short.rl: Unexpected end of file short.rl\n" + whole_log},
        {"existing output", {"in.rl", "-ofile", "old"}, 1,
         "rlload: in.rl: A file of the same name (old,510) already exists, and you did not specify OVER or "
         "-over, so file not saved!\n" + whole_log},
        {"missing file in the host", {"nosuch.rl", "-origin", "-wks", "w"}, 1,
         "rlload: nosuch.rl: KW_DLL: Could not open input file nosuch.rl for reading\n" + whole_log},
        {"no option", {"in.rl", "-nosuch"}, 1,
         "rlload: -nosuch is not an option; see rlload --help\nrlload: in.rl: " + usage_line + "\n"},
        {"a command file", {"-comfile", "none.cmd"}, 1,
         "rlload: none.cmd: Could not open input file none.cmd for reading.\n" + whole_log},
    };
    int n = 0;
    for (const quiet_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string quiet = dir + "/q" + std::to_string(n), verbose = dir + "/v" + std::to_string(n++);
        lay_out(quiet);
        lay_out(verbose);
        write_file(quiet + "/old,510", "kept");
        write_file(verbose + "/old,510", "kept");
        ASSERT_EQ(chdir(quiet.c_str()), 0);
        driver_result q = run_driver_as_given(c.args);
        ASSERT_EQ(chdir(verbose.c_str()), 0);
        std::vector<std::string> vargs = c.args;
        vargs.push_back("--verbose"); // anywhere on the line
        driver_result v = run_driver_as_given(vargs);
        ASSERT_EQ(chdir(dir.c_str()), 0);

        EXPECT_EQ(q.status, c.status);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(q.out, "");
        EXPECT_EQ(log_text(q.err), c.err);
        if (c.status == 0) {
            EXPECT_NE(v.err + v.out, "");
        } else {
            // The line holds the message that the whole log ends with.
            std::string head = "rlload: " + (c.args[0] == "-comfile" ? c.args[1] : c.args[0]) + ": ";
            size_t at = c.err.find(head) + head.size();
            std::string message = c.err.substr(at, c.err.find('\n', at) - at);
            std::string log = log_text(v.err + v.out);
            while (!log.empty() && (log.back() == '\n' || log.back() == ' '))
                log.pop_back();
            EXPECT_EQ(log.substr(log.size() - std::min(log.size(), message.size())), message);
        }
        EXPECT_EQ(folder_files(quiet), folder_files(verbose));
    }
}

// The plug-in ends a failed run from inside the library; what the run wrote before stays
// held until then and still comes out whole, also with --quiet after --verbose.
TEST_F(DriverTest, TheLastOfQuietAndVerboseCounts)
{
    lay_out(dir);
    driver_result q = run_driver_as_given({"--verbose", "--quiet", "in.rl", "-textfile", "t.txt"});
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.err, "");
    driver_result v = run_driver_as_given({"--quiet", "--verbose", "in.rl", "-textfile", "t.txt"});
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(log_text(v.err).find("Done!\n"), std::string::npos);
}

// A quiet run that ends by a crash shows what it held too. The run waits inside the plug-in
// for a command file that never comes (a FIFO nobody writes), and is then ended by SIGABRT.
TEST_F(DriverTest, AQuietRunEndedByACrashShowsItsLog)
{
    SKIP_UNDER_WINE("ends the program with a POSIX signal");
    ASSERT_EQ(mkfifo("cmds", 0666), 0);
    driver_process p = start_driver_as_given({"-comfile", "cmds"});
    ASSERT_GT(p.pid, 0);
    // Opens once the plug-in has opened the command file, after its first lines of log.
    int fd = open("cmds", O_WRONLY);
    kill(p.pid, SIGABRT);
    driver_result r = wait_driver(p);
    close(fd);
    EXPECT_EQ(r.status, 128 + SIGABRT);
    EXPECT_EQ(r.err.substr(0, 30), "comfile_cline=1\ncmd file=cmds\n");
}

struct hint_case {
    std::vector<std::string> args;
    std::string hint; // "" for none
    int status;
};

// The hint names the first word where an option belongs that is none, as typed, with the
// option it is nearest to when one is clearly so, and the run goes ahead unchanged: the
// plug-in still answers with its usage text.
TEST_F(DriverTest, HintNamesTheFirstWordThatIsNoOption)
{
    lay_out(dir);
    const hint_case cases[] = {
        {{"in.rl", "-txtfile", "t.txt"}, "-txtfile is not an option; did you mean -textfile?", 1},
        {{"in.rl", "-TextFile", "t.txt", "-Over", "-x"}, "-x is not an option; see rlload --help", 1},
        {{"in.rl", "-quiet"}, "-quiet is not an option; did you mean --quiet?", 1},
        {{"in.rl", "-textfile"}, "-textfile needs a value; see rlload --help", 1},
        {{"-col", "1"}, "1 is not an option; see rlload --help", 1}, // the first word is the input file
        {{"in.rl", "-textfile", "-over"}, "", 0},                   // a value is taken whatever it is
        {{"in.rl", "-debug", "0", "-textfile", "a b.txt"}, "", 0},
        {{"--line", "in.rl \"-text file\" x"}, "-text file is not an option; did you mean -textfile?", 1},
    };
    for (const hint_case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        driver_result r = run_driver_as_given(c.args);
        EXPECT_EQ(r.status, c.status);
        std::string err = log_text(r.err);
        if (c.hint.empty()) {
            EXPECT_EQ(err, "");
        } else {
            std::string line = "rlload: " + c.hint + "\n";
            EXPECT_EQ(err.substr(0, line.size()), line);
            EXPECT_NE(err.find(": Usage: dummy  -file RL_file"), std::string::npos);
        }
    }
}

struct line_case {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string err;   // standard error, whole; or with a trailing '*' its beginning
    std::string made;  // a file the run leaves, or ""
    long file_limit = 0;
};

bool matches(const std::string &text, const std::string &want)
{
    if (!want.empty() && want.back() == '*')
        return text.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    return text == want;
}

// The command line as the GNU tools read theirs: the driver's options anywhere before a --,
// as --opt value or --opt=value; a -- before a file whose name begins with two dashes; a
// misspelt driver option named with the one it is nearest to; nothing to run, the driver's
// usage and status 2; --help whose output cannot be written, status 1.
TEST_F(DriverTest, TheCommandLineAsTheGnuToolsReadTheirs)
{
    lay_out(dir);
    write_file("--x", read_file("in.rl"));
    const line_case cases[] = {
        {"options after the file", {"in.rl", "-textfile", "t.txt", "--host-dir", "d", "-origin", "-wks", "w"}, 0, "",
         "d/w.csv"},
        {"--opt=value", {"--host-dir=e", "in.rl", "-origin", "-wks", "w"}, 0, "", "e/w.csv"},
        {"a value that looks like a driver option", {"in.rl", "-textfile", "--y"}, 0, "", "--y"},
        {"-- before a file named --x", {"--", "--x", "-textfile", "x.txt"}, 0, "", "x.txt"},
        {"a file named --x without --", {"--x", "-textfile", "x.txt"}, 2,
         "rlload: unknown driver option --x\nTry 'rlload --help' for more information.\n", ""},
        {"a misspelt driver option", {"in.rl", "--verbos"}, 2,
         "rlload: unknown driver option --verbos; did you mean --verbose?\nTry 'rlload --help' for more information.\n",
         ""},
        {"a flag given a value", {"in.rl", "--quiet=no"}, 2,
         "rlload: --quiet takes no value\nTry 'rlload --help' for more information.\n", ""},
        {"bare", {}, 2, "Usage: rlload [OPTION...] RL_FILE*", ""},
        {"driver options alone", {"--verbose", "--host-dir=d"}, 2, "Usage: rlload [OPTION...] RL_FILE*", ""},
        // Every file the run writes is capped, its standard error too: room for the message only.
        {"--help to a full disk", {"--help"}, 1, "rlload: write error: *", "", 200},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.what);
        driver_process p = start_driver_as_given(c.args, -1, c.file_limit);
        driver_result r = wait_driver(p);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(matches(log_text(r.err), c.err)) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
        if (!c.made.empty()) {
            EXPECT_TRUE(file_present(c.made)) << c.made;
        }
    }
    // The usage of a bare rlload says how a run goes and where to read on.
    driver_result bare = run_driver_as_given({});
    for (const char *word : {"--each", "--info", "-textfile", "--help", "man rlload"})
        EXPECT_NE(bare.err.find(word), std::string::npos) << word;
}

// --info: what each recording holds, rlload::describe's text or JSON on standard output; a
// file that cannot be read is named with its message on standard error, the others are
// described all the same, and the status is 1.
TEST_F(DriverTest, InfoDescribesEachFile)
{
    SKIP_UNDER_WINE("the Win32 host program has no reading API, so no --info");
    lay_out(dir);
    driver_result t = run_driver_as_given({"--info", "in.rl", "short.rl", "in.rl"});
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.out, rlload::describe("in.rl") + "\n" + rlload::describe("in.rl"));
    EXPECT_EQ(t.err, "rlload: short.rl: Unexpected end of file short.rl\n");
    driver_result j = run_driver_as_given({"in.rl", "--json", "--info"});
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.out, rlload::describe("in.rl", true));
    EXPECT_EQ(j.err, "");
    EXPECT_EQ(j.out.substr(0, 38), "{\"file\":\"in.rl\",\"format\":4,\"title\":\"ab");
    // Nothing is written but standard output.
    EXPECT_EQ(folder_names("."), (std::vector<std::string>{"in.rl", "short.rl"}));
}

std::vector<std::string> names_in(const std::string &d)
{
    std::vector<std::string> names;
    for (auto &f : folder_files(d))
        names.push_back(f.first);
    return names;
}

// Host names the plug-in accepts (up to 255 characters) are dumped whatever their length:
// under a shortened safe name from 252 characters on (no room for the extension), named on
// standard error, and the run keeps its status.
TEST_F(DriverTest, LongHostNamesAreDumpedUnderShortenedNames)
{
    lay_out(dir);
    const std::string n251(251, 'a'), n252(252, 'b'), n255(255, 'c');
    driver_result r = run_driver({"--host-dir", "d", "in.rl", "-origin", "-wks", n255, "-wksinfo", n252,
                                  "-wksnotes", n251});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string short_data = emu_short_name(n255) + ".csv", short_info = emu_short_name(n252) + ".csv";
    EXPECT_EQ(names_in("d"), (std::vector<std::string>{n251 + ".txt", short_info, short_data}));
    EXPECT_EQ(log_text(r.err), "perm[0]=1 perm[1]=2 "
                               "rlload: worksheet " + n252 + " dumped as d/" + short_info + "\n"
                               "rlload: worksheet " + n255 + " dumped as d/" + short_data + "\n");
    EXPECT_EQ(read_file("d/" + n251 + ".txt"), "first\nsecond\n");
    EXPECT_EQ(read_file("d/" + short_data).substr(0, 21), "S1C1,S1C2,S2C1,S2C2\r\n");

    // Quiet, the names still show: they are the driver's, not the run's log.
    driver_result q = run_driver_as_given({"--host-dir", "q", "in.rl", "-origin", "-wks", n252});
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(log_text(q.err), "rlload: worksheet " + n252 + " dumped as q/" + short_info + "\n");
}

// Dumps that cannot be written are an error of the run (status 1), not a bad command line.
TEST_F(DriverTest, DumpsThatCannotBeWrittenFailTheRun)
{
    lay_out(dir);
    write_file("file", "in the way");
    driver_result r = run_driver_as_given({"--host-dir", "file/sub", "in.rl", "-origin", "-wks", "w"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err).rfind("rlload: cannot write the host dumps into file/sub: ", 0), 0u) << r.err;
}

// A dump is written to a temporary file renamed over its target at the end: an interrupt
// while it is written ends the run as the signal does, and leaves neither the temporary
// file nor a part of the dump.
TEST_F(DriverTest, AnInterruptDuringADumpLeavesNoPartOfIt)
{
    SKIP_UNDER_WINE("sends a POSIX signal to the program");
    ASSERT_TRUE(write_in_child("big.rl", [] {
        fx_file f;
        for (int c = 0; c < 8; c++)
            f.cols.push_back(fx_column());
        f.nsd_given = true;
        f.nsd = -1;
        for (int r = 0; r < 200000; r++)
            f.rows.push_back({r * 0.001, 1.0 / (r + 1), -3.25, r * 7.0, 0.1, 0.2, 0.3, 0.4});
        return fx_bytes(f);
    }));
    ASSERT_EQ(mkdir("d", 0777), 0);

    driver_process p = start_driver_as_given({"--host-dir", "d", "big.rl", "-origin", "-wks", "w"});
    ASSERT_GT(p.pid, 0);
    // Until the temporary file of the dump is there.
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; i++) {
        for (auto &name : names_in("d"))
            seen = seen || name.find(".w.csv.rlload-tmp.") == 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(p.pid, SIGINT);
    driver_result r = wait_driver(p);
    ASSERT_TRUE(seen) << "the dump was never seen being written";
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(names_in("d"), std::vector<std::string>{});
}

} // namespace
