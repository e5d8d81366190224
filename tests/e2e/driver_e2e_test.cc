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
};

// Quiet, the default: a run that succeeds prints nothing at all, and one that fails shows the
// whole log that --verbose shows as it goes (in -origin mode the host's echo of the messages
// as well), on standard error. The outputs are the same either way.
TEST_F(DriverTest, QuietRunsShowTheLogOnlyWhenTheyFail)
{
    const quiet_case cases[] = {
        {"text output", {"in.rl", "-textfile", "t.txt", "-sdfile", "t.sd"}, 0},
        {"traces asked for", {"in.rl", "-debug", "3", "-headerfile", "h.txt"}, 0},
        {"host", {"in.rl", "-origin", "-wks", "w", "-wksinfo", "i", "-wksnotes", "n"}, 0},
        {"file cut short", {"short.rl", "-textfile", "s.txt"}, 1},
        {"missing file in the host", {"nosuch.rl", "-origin", "-wks", "w"}, 1},
        {"no option", {"in.rl", "-nosuch"}, 1},
    };
    int n = 0;
    for (const quiet_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string quiet = dir + "/q" + std::to_string(n), verbose = dir + "/v" + std::to_string(n++);
        lay_out(quiet);
        lay_out(verbose);
        ASSERT_EQ(chdir(quiet.c_str()), 0);
        driver_result q = run_driver_as_given(c.args);
        ASSERT_EQ(chdir(verbose.c_str()), 0);
        std::vector<std::string> vargs = {"--verbose"};
        vargs.insert(vargs.end(), c.args.begin(), c.args.end());
        driver_result v = run_driver_as_given(vargs);
        ASSERT_EQ(chdir(dir.c_str()), 0);

        EXPECT_EQ(q.status, c.status);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(q.out, "");
        if (c.status == 0) {
            EXPECT_EQ(q.err, "");
            EXPECT_NE(v.err + v.out, "");
        } else {
            // One of the two streams carries the log in these cases, so the order of the
            // held text is the order of the verbose run's.
            ASSERT_TRUE(v.out.empty() || v.err.empty()) << v.out << v.err;
            EXPECT_EQ(log_text(q.err), log_text(v.err) + log_text(v.out));
            EXPECT_GT(q.err.size(), 40u);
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

// The hint names the first word where an option belongs that is none, as typed, and the run
// goes ahead unchanged: the plug-in still answers with its usage text.
TEST_F(DriverTest, HintNamesTheFirstWordThatIsNoOption)
{
    lay_out(dir);
    const hint_case cases[] = {
        {{"in.rl", "-txtfile", "t.txt"}, "-txtfile is not an option", 1},
        {{"in.rl", "-TextFile", "t.txt", "-Over", "-x"}, "-x is not an option", 1},
        {{"in.rl", "-textfile"}, "-textfile needs a value", 1},
        {{"-col", "1"}, "1 is not an option", 1},        // the first word is the input file
        {{"in.rl", "-textfile", "-over"}, "", 0},        // a value is taken whatever it is
        {{"in.rl", "-debug", "0", "-textfile", "a b.txt"}, "", 0},
        {{"--line", "in.rl \"-text file\" x"}, "-text file is not an option", 1},
    };
    for (const hint_case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        driver_result r = run_driver_as_given(c.args);
        EXPECT_EQ(r.status, c.status);
        std::string err = log_text(r.err);
        if (c.hint.empty()) {
            EXPECT_EQ(err, "");
        } else {
            std::string line = "rlload: " + c.hint + "; see rlload --help\n";
            EXPECT_EQ(err.substr(0, line.size()), line);
            EXPECT_NE(err.find("\nUsage: dummy  -file RL_file"), std::string::npos);
        }
    }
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
