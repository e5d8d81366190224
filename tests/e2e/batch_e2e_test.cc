// batch_e2e_test.cc -- batch conversion through the real driver: a folder with a damaged file,
// the same files whatever the number of runs at a time, the batches refused before they
// start, an interrupted batch and its summary resumed with --skip-existing, and a batch
// killed with SIGKILL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/bigfiles.h"
#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class BatchTest : public TempDirTest {};

// A recording of ncol columns whose values depend on seed, with status data and a sweep every
// `every` rows, so that files differ and every output has something to show.
fx_file recording(int seed, int ncol = 3, int rows = 40, int every = 20)
{
    fx_file f;
    for (int c = 0; c < ncol; c++) {
        fx_column col;
        col.name = "c" + std::to_string(c + 1);
        f.cols.push_back(col);
    }
    fx_item item;
    item.name = "temp";
    f.items = {item};
    f.header = {"seed " + std::to_string(seed)};
    for (int r = 0; r < rows; r++) {
        if (r % every == 0) {
            auto block = fx_block(ncol, 1.00101e20 + (r / every % 900) * 1e15, {20.0 + seed});
            f.rows.insert(f.rows.end(), block.begin(), block.end());
        }
        std::vector<double> row = {(double)(r % every)};
        for (int c = 1; c < ncol; c++)
            row.push_back(seed * 0.5 + r * 1.25 / (c + 1));
        f.rows.push_back(row);
    }
    return f;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The processes whose parent is pid, from /proc.
std::vector<int> children_of(int pid)
{
    std::vector<int> found;
    for (auto &name : folder_names("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = read_file("/proc/" + name + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        int parent = 0;
        char state = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            found.push_back(atoi(name.c_str()));
    }
    return found;
}

// Whether process pid is gone (or a zombie) within a few seconds.
bool ends_soon(int pid)
{
    for (int i = 0; i < 5000; i++) {
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close, 4, ") Z ") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// One damaged file among good ones: a result line for each, exit status 1, and every good
// file's outputs exactly those of a run of its own.
TEST_F(BatchTest, AFolderWithOneDamagedFile)
{
    ASSERT_EQ(mkdir("data", 0777), 0);
    ASSERT_EQ(mkdir("ref", 0777), 0);
    for (int i = 0; i < 3; i++) {
        std::string name = std::string(1, (char)('a' + i)) + ".rl";
        write_file("data/" + name, fx_bytes(recording(i)));
        write_file("ref/" + name, fx_bytes(recording(i)));
    }
    std::string good = fx_bytes(recording(9));
    write_file("data/bad.rl", good.substr(0, good.size() - 11));

    driver_result r = run_driver_as_given({"--each", "data/a.rl", "data/bad.rl", "data/b.rl", "data/c.rl", "--",
                                           "{}", "-textfile", "{dir}/{stem}.txt", "-sdfile", "{dir}/{stem}.sd",
                                           "-headerfile", "{dir}/{stem}.h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // A line per file as it ends, then the summary.
    std::vector<std::string> lines = lines_of(log_text(r.err));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(sorted({lines.begin(), lines.begin() + 4}),
              (std::vector<std::string>{"data/a.rl: converted", "data/b.rl: converted",
                                        "data/bad.rl: failed: Unexpected end of file data/bad.rl",
                                        "data/c.rl: converted"}));
    EXPECT_EQ(lines[4], "rlload: 4 files: 3 converted, 0 skipped, 1 failed, 0 interrupted, 0 not started");
    EXPECT_EQ(lines[5], "rlload: failed: data/bad.rl");

    ASSERT_EQ(chdir("ref"), 0);
    for (const char *stem : {"a", "b", "c"}) {
        std::string s = stem;
        ASSERT_EQ(run_driver({s + ".rl", "-textfile", s + ".txt", "-sdfile", s + ".sd", "-headerfile", s + ".h"}).status, 0);
    }
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::map<std::string, std::string> want = folder_files("ref"), got = folder_files("data");
    want["bad.rl"] = got["bad.rl"]; // the damaged file leaves no output
    EXPECT_EQ(got, want);
}

// The same files whatever the number of runs at a time, and wherever the runs start: the
// outputs in --out-dir, the dumps of each file in a folder of their own.
TEST_F(BatchTest, OneRunAtATimeOrFourGiveTheSameFiles)
{
    ASSERT_EQ(mkdir("in", 0777), 0);
    std::vector<std::string> args = {"--each", "--jobs", "1", "--out-dir", "one"};
    for (int i = 0; i < 6; i++) {
        std::string name = "in/r" + std::to_string(i) + ".rl";
        write_file(name, fx_bytes(recording(i, 2 + i % 3, 30 + 7 * i)));
        args.push_back(name);
    }
    for (const char *a : {"--", "-textfile", "{stem}.txt", "-origin", "-wks", "data", "-wksinfo", "info",
                          "-wksnotes", "notes"})
        args.push_back(a);
    driver_result one = run_driver_as_given(args);
    args[2] = "4";
    args[4] = "four";
    driver_result four = run_driver_as_given(args);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(sorted(lines_of(log_text(one.err))), sorted(lines_of(log_text(four.err))));
    EXPECT_EQ(lines_of(log_text(one.err)).size(), 6u + 1); // and the summary
    std::map<std::string, std::string> a = folder_files("one"), b = folder_files("four");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 6u * 4);
    EXPECT_EQ(a["r3.txt"].size() > 0 && a["r3/data.csv"].size() > 0 && a["r3/notes.txt"] == "seed 3\n", true);
    // One run at a time keeps the order of the files.
    EXPECT_EQ(lines_of(log_text(one.err))[0], "in/r0.rl: converted");
}

// Batches that would lose outputs are refused before any run: two inputs of the same name in
// different folders writing {stem} names, and one host log for every run.
TEST_F(BatchTest, BatchesThatWouldLoseOutputsAreRefused)
{
    ASSERT_EQ(mkdir("x", 0777), 0);
    ASSERT_EQ(mkdir("y", 0777), 0);
    write_file("x/r.rl", fx_bytes(recording(1)));
    write_file("y/r.rl", fx_bytes(recording(2)));
    driver_result same = run_driver_as_given({"--each", "x/r.rl", "y/r.rl", "--", "-textfile", "{stem}.txt"});
    EXPECT_EQ(same.status, 2);
    EXPECT_EQ(log_text(same.err), "rlload: x/r.rl and y/r.rl would write the same outputs ({stem} is r for both); "
                                  "add {dir} to the names\n");
    driver_result log = run_driver_as_given({"--host-log", "h.log", "--each", "x/r.rl", "y/r.rl", "--",
                                             "-textfile", "{dir}/{stem}.txt"});
    EXPECT_EQ(log.status, 2);
    EXPECT_EQ(log_text(log.err), "rlload: every run of a batch would write the host log h.log; put {stem} in its name\n");
    EXPECT_EQ(folder_files("."), (std::map<std::string, std::string>{{"x/r.rl", read_file("x/r.rl")},
                                                                    {"y/r.rl", read_file("y/r.rl")}}));
    std::vector<std::string> lines;

    // With {dir} the names differ, and the hint comes once for the whole batch.
    driver_result ok = run_driver_as_given({"--each", "x/r.rl", "y/r.rl", "--", "-textfile", "{dir}/{stem}.txt"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(read_file("x/r.txt"), read_file("y/r.txt"));
    driver_result typo = run_driver_as_given({"--each", "x/r.rl", "y/r.rl", "--", "-txtfile", "{dir}/{stem}.txt"});
    EXPECT_EQ(typo.status, 1);
    lines = lines_of(log_text(typo.err));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "rlload: -txtfile is not an option; did you mean -textfile?");
    std::vector<std::string> results = sorted({lines[1], lines[2]});
    EXPECT_EQ(results[0].substr(0, 43), "x/r.rl: failed: Usage: dummy  -file RL_file");
    EXPECT_EQ(results[1].substr(0, 43), "y/r.rl: failed: Usage: dummy  -file RL_file");
}

// Ctrl-C (here SIGINT sent to the batch alone, which passes it on) while conversions run: the
// batch ends as the signal ends a program once its running conversions have ended; every
// output it leaves is whole, and no temporary file is left.
TEST_F(BatchTest, AnInterruptedBatchLeavesNoHalfWrittenOutput)
{
    SKIP_UNDER_WINE("sends a POSIX signal to the program");
    std::vector<std::string> args = {"--each", "--jobs", "2", "--out-dir", "out"};
    ASSERT_EQ(mkdir("in", 0777), 0);
    ASSERT_TRUE(write_in_child("ref.rl", [] { return fx_bytes(recording(5, 8, 120000, 200)); }));
    for (int i = 0; i < 8; i++) {
        std::string name = "in/b" + std::to_string(i) + ".rl";
        ASSERT_EQ(link("ref.rl", name.c_str()), 0);
        args.push_back(name);
    }
    for (const char *a : {"--", "-textfile", "{stem}.txt", "-origin", "-wks", "w"})
        args.push_back(a);
    ASSERT_EQ(run_driver({"--host-dir", "ref", "ref.rl", "-textfile", "ref.txt", "-origin", "-wks", "w"}).status, 0);

    driver_process p = start_driver_as_given(args);
    ASSERT_GT(p.pid, 0);
    // Once the first file is done and the next is writing its text, some are on their way.
    auto writing = [] {
        for (auto &name : folder_names("out"))
            if (name.find(".txt.rlload-tmp.") != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 60000 && (read_file(p.errname).find("converted") == std::string::npos || !writing()); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(p.pid, SIGINT);
    driver_result r = wait_driver(p);
    EXPECT_EQ(r.status, 128 + SIGINT);

    // A line per file that ended, then the summary, which names every file that did not
    // convert: interrupted ones and those never started.
    std::vector<std::string> lines = lines_of(r.err);
    size_t converted = 0, interrupted = 0, ended = 0;
    std::vector<std::string> cut, never; // interrupted, not started
    for (auto &l : lines) {
        bool file_line = l.compare(0, 3, "in/") == 0;
        converted += file_line && l.find(": converted") != std::string::npos;
        interrupted += file_line && l.find(": interrupted") != std::string::npos;
        ended += file_line;
        const std::string i = "rlload: interrupted: ", n = "rlload: not started: ";
        if (l.compare(0, i.size(), i) == 0)
            cut.push_back(l.substr(i.size()));
        if (l.compare(0, n.size(), n) == 0)
            never.push_back(l.substr(n.size()));
    }
    EXPECT_GE(converted, 1u);
    EXPECT_GE(interrupted, 1u) << r.err;
    EXPECT_LT(ended, 8u) << "every file ran to its end: nothing was interrupted";
    ASSERT_GT(lines.size(), ended);
    EXPECT_EQ(lines[ended], "rlload: 8 files: " + std::to_string(converted) + " converted, 0 skipped, 0 failed, " +
                                std::to_string(interrupted) + " interrupted, " + std::to_string(8 - ended) +
                                " not started");
    EXPECT_EQ(cut.size(), interrupted);
    EXPECT_EQ(never.size(), 8 - ended);
    // Every output there is whole: the text of each file that got so far, its dump in the
    // folder of its stem.
    size_t whole = 0;
    EXPECT_EQ(temp_files("out"), std::vector<std::string>{});
    for (auto &name : folder_names("out")) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
            EXPECT_TRUE(same_file("out/" + name, "ref.txt")) << name << " is not whole";
            continue;
        }
        EXPECT_EQ(temp_files("out/" + name), std::vector<std::string>{}) << name;
        for (auto &dump : folder_names("out/" + name)) {
            EXPECT_EQ(dump, "w.csv") << name;
            EXPECT_TRUE(same_file("out/" + name + "/" + dump, "ref/w.csv")) << name << "/" << dump << " is not whole";
            whole++;
        }
    }
    EXPECT_GE(whole, converted);

    // Run again with --skip-existing: what was converted is skipped, what never started is
    // converted (an interrupted run may have finished its outputs before it ended: skipped
    // then), and the summary file says which was which.
    args.insert(args.begin() + 1, {"--skip-existing", "--summary", "summary.csv"});
    driver_result again = run_driver_as_given(args);
    EXPECT_EQ(again.status, 0) << again.err;
    std::vector<std::string> csv = lines_of(read_file("summary.csv"));
    ASSERT_EQ(csv.size(), 9u);
    EXPECT_EQ(csv[0], "file,result,message\r");
    size_t skipped = 0;
    auto among = [](const std::vector<std::string> &v, const std::string &f) {
        return std::find(v.begin(), v.end(), f) != v.end();
    };
    for (size_t i = 1; i < csv.size(); i++) {
        std::string file = "in/b" + std::to_string(i - 1) + ".rl";
        bool is_skipped = csv[i] == file + ",skipped,\r";
        EXPECT_TRUE(is_skipped || csv[i] == file + ",converted,\r") << csv[i];
        if (among(never, file)) {
            EXPECT_FALSE(is_skipped) << file;
        } else if (!among(cut, file)) {
            EXPECT_TRUE(is_skipped) << file;
        }
        skipped += is_skipped;
    }
    EXPECT_EQ(lines_of(again.err).back(), "rlload: 8 files: " + std::to_string(8 - skipped) + " converted, " +
                                              std::to_string(skipped) + " skipped, 0 failed, 0 interrupted, 0 not started");
    for (int i = 0; i < 8; i++) {
        std::string stem = "b" + std::to_string(i);
        EXPECT_TRUE(same_file("out/" + stem + ".txt", "ref.txt")) << stem;
        EXPECT_TRUE(same_file("out/" + stem + "/w.csv", "ref/w.csv")) << stem;
    }
}

// --skip-existing skips a file only when every output it writes is there and none is older
// than the file: an output missing or older, or outputs that cannot be told (a command file),
// and the file is converted again.
TEST_F(BatchTest, SkipExistingSkipsOnlyWhatIsUpToDate)
{
    ASSERT_EQ(mkdir("in", 0777), 0);
    ASSERT_EQ(mkdir("out", 0777), 0);
    for (const char *f : {"A", "b", "c", "d"})
        write_file(std::string("in/") + f + ".rl", fx_bytes(recording(f[0])));
    std::vector<std::string> args = {"--each", "--skip-existing", "--jobs", "1", "--out-dir", "out",
                                     "in/A.rl", "in/b.rl", "in/c.rl", "in/d.rl", "--", "-textfile", "{stem}.txt",
                                     "-sdfile", "{stem}.sd", "-over"};
    driver_result first = run_driver_as_given(args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(lines_of(log_text(first.err)).back(), "rlload: 4 files: 4 converted, 0 skipped, 0 failed, 0 interrupted, 0 not started");
    // The plug-in names its outputs in lower case: in/A.rl wrote out/a.txt.
    EXPECT_TRUE(file_present("out/a.txt"));
    ASSERT_EQ(unlink("out/b.sd"), 0);                     // one output missing
    struct timespec old[2] = {{1000000, 0}, {1000000, 0}}; // one older than its input
    ASSERT_EQ(utimensat(AT_FDCWD, "out/c.txt", old, 0), 0);
    driver_result again = run_driver_as_given(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(lines_of(log_text(again.err)), (std::vector<std::string>{
                                       "in/A.rl: skipped", "in/b.rl: converted", "in/c.rl: converted", "in/d.rl: skipped",
                                       "rlload: 4 files: 2 converted, 2 skipped, 0 failed, 0 interrupted, 0 not started"}));
    EXPECT_TRUE(file_present("out/b.sd"));
}

// Names that differ only in case are one name to the plug-in, which lower-cases its command
// line, so both runs would read and write the same files; runs that would write one file are
// refused as well. A stem of . or .. (files ..rl and ...rl) names no folder: the dumps of
// {stem} go to folders of safe names, never into the output folder or the one above it.
TEST_F(BatchTest, NamesThatWouldMeetAreRefusedAndStemsAreFolders)
{
    ASSERT_EQ(mkdir("d", 0777), 0);
    write_file("d/Run.rl", fx_bytes(recording(1)));
    write_file("d/x.rl", fx_bytes(recording(3)));
    if (!under_wine()) { // one file on Windows
        write_file("d/run.rl", fx_bytes(recording(2)));
        driver_result cased =
            run_driver_as_given({"--each", "d/Run.rl", "d/run.rl", "--", "-textfile", "{dir}/{stem}.txt"});
        EXPECT_EQ(cased.status, 2);
        EXPECT_EQ(log_text(cased.err), "rlload: d/Run.rl and d/run.rl differ only in case: the plug-in lower-cases "
                                       "its command line, so both runs would read and write the same files\n");
        ASSERT_EQ(unlink("d/run.rl"), 0);
    }
    driver_result one = run_driver_as_given({"--each", "d/Run.rl", "d/x.rl", "--", "-headerfile", "h.txt"});
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(log_text(one.err), "rlload: d/Run.rl and d/x.rl would both write h.txt\n");
    EXPECT_EQ(folder_names("d"), (std::vector<std::string>{"Run.rl", "x.rl"}));

    ASSERT_EQ(mkdir("e", 0777), 0);
    write_file("e/..rl", fx_bytes(recording(4)));
    write_file("e/...rl", fx_bytes(recording(5)));
    driver_result dots = run_driver_as_given({"--each", "--out-dir", "out/o", "e/..rl", "e/...rl", "--", "-origin",
                                              "-wks", "w", "-textfile", "{stem}.txt"});
    EXPECT_EQ(dots.status, 0) << dots.err;
    EXPECT_EQ(folder_names("out"), std::vector<std::string>{"o"});
    EXPECT_EQ(folder_names("out/o"), (std::vector<std::string>{"_", "_.txt", "__", "__.txt"}));
    EXPECT_EQ(folder_names("out/o/_"), std::vector<std::string>{"w.csv"});
    EXPECT_EQ(folder_names("out/o/__"), std::vector<std::string>{"w.csv"});
}

// A batch killed with SIGKILL leaves nothing of its own behind: no logs of its runs in the
// temporary folder, no run going on, no temporary output file (each run, told to stop as the
// batch dies, drops the outputs it was writing).
TEST_F(BatchTest, ABatchKilledWithSigkillLeavesNothingBehind)
{
    SKIP_UNDER_WINE("sends a POSIX signal to the program");
    ASSERT_EQ(mkdir("in", 0777), 0);
    ASSERT_EQ(mkdir("tmp", 0777), 0);
    ASSERT_TRUE(write_in_child("ref.rl", [] { return fx_bytes(recording(5, 8, 120000, 200)); }));
    std::vector<std::string> args = {"--each", "--jobs", "3", "--out-dir", "out"};
    for (int i = 0; i < 6; i++) {
        std::string name = "in/k" + std::to_string(i) + ".rl";
        ASSERT_EQ(link("ref.rl", name.c_str()), 0);
        args.push_back(name);
    }
    for (const char *a : {"--", "-textfile", "{stem}.txt", "-sdfile", "{stem}.sd", "-over"})
        args.push_back(a);
    const char *old_tmp = getenv("TMPDIR");
    std::string saved = old_tmp ? old_tmp : "";
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    driver_process p = start_driver_as_given(args);
    if (old_tmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_GT(p.pid, 0);

    // Until some run writes its text, and the runs are known by their parent.
    std::vector<int> runs;
    for (int i = 0; i < 60000 && runs.empty(); i++) {
        bool writing = false;
        for (auto &name : folder_names("out"))
            writing = writing || name.find(".txt.rlload-tmp.") != std::string::npos;
        if (writing)
            runs = children_of(p.pid);
        if (runs.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(runs.empty()) << "no run was seen writing";
    kill(p.pid, SIGKILL);
    driver_result r = wait_driver(p);
    EXPECT_EQ(r.status, 128 + SIGKILL);
    for (int pid : runs)
        EXPECT_TRUE(ends_soon(pid)) << "run " << pid << " goes on without its batch";
    EXPECT_EQ(folder_names("tmp"), std::vector<std::string>{});
    EXPECT_EQ(temp_files("out"), std::vector<std::string>{});
}

} // namespace
