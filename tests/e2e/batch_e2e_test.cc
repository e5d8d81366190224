// batch_e2e_test.cc -- batch conversion through the real driver: a folder with a damaged file,
// the same files whatever the number of runs at a time, the batches refused before they
// start, and an interrupted batch.
#include <gtest/gtest.h>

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
    EXPECT_EQ(sorted(lines_of(log_text(r.err))),
              (std::vector<std::string>{"data/a.rl: converted", "data/b.rl: converted",
                                        "data/bad.rl: failed: Unexpected end of file data/bad.rl",
                                        "data/c.rl: converted"}));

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
    EXPECT_EQ(lines_of(log_text(one.err)).size(), 6u);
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

    // With {dir} the names differ, and the hint comes once for the whole batch.
    driver_result ok = run_driver_as_given({"--each", "x/r.rl", "y/r.rl", "--", "-textfile", "{dir}/{stem}.txt"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(read_file("x/r.txt"), read_file("y/r.txt"));
    driver_result typo = run_driver_as_given({"--each", "x/r.rl", "y/r.rl", "--", "-txtfile", "{dir}/{stem}.txt"});
    EXPECT_EQ(typo.status, 1);
    std::vector<std::string> lines = lines_of(log_text(typo.err));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "rlload: -txtfile is not an option; see rlload --help");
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
    // Once the first file is done, the next two are on their way.
    for (int i = 0; i < 60000 && read_file(p.errname).find("converted") == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(p.pid, SIGINT);
    driver_result r = wait_driver(p);
    EXPECT_EQ(r.status, 128 + SIGINT);

    std::vector<std::string> results = lines_of(r.err);
    size_t converted = 0, interrupted = 0;
    for (auto &l : results) {
        converted += l.find(": converted") != std::string::npos;
        interrupted += l.find(": interrupted") != std::string::npos;
    }
    EXPECT_GE(converted, 1u);
    EXPECT_GE(interrupted, 1u) << r.err;
    EXPECT_LT(results.size(), 8u) << "every file ran to its end: nothing was interrupted";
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
}

} // namespace
