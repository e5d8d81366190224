// safeoutput_e2e_test.cc -- what a run leaves on disk when it does not end well: a run killed
// while it writes, a full disk and a refused run all leave every existing output byte for
// byte as it was (a kill may leave a stray temporary file, which the next run that writes the
// same output removes), and the next run still works; a run whose input is its output; a
// linked target and the modes of new and replaced files; a log that cannot be written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class SafeOutputE2E : public TempDirTest {};

const std::string OLD = "the file of an earlier run\n";

const double SWEEP = 1.00101e20;  // a status-data block that starts a sweep
const double CHANGE = 1.00101e21; // one within a sweep

// A recording of nrow rows in four five-byte columns with two status items: a block every
// `every` rows, every `sweep_every`-th of them starting a sweep. Written a column at a time
// from a few encodings, so that millions of values cost little to make.
std::string big_recording(int32_t nrow, int every, int sweep_every)
{
    fx_file f;
    f.title = "big";
    f.cols.resize(4);
    f.cols[0].name = "time";
    f.cols[1].name = "a";
    f.cols[2].name = "b";
    f.cols[3].name = "c";
    f.items = {fx_item{1, 1, 0, 1, 0, "temp"}, fx_item{2, 1, 0, 1, 0, "gain"}};
    f.header = {"a large recording"};
    f.nrow_given = true;
    f.nrow = nrow;
    std::string bytes = fx_bytes(f);
    const std::string sweep = fx_value5((float)SWEEP), change = fx_value5((float)CHANGE);
    for (int c = 0; c < 4; c++) {
        std::vector<std::string> enc((size_t)every);
        for (int k = 0; k < every; k++)
            enc[(size_t)k] = fx_value5((float)(c == 0 ? 0.25 * k : 100.0 * c + k * 0.5));
        const std::string item = fx_value5(c == 1 ? 21.5f : c == 2 ? 3.0f : 0.0f);
        bytes.reserve(bytes.size() + (size_t)nrow * 5);
        for (int32_t r = 0; r < nrow; r++) {
            int k = r % every;
            if (k != 0)
                bytes += enc[(size_t)k];
            else if (c == 0)
                bytes += (r / every) % sweep_every == 0 ? sweep : change;
            else
                bytes += item;
        }
    }
    return bytes;
}

// The temporary file the run makes for target, in the target's folder: ".<name>.rlload-tmp."
// and twelve hex digits.
std::string temp_of(const std::string &target)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string head = "." + target.substr(slash + 1) + ".rlload-tmp.";
    for (const std::string &t : temp_files(dir)) {
        if (t.compare(0, head.size(), head) == 0 && t.size() == head.size() + 12 &&
            t.find_first_not_of("0123456789abcdef", head.size()) == std::string::npos)
            return dir + "/" + t;
    }
    return "";
}

long long size_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// Whether the process has ended (it is left to be waited for).
bool ended(int pid)
{
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

struct kill_case {
    const char *what;
    std::string cmds;                 // a command file to write first, or ""
    std::vector<std::string> args;
    std::vector<std::string> targets; // outputs that exist before the run (OLD, or the input)
    std::string watched;              // the output whose temporary file is watched
};

// A conversion of a large recording is killed while it writes: once the temporary file of
// the watched output holds 2 MiB (of ten or more), the run gets SIGKILL. Every target is as
// it was and only the stray temporary file is left; the next run replaces the targets and
// removes what the killed one left of them. The host's dumps are outputs like the others.
TEST_F(SafeOutputE2E, KilledWhileWriting)
{
    const std::string big = big_recording(600000, 20, 60);
    write_file("big.rl", big);
    const kill_case cases[] = {
        {"RL file", "", {"big.rl", "-ofile", "out", "-over"}, {"out,510"}, "out,510"},
        {"text file", "", {"big.rl", "-textfile", "out.txt"}, {"out.txt"}, "out.txt"},
        {"status-data list, killed during the text file",
         "",
         {"big.rl", "-sdfile", "sd.txt", "-over", "-textfile", "t.txt"},
         {"sd.txt", "t.txt"},
         "t.txt"},
        {"SAVEOVER", "LOAD big.rl\nSAVEOVER y\n", {"-comfile", "cmds.txt"}, {"y,510"}, "y,510"},
        {"SAVETEXTOVER", "LOAD big.rl\nSAVETEXTOVER x.txt\n", {"-comfile", "cmds.txt"}, {"x.txt"}, "x.txt"},
        {"the input as the output", "", {"copy,510", "-ofile", "copy", "-over"}, {"copy,510"}, "copy,510"},
        {"a dump", "", {"--host-dir", "d", "big.rl", "-origin", "-wks", "w"}, {"d/w.csv"}, "d/w.csv"},
    };
    ASSERT_EQ(mkdir("d", 0777), 0);
    const long long threshold = 2 << 20;
    for (const kill_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.cmds.empty())
            write_file("cmds.txt", c.cmds);
        for (const std::string &t : c.targets)
            write_file(t, t == "copy,510" ? big : OLD);
        std::vector<std::string> args = c.args;
        args.push_back("-debug");
        args.push_back("0");

        driver_process p = start_driver(args);
        ASSERT_GT(p.pid, 0);
        bool killed = false;
        for (int waited = 0; waited < 200000 && !killed; waited++) {
            std::string t = temp_of(c.watched);
            if (!t.empty() && size_of(t) >= threshold) {
                kill(p.pid, SIGKILL);
                killed = true;
            } else if (ended(p.pid)) {
                break; // before it was caught writing
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        driver_result r = wait_driver(p);
        ASSERT_TRUE(killed) << "the run ended before its output reached " << threshold << " bytes: " << r.err;
        EXPECT_EQ(r.status, 128 + SIGKILL);
        for (const std::string &t : c.targets)
            EXPECT_TRUE(read_file(t) == (t == "copy,510" ? big : OLD)) << t << " changed";
        EXPECT_FALSE(temp_of(c.watched).empty());

        r = run_driver(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string &t : c.targets)
            EXPECT_TRUE(read_file(t) != OLD) << t << " not replaced";
        // Neither the killed run's temporary files nor the next run's are left, and what it
        // wrote reads back.
        EXPECT_EQ(temp_files(), std::vector<std::string>());
        EXPECT_EQ(temp_files("d"), std::vector<std::string>());
        if (c.watched == "copy,510") {
            r = run_driver({"copy,510", "-debug", "0"});
            EXPECT_EQ(r.status, 0) << r.err;
        }
        for (const std::string &t : c.targets)
            std::remove(t.c_str());
    }
}

// A recording whose every output is larger than 4 KiB: many status-data blocks, long header
// lines, enough rows.
fx_file middle_recording()
{
    fx_file f;
    f.cols.resize(2);
    f.cols[0].name = "time";
    f.cols[1].name = "volt";
    f.items = {fx_item{1, 1, 0, 1, 0, "temp"}};
    for (int i = 0; i < 30; i++)
        f.header.push_back(std::string(200, (char)('a' + i % 26)));
    for (int b = 0; b < 400; b++) {
        for (auto &row : fx_block(2, b % 40 == 0 ? SWEEP : CHANGE, {20.0 + b}))
            f.rows.push_back(row);
        for (int r = 0; r < 4; r++)
            f.rows.push_back({0.25 * r, 10.0 * b + r});
    }
    return f;
}

struct output_kind {
    const char *what;
    std::string cmds;
    std::vector<std::string> args;
    const char *file;
};

const output_kind kinds[] = {
    {"RL file", "", {"in.rl", "-ofile", "out", "-over"}, "out,510"},
    {"status-data list", "", {"in.rl", "-sdfile", "sd.txt", "-over"}, "sd.txt"},
    {"text file", "", {"in.rl", "-textfile", "out.txt"}, "out.txt"},
    {"header file", "", {"in.rl", "-headerfile", "h.txt"}, "h.txt"},
    {"SAVEOVER", "LOAD in.rl\nSAVEOVER y\n", {"-comfile", "cmds.txt"}, "y,510"},
    {"SAVETEXTOVER", "LOAD in.rl\nSAVETEXTOVER x.txt\n", {"-comfile", "cmds.txt"}, "x.txt"},
};

// A disk with room for 4 KiB of each file: the run ends with the name of the file it could
// not write, the old file is as it was, no temporary file is left.
TEST_F(SafeOutputE2E, FullDisk)
{
    write_file("in.rl", fx_bytes(middle_recording()));
    const long limit = 4096;
    for (const output_kind &k : kinds) {
        SCOPED_TRACE(k.what);
        if (!k.cmds.empty())
            write_file("cmds.txt", k.cmds);
        std::vector<std::string> args = k.args;
        args.push_back("-debug");
        args.push_back("0");
        std::remove(k.file);
        ASSERT_EQ(run_driver(args).status, 0);
        ASSERT_GT(size_of(k.file), limit);

        // What the run reports when it replaces a file, up to the error.
        write_file(k.file, OLD);
        const std::string reports = log_text(run_driver(args).err);
        write_file(k.file, OLD);
        driver_process p = start_driver(args, -1, limit);
        driver_result r = wait_driver(p);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), reports + "Error writing file " + k.file + "\n");
        EXPECT_EQ(read_file(k.file), OLD);
        EXPECT_EQ(temp_files(), std::vector<std::string>());
        std::remove(k.file);
    }
}

// A run refused after its outputs were begun (a column or sweep the record does not have)
// leaves every existing output as it was, and makes none that was not there.
TEST_F(SafeOutputE2E, RefusedRunsLeaveEveryOutput)
{
    write_file("in.rl", fx_bytes(middle_recording()));
    const std::string no_col = "No such column 9, number of columns=2.\n";
    const std::string no_swp = "No such sweep 99, number of sweeps=10.\n";
    struct {
        const char *what;
        std::string cmds;
        std::vector<std::string> args;
        std::vector<std::string> existing, absent;
        std::string err;
    } cases[] = {
        {"-ocol of the text file",
         "",
         {"in.rl", "-sdfile", "sd.txt", "-over", "-textfile", "out.txt", "-headerfile", "h.txt", "-ocol", "9"},
         {"sd.txt", "out.txt", "h.txt"},
         {},
         no_col},
        {"-oswp of the text file", "", {"in.rl", "-sdfile", "sd.txt", "-over", "-textfile", "out.txt", "-oswp", "99"},
         {"sd.txt", "out.txt"}, {}, no_swp},
        {"-ocol of the RL file",
         "",
         {"in.rl", "-sdfile", "sd.txt", "-over", "-ofile", "out", "-over", "-ocol", "1,9"},
         {"sd.txt", "out,510"},
         {},
         "Overwriting existing file." + no_col},
        {"-ocol, no file there yet", "", {"in.rl", "-sdfile", "sd.txt", "-textfile", "out.txt", "-ocol", "9"}, {},
         {"sd.txt", "out.txt"}, no_col},
        {"COLS of SAVEOVER", "LOAD in.rl\nCOLS 2,9\nSAVEOVER y\n", {"-comfile", "cmds.txt"}, {"y,510"}, {},
         "Overwriting existing file." + no_col},
        {"COLS of SAVETEXTOVER", "LOAD in.rl\nCOLS 1,9\nSAVETEXTOVER x.txt\n", {"-comfile", "cmds.txt"}, {"x.txt"}, {},
         no_col},
        {"SWEEP of SAVETEXTOVER", "LOAD in.rl\nSWEEP 99\nSAVETEXTOVER x.txt\n", {"-comfile", "cmds.txt"}, {"x.txt"},
         {}, no_swp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.cmds.empty())
            write_file("cmds.txt", c.cmds);
        for (const std::string &f : c.existing)
            write_file(f, OLD);
        std::vector<std::string> args = c.args;
        args.push_back("-debug");
        args.push_back("0");
        driver_result r = run_driver(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), c.err);
        for (const std::string &f : c.existing) {
            EXPECT_EQ(read_file(f), OLD) << f;
            std::remove(f.c_str());
        }
        for (const std::string &f : c.absent)
            EXPECT_FALSE(file_present(f)) << f;
        EXPECT_EQ(temp_files(), std::vector<std::string>());
    }
}

// A target that is a symbolic link: the file it names is replaced and the link stays. A
// replaced file keeps its mode; a new one gets the mode every new file gets.
TEST_F(SafeOutputE2E, LinksAndModes)
{
    SKIP_UNDER_WINE("wine sees a link of the host system as the file it names");
    write_file("in.rl", fx_bytes(middle_recording()));
    ASSERT_EQ(mkdir("data", 0777), 0);
    write_file("data/real.txt", OLD);
    ASSERT_EQ(chmod("data/real.txt", 0640), 0);
    ASSERT_EQ(symlink("data/real.txt", "link.txt"), 0);
    ASSERT_EQ(symlink("real,510", "data/out,510"), 0); // relative to the link's own folder
    write_file("data/real,510", OLD);
    ASSERT_EQ(symlink("data/nothing.sd", "dangling.sd"), 0);

    driver_result r = run_driver({"in.rl", "-textfile", "link.txt", "-sdfile", "dangling.sd", "-debug", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_driver({"in.rl", "-ofile", "data/out", "-over", "-debug", "0"});
    ASSERT_EQ(r.status, 0) << r.err;

    struct stat st;
    for (const char *link : {"link.txt", "data/out,510", "dangling.sd"}) {
        ASSERT_EQ(lstat(link, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is no longer a link";
    }
    EXPECT_NE(read_file("data/real.txt"), OLD);
    EXPECT_EQ(read_file("data/real.txt").compare(0, 9, "        0"), 0);
    EXPECT_EQ(read_file("data/real,510").compare(0, 6, std::string("\0\4AtAd", 6)), 0);
    EXPECT_TRUE(file_present("data/nothing.sd"));
    ASSERT_EQ(stat("data/real.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    mode_t mask = umask(022);
    umask(mask);
    r = run_driver({"in.rl", "-textfile", "new.txt", "-debug", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(stat("new.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(temp_files(), std::vector<std::string>());
    EXPECT_EQ(temp_files("data"), std::vector<std::string>());
}

// A log that cannot be written is a failed run, like any other output: status 1 and the name
// of the log on standard error, where the log's messages went before it was opened.
TEST_F(SafeOutputE2E, LogWriteErrors)
{
    write_file("in.rl", fx_bytes(middle_recording()));
    write_file("run.log", OLD);
    driver_process p = start_driver({"in.rl", "-logfile", "run.log", "-debug", "3"}, -1, 4096);
    driver_result r = wait_driver(p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "Error writing file run.log\n");
    EXPECT_EQ(read_file("run.log").compare(0, OLD.size(), OLD), 0); // appended to, as always

    if (file_present("/dev/full")) {
        r = run_driver({"in.rl", "-logfile", "/dev/full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), "Error writing file /dev/full\n");
    }
}

} // namespace
