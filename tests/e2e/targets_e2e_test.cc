// targets_e2e_test.cc -- where an output's name leads, and what the run does there: a FIFO
// (never opened by the existence test, written straight), the run's own descriptors (standard
// output as a pipe, a socket, a terminal or a file opened for appending; the user's standard
// error in a quiet run), a reader that closes its pipe early, links in shared folders, link
// loops, and the host's dumps, which keep the rule of the plug-in's outputs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <cstdlib>
#include <thread>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class TargetsE2E : public TempDirTest {};

const std::string OLD = "the file of an earlier run\n";

// What a run writes into a regular file out, for comparing with what reached another target.
std::string reference(std::vector<std::string> args, const std::string &out)
{
    driver_result r = run_driver_as_given(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = read_file(out);
    std::remove(out.c_str());
    return bytes;
}

// Everything that arrives on fd until its writers are gone, gathered on a thread of its own
// so that the run never waits on a full pipe; at most limit bytes, after which fd is closed
// (a reader that stops early).
struct drain {
    int fd;
    size_t limit;
    std::string got;
    std::thread t;
    drain(int fd_, size_t limit_ = (size_t)-1) : fd(fd_), limit(limit_)
    {
        t = std::thread([this] {
            char buf[65536];
            while (got.size() < limit) {
                ssize_t n = read(fd, buf, std::min(sizeof buf, limit - got.size()));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) // the end, or EIO from a terminal whose other side closed
                    break;
                got.append(buf, (size_t)n);
            }
            close(fd);
        });
    }
    std::string wait()
    {
        t.join();
        return got;
    }
};

// A run that waits for ever is the fault some cases look for: ended after this long.
const int DEADLINE_MS = 60000;

const char EXISTS[] = "A file of the same name (%s) already exists, and you did not specify OVER or -over, "
                      "so file not saved!\n";

std::string exists_text(const std::string &name)
{
    char buf[512];
    snprintf(buf, sizeof buf, EXISTS, name.c_str());
    return buf;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a quiet run that failed says so with message (a line of the log): in one line,
// "rlload: FILE: message", and then where the whole log is when there is more of it.
bool failed_with(const std::string &err, const std::string &message)
{
    const std::string more = "rlload: for the whole log, run again with --verbose\n";
    std::string e = ends_with(err, more) ? err.substr(0, err.size() - more.size()) : err;
    return ends_with(e, ": " + message) && e.find("rlload: ") != std::string::npos;
}

struct fifo_case {
    const char *what;
    std::string fifo;
    std::string cmds, over_cmds;                   // command files, or ""
    std::vector<std::string> args, over_args;      // without and with leave to replace
    std::vector<std::string> ref_args;             // the same output into ref_file
    std::string ref_file;
    bool seeks;                                    // the writer seeks back, as the RL writer does
};

// A FIFO as an output: the existence test asks without opening it, so a FIFO with a reader and
// no writer (on which an open for reading would wait for ever) is an existing file, refused
// without leave; with leave, or for an output without the rule, the reader gets the bytes a
// regular file would have held. An RL file is finished by a seek back to its header, which a
// FIFO cannot take: that run fails, and ends.
TEST_F(TargetsE2E, FifosAreNeverWaitedOnAndWrittenStraight)
{
    SKIP_UNDER_WINE("FIFOs are a POSIX thing");
    write_file("in.rl", fx_bytes(fx_two_sweeps()));
    const fifo_case cases[] = {
        {"-sdfile", "sd.fifo", "", "", {"in.rl", "-sdfile", "sd.fifo"}, {"in.rl", "-sdfile", "sd.fifo", "-over"},
         {"in.rl", "-sdfile", "ref.sd"}, "ref.sd", false},
        {"-ofile", "x,510", "", "", {"in.rl", "-ofile", "x"}, {"in.rl", "-ofile", "x", "-over"},
         {"in.rl", "-ofile", "ref"}, "ref,510", true},
        {"SAVE", "y,510", "LOAD in.rl\nSAVE y\n", "LOAD in.rl\nSAVEOVER y\n", {"-comfile", "cmds.txt"},
         {"-comfile", "cmds.txt"}, {"in.rl", "-ofile", "ref"}, "ref,510", true},
        {"-textfile", "t.fifo", "", "", {}, {"in.rl", "-textfile", "t.fifo"}, {"in.rl", "-textfile", "ref.txt"},
         "ref.txt", false},
        {"-headerfile", "h.fifo", "", "", {}, {"in.rl", "-headerfile", "h.fifo"},
         {"in.rl", "-headerfile", "ref.h"}, "ref.h", false},
    };
    for (const fifo_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string want = reference(c.ref_args, c.ref_file);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(mkfifo(c.fifo.c_str(), 0666), 0);
        // A reader and no writer: what an open for reading would wait on.
        int rd = open(c.fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(rd, 0);
        if (!c.args.empty()) {
            if (!c.cmds.empty())
                write_file("cmds.txt", c.cmds);
            driver_process p = start_driver_as_given(c.args);
            driver_result r = wait_driver_within(p, DEADLINE_MS);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(failed_with(log_text(r.err), exists_text(c.fifo))) << r.err;
        }
        // A writer of the test's own keeps the reader from an end of file before the run came.
        int wr = open(c.fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(wr, 0);
        fcntl(rd, F_SETFL, 0);
        drain reader(rd);
        if (!c.over_cmds.empty())
            write_file("cmds.txt", c.over_cmds);
        driver_process p = start_driver_as_given(c.over_args);
        driver_result r = wait_driver_within(p, DEADLINE_MS);
        close(wr);
        std::string got = reader.wait();
        if (c.seeks) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(failed_with(log_text(r.err), "Problem seeking start of data (error code=-1)!\n")) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size();
        }
        struct stat st;
        ASSERT_EQ(lstat(c.fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        EXPECT_EQ(temp_files(), std::vector<std::string>());
        std::remove(c.fifo.c_str());
    }
}

// What the run's standard output is, made by the test: the end to give the run and the end
// the test reads.
enum out_kind { PIPE, SOCKET, TERMINAL, APPENDED_FILE };

struct std_target {
    int give = -1, take = -1;
    std::string earlier; // what the target held before the run
};

std_target make_target(out_kind kind)
{
    std_target t;
    int fds[2];
    switch (kind) {
    case PIPE:
        if (pipe2(fds, O_CLOEXEC) == 0) {
            t.take = fds[0];
            t.give = fds[1];
        }
        break;
    case SOCKET:
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            t.take = fds[0];
            t.give = fds[1];
        }
        break;
    case TERMINAL: {
        t.take = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (t.take < 0 || grantpt(t.take) != 0 || unlockpt(t.take) != 0)
            break;
        t.give = open(ptsname(t.take), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Raw, so that the terminal hands the bytes over as they were written.
        termios tio;
        if (t.give >= 0 && tcgetattr(t.give, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(t.give, TCSANOW, &tio);
        }
        break;
    }
    case APPENDED_FILE:
        t.earlier = OLD;
        write_file("stdout.txt", t.earlier);
        t.give = open("stdout.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
        t.take = open("stdout.txt", O_RDONLY | O_CLOEXEC);
        break;
    }
    return t;
}

// Standard output and its other names, whatever it is: the bytes reach the descriptor itself
// (not a new file, not a new open of it), so a pipe and a socket get them and a file opened
// for appending keeps what it held. A link to /dev/stdout leads there too; a dash is standard
// output for -textfile, -headerfile and -sdfile.
TEST_F(TargetsE2E, StandardOutputWhateverItIs)
{
    write_file("in.rl", fx_bytes(fx_two_sweeps()));
    const std::string text = reference({"in.rl", "-textfile", "ref.txt"}, "ref.txt");
    const std::string header = reference({"in.rl", "-headerfile", "ref.h"}, "ref.h");
    const std::string list = reference({"in.rl", "-sdfile", "ref.sd"}, "ref.sd");
    const bool wine = under_wine();
    if (!wine) {
        ASSERT_EQ(symlink("/dev/stdout", "to-stdout"), 0);
    }
    struct {
        out_kind kind;
        const char *what;
        bool on_wine;
    } kinds[] = {{PIPE, "a pipe", true}, {SOCKET, "a socket", false}, {TERMINAL, "a terminal", false},
                 {APPENDED_FILE, "a file opened for appending", true}};
    struct {
        std::vector<std::string> args;
        const std::string *want;
        bool on_wine;
    } names[] = {
        {{"in.rl", "-textfile", "-"}, &text, true},
        {{"in.rl", "-textfile", "/dev/stdout"}, &text, false},
        {{"in.rl", "-textfile", "/dev/fd/1"}, &text, false},
        {{"in.rl", "-textfile", "/proc/self/fd/1"}, &text, false},
        {{"in.rl", "-textfile", "to-stdout"}, &text, false},
        {{"in.rl", "-headerfile", "-"}, &header, true},
        {{"in.rl", "-sdfile", "-"}, &list, true},
    };
    for (const auto &k : kinds) {
        for (const auto &n : names) {
            if (wine && !(k.on_wine && n.on_wine))
                continue; // the platform has no such name, or wine no such standard output
            SCOPED_TRACE(std::string(k.what) + ", " + n.args[1] + " " + n.args[2]);
            std_target t = make_target(k.kind);
            ASSERT_GE(t.give, 0);
            ASSERT_GE(t.take, 0);
            driver_stdio io;
            io.out = t.give;
            std::unique_ptr<drain> reader;
            if (k.kind != APPENDED_FILE)
                reader.reset(new drain(t.take));
            driver_process p = start_driver_stdio(n.args, io);
            close(t.give); // the run holds the only writing end
            driver_result r = wait_driver(p);
            std::string got = reader ? reader->wait() : read_file("stdout.txt");
            if (!reader)
                close(t.take);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(got == t.earlier + *n.want) << got;
            EXPECT_EQ(temp_files(), std::vector<std::string>());
        }
    }
    // A dash needs no leave: it is no file. /dev/stdout is one, like any other name.
    driver_result r = run_driver({"in.rl", "-sdfile", "-", "-debug", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, list);
    if (!wine) {
        r = run_driver({"in.rl", "-sdfile", "/dev/stdout", "-debug", "0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, exists_text("/dev/stdout"));
        EXPECT_EQ(r.out, "");
    }
}

// A quiet run holds its log back, and says only why it failed when it fails; what it is asked
// to write to its standard error is no log and reaches the user's standard error at once.
TEST_F(TargetsE2E, StandardErrorOfAQuietRun)
{
    SKIP_UNDER_WINE("no /dev/stderr on Windows");
    write_file("in.rl", fx_bytes(fx_two_sweeps()));
    const std::string text = reference({"in.rl", "-textfile", "ref.txt"}, "ref.txt");
    for (const char *name : {"/dev/stderr", "/dev/fd/2"}) {
        SCOPED_TRACE(name);
        driver_result r = run_driver_as_given({"in.rl", "-textfile", name});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.err == text) << r.err;
        EXPECT_EQ(r.out, "");
        // A run that fails after the text was written: the text, then why it failed.
        r = run_driver_as_given({"in.rl", "-textfile", name, "-headerfile", "no/such/folder/h.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.compare(0, text.size(), text), 0) << r.err;
        EXPECT_TRUE(failed_with(log_text(r.err), "Error in opening outputfile no/such/folder/h.txt  :  Exiting.\n"))
            << r.err;
    }
}

// A recording large enough that its text does not fit into a pipe's buffer.
std::string large_recording()
{
    fx_file f = fx_two_sweeps();
    for (int r = 0; r < 100000; r++)
        f.rows.push_back({r * 0.5, r * 0.25});
    return fx_bytes(f);
}

// A reader that closes the pipe early (| head) ends the run as it ends the GNU tools: killed by
// SIGPIPE, saying nothing; with SIGPIPE ignored, the failed write ends it with "Error writing
// file" and status 1. Either way the run's other outputs are whole or as they were.
TEST_F(TargetsE2E, AReaderThatClosesThePipeEarly)
{
    SKIP_UNDER_WINE("SIGPIPE is a POSIX signal");
    write_file("in.rl", large_recording());
    for (const char *name : {"-", "/dev/stdout"}) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(name) + (ignored ? ", SIGPIPE ignored" : ""));
            write_file("sd.txt", OLD);
            int fds[2];
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            driver_stdio io;
            io.out = fds[1];
            io.ignore_sigpipe = ignored;
            drain reader(fds[0], 100);
            driver_process p = start_driver_stdio({"in.rl", "-textfile", name, "-sdfile", "sd.txt", "-over"}, io);
            close(fds[1]);
            driver_result r = wait_driver_within(p, DEADLINE_MS);
            EXPECT_EQ(reader.wait().size(), 100u);
            if (ignored) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(failed_with(log_text(r.err), std::string("Error writing file ") + name + "\n")) << r.err;
                EXPECT_EQ(temp_files(), std::vector<std::string>());
            } else {
                EXPECT_EQ(r.status, 128 + SIGPIPE);
                EXPECT_EQ(r.err, "");
            }
            EXPECT_EQ(read_file("sd.txt"), OLD);
            // Whatever a killed run left is gone with the next run that writes the list.
            ASSERT_EQ(run_driver({"in.rl", "-sdfile", "sd.txt", "-over", "-debug", "0"}).status, 0);
            EXPECT_NE(read_file("sd.txt"), OLD);
            EXPECT_EQ(temp_files(), std::vector<std::string>());
        }
    }
}

// A uid that no one on the machine has: a "second user" needs no account to own a link.
const uid_t OTHER = 54321;

struct shared_case {
    const char *what;
    std::string link, to;   // the link, and what it names
    uid_t link_owner;
    uid_t folder_owner;     // of "shared", a sticky folder that everyone may write
    std::vector<std::string> args;
    std::string refused;    // the end of the log of a refused run, or "" when it is followed
    std::string named;      // the file the link names, written by a followed run
};

// Another user's link in a sticky folder that everyone may write is not followed, whatever
// the machine's own setting: the run is refused as for an output that cannot be opened, and
// the file the link names stays as it was. A link of the caller's, or of the folder's owner,
// is followed as any other.
TEST_F(TargetsE2E, LinksInSharedFolders)
{
    SKIP_UNDER_WINE("sticky folders and other users are POSIX things");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    write_file("in.rl", fx_bytes(fx_two_sweeps()));
    ASSERT_EQ(mkdir("mine", 0755), 0);
    const std::string text_refused = "Error in opening outputfile shared/report.txt  :  Exiting.\n";
    const shared_case cases[] = {
        {"another user's link", "shared/report.txt", "../mine/report.txt", OTHER, 0,
         {"in.rl", "-textfile", "shared/report.txt"}, text_refused, ""},
        {"another user's link, the existence test", "shared/report.txt", "../mine/report.txt", OTHER, 0,
         {"in.rl", "-sdfile", "shared/report.txt"}, "Could not open file shared/report.txt for output.\n", ""},
        {"another user's link as the RL file", "shared/copy,510", "../mine/copy,510", OTHER, 0,
         {"in.rl", "-ofile", "shared/copy", "-over"}, "Could not open file shared/copy,510 for output.\n", ""},
        {"another user's link on the way", "shared/sub", "../mine", OTHER, 0,
         {"in.rl", "-textfile", "shared/sub/report.txt"},
         "Error in opening outputfile shared/sub/report.txt  :  Exiting.\n", ""},
        {"the caller's own link", "shared/report.txt", "../mine/report.txt", 0, 0,
         {"in.rl", "-textfile", "shared/report.txt"}, "", "mine/report.txt"},
        {"the folder owner's link", "shared/report.txt", "../mine/report.txt", OTHER, OTHER,
         {"in.rl", "-textfile", "shared/report.txt"}, "", "mine/report.txt"},
    };
    for (const shared_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir("shared", 0777), 0);
        ASSERT_EQ(chmod("shared", 01777), 0);
        ASSERT_EQ(chown("shared", c.folder_owner, c.folder_owner), 0);
        write_file("mine/report.txt", OLD);
        write_file("mine/copy,510", OLD);
        ASSERT_EQ(symlink(c.to.c_str(), c.link.c_str()), 0);
        ASSERT_EQ(lchown(c.link.c_str(), c.link_owner, c.link_owner), 0);

        driver_result r = run_driver(c.args);
        struct stat st;
        ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        if (!c.refused.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(ends_with(r.err, c.refused)) << r.err;
            EXPECT_EQ(read_file("mine/report.txt"), OLD);
            EXPECT_EQ(read_file("mine/copy,510"), OLD);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(read_file(c.named), OLD);
        }
        EXPECT_EQ(temp_files("shared"), std::vector<std::string>());
        EXPECT_EQ(temp_files("mine"), std::vector<std::string>());
        ASSERT_EQ(system("rm -rf shared"), 0);
    }
}

// A link loop, or a chain longer than the 40 links the kernel follows, is refused like an
// output that cannot be opened, and stays: it is never replaced by a file. 40 links are
// followed.
TEST_F(TargetsE2E, LinkLoopsAreRefused)
{
    SKIP_UNDER_WINE("links of the host system");
    write_file("in.rl", fx_bytes(fx_two_sweeps()));
    write_file("end.txt", OLD);
    ASSERT_EQ(symlink("loop2", "loop1"), 0);
    ASSERT_EQ(symlink("loop1", "loop2"), 0);
    ASSERT_EQ(symlink("self", "self"), 0);
    // chain1 -> chain2 -> ... -> chain41 -> end.txt
    for (int i = 1; i <= 41; i++)
        ASSERT_EQ(symlink((i == 41 ? std::string("end.txt") : "chain" + std::to_string(i + 1)).c_str(),
                          ("chain" + std::to_string(i)).c_str()),
                  0);
    struct {
        std::vector<std::string> args;
        std::string refused; // "" when followed
    } cases[] = {
        {{"in.rl", "-textfile", "loop1"}, "Error in opening outputfile loop1  :  Exiting.\n"},
        {{"in.rl", "-textfile", "self"}, "Error in opening outputfile self  :  Exiting.\n"},
        {{"in.rl", "-sdfile", "loop2", "-over"}, "Could not open file loop2 for output.\n"},
        {{"in.rl", "-textfile", "chain1"}, "Error in opening outputfile chain1  :  Exiting.\n"},
        {{"in.rl", "-textfile", "chain2"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[2]);
        driver_result r = run_driver(c.args);
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(read_file("end.txt"), OLD);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(ends_with(r.err, c.refused)) << r.err;
            EXPECT_EQ(read_file("end.txt"), OLD);
        }
        struct stat st;
        ASSERT_EQ(lstat(c.args[2].c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(temp_files(), std::vector<std::string>());
}

// The host's dumps keep the rule of the plug-in's outputs: a dump onto a link replaces the
// file the link names and keeps the link, a replaced dump keeps its mode and owner, and the
// temporary file a killed run left for a dump is removed by the next dump of it.
TEST_F(TargetsE2E, DumpsKeepTheRuleOfTheOutputs)
{
    SKIP_UNDER_WINE("links, modes and owners of the host system");
    write_file("in.rl", fx_bytes(fx_two_sweeps()));
    ASSERT_EQ(mkdir("d", 0777), 0);
    ASSERT_EQ(mkdir("kept", 0777), 0);
    write_file("kept/w.csv", OLD);
    ASSERT_EQ(symlink("../kept/w.csv", "d/w.csv"), 0);
    write_file("d/i.csv", OLD);
    ASSERT_EQ(chmod("d/i.csv", 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown("d/i.csv", OTHER, OTHER), 0);
    }
    const std::string abandoned = ".i.csv.rlload-tmp.0123456789ab";
    write_file("d/" + abandoned, "half of an earlier dump");

    driver_result r = run_driver_as_given({"--host-dir", "d", "in.rl", "-origin", "-wks", "w", "-wksinfo", "i"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat("d/w.csv", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_EQ(read_file("kept/w.csv").compare(0, 10, "S1C1,S1C2,"), 0) << read_file("kept/w.csv");
    ASSERT_EQ(stat("d/i.csv", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, OTHER);
    }
    EXPECT_EQ(read_file("d/i.csv").compare(0, 5, "INFO,"), 0);
    EXPECT_EQ(temp_files("d"), std::vector<std::string>());
}

} // namespace
