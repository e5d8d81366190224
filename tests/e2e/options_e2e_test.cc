// options_e2e_test.cc -- no output that is silently not what was asked: a sweep list that names
// sweeps the recording lacks is refused by every output that takes sweeps, whatever its
// length; and the options that the run takes and that then change nothing are named by the
// driver, one warning line each on standard error, in quiet runs, verbose runs and batches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class OptionsE2E : public TempDirTest {};

void add(fx_file &f, const std::vector<std::vector<double>> &rows)
{
    f.rows.insert(f.rows.end(), rows.begin(), rows.end());
}

// Three columns, two items in one-row blocks, two sweeps of two and three rows.
fx_file two_sweeps()
{
    fx_file f;
    f.cols.resize(3);
    f.cols[0].name = "t";
    f.cols[1].name = "v";
    f.cols[2].name = "i";
    f.items.resize(2);
    f.items[0].name = "temp";
    f.items[1].name = "gain";
    add(f, fx_block(3, 1.00101e20, {20.5, 1}));
    add(f, {{0, 1, 10}, {1, 2, 20}});
    add(f, fx_block(3, 1.00102e20, {21.5, 2}));
    add(f, {{0, 3, 30}, {1, 4, 40}, {2, 5, 50}});
    return f;
}

// Status data switched off.
fx_file no_status()
{
    fx_file f;
    f.cols.resize(2);
    f.cols[0].name = "x";
    f.cols[1].name = "y";
    f.nsd_given = true;
    f.nsd = -1;
    f.rows = {{1, 2}, {3, 4}};
    return f;
}

// Status data, but one block that starts no sweep: no sweeps.
fx_file no_sweeps()
{
    fx_file f = two_sweeps();
    f.rows.clear();
    add(f, {{0, 1, 10}});
    add(f, fx_block(3, 1.00321e21, {20.5, 1}));
    add(f, {{1, 2, 20}});
    return f;
}

void lay_out()
{
    write_file("in.rl", fx_bytes(two_sweeps()));
    write_file("plain.rl", fx_bytes(no_status()));
    write_file("nosweep.rl", fx_bytes(no_sweeps()));
    write_file("c.cmd", "LOAD in.rl\nSAVETEXTOVER c.txt\n");
    write_file("sweeps.cmd", "SWEEP 1,5\nLOAD in.rl\nSAVETEXT out.txt\n");
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

struct refusal_case {
    const char *what;
    std::vector<std::string> args;
    const char *output; // what must not be written
};

void PrintTo(const refusal_case &c, std::ostream *os)
{
    *os << c.what;
}

class SweepListE2E : public OptionsE2E, public ::testing::WithParamInterface<refusal_case> {};

// Two entries for two sweeps, one of them no sweep: refused with the first bad entry, as a list
// of any other length is, and nothing is written.
TEST_P(SweepListE2E, AListAsLongAsTheSweepsIsCheckedToo)
{
    const refusal_case &c = GetParam();
    lay_out();
    driver_result r = run_driver(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(log_text(r.err) + r.out, "No such sweep 5, number of sweeps=2.")) << r.err << r.out;
    EXPECT_NE(access(c.output, F_OK), 0) << c.output;
    EXPECT_EQ(temp_files(), std::vector<std::string>());
}

const refusal_case refusal_cases[] = {
    {"the text export", {"in.rl", "-textfile", "out.txt", "-oswp", "1,5"}, "out.txt"},
    {"the data worksheet", {"--host-dir", "sheets", "in.rl", "-origin", "-wks", "data", "-oswp", "5,1"},
     "sheets/data.csv"},
    {"the command files' text export", {"-comfile", "sweeps.cmd"}, "out.txt"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, SweepListE2E, ::testing::ValuesIn(refusal_cases));

// A list that is all the sweeps, in any order, writes what no list writes.
TEST_F(OptionsE2E, AListOfEverySweepIsAllOfThem)
{
    lay_out();
    ASSERT_EQ(run_driver({"in.rl", "-textfile", "all.txt"}).status, 0);
    driver_result r = run_driver({"in.rl", "-textfile", "listed.txt", "-oswp", "2,1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("listed.txt"), read_file("all.txt"));

    ASSERT_EQ(run_driver({"--host-dir", "a", "in.rl", "-origin", "-wks", "data"}).status, 0);
    r = run_driver({"--host-dir", "b", "in.rl", "-origin", "-wks", "data", "-oswp", "[1:2]"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("b/data.csv"), read_file("a/data.csv"));
}

struct warning_line {
    std::string text;
    bool needs_file; // learnt from the recording, which the Win32 host program cannot read
};

struct warning_case {
    const char *what;
    std::vector<std::string> args;
    std::vector<warning_line> lines;
};

void PrintTo(const warning_case &c, std::ostream *os)
{
    *os << c.what;
}

class WarningE2E : public OptionsE2E, public ::testing::WithParamInterface<warning_case> {};

// A quiet run that succeeds shows its warnings and nothing else, and writes what it always
// wrote.
TEST_P(WarningE2E, QuietRunNamesWhatTheOptionsDoNotDo)
{
    const warning_case &c = GetParam();
    lay_out();
    driver_result r = run_driver_as_given(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    for (const warning_line &l : c.lines)
        if (!l.needs_file || !under_wine())
            want += "rlload: warning: " + l.text + "\n";
    EXPECT_EQ(log_text(r.err), want);
}

const warning_case warning_cases[] = {
    {"-sditem above the items", {"in.rl", "-textfile", "t.txt", "-sditem", "3"},
     {{"-sditem 3 is above the number of status items (2): its column holds 0 on every row", true}}},
    {"-col without column 1", {"in.rl", "-col", "2,3", "-textfile", "t.txt"},
     {{"-col without column 1 finds no status data: the status rows come out as data, and there are no sweeps",
       true}}},
    {"-swp", {"in.rl", "-swp", "1", "-textfile", "t.txt"},
     {{"-swp selects nothing: every sweep is loaded (-oswp chooses the sweeps of the outputs)", false}}},
    {"-oswp with -ofile", {"in.rl", "-ofile", "o", "-oswp", "2", "-over"},
     {{"-oswp does not apply to -ofile: the RL file always gets every row", false}}},
    {"-textfile with -ofile", {"in.rl", "-ofile", "o", "-textfile", "t.txt", "-over"},
     {{"-textfile is not written: -ofile wins over it", false}}},
    {"-del beside sweeps", {"in.rl", "-textfile", "t.txt", "-del", "x"},
     {{"-del has no effect: the recording has sweeps, and a text of sweeps has no delimiter line", true}}},
    {"-oswp and -sditem without status data", {"plain.rl", "-textfile", "t.txt", "-oswp", "1", "-sditem", "1"},
     {{"-oswp has no effect: the recording has no sweeps, so every row is written", true},
      {"-sditem 1 has no effect: the recording has no sweeps", true}}},
    {"-sditem with status data but no sweeps", {"nosweep.rl", "-textfile", "t.txt", "-sditem", "1"},
     {{"-sditem 1 has no effect: the recording has no sweeps", true}}},
    {"text options without a text file", {"in.rl", "-sdfile", "l.sd", "-sep", ",", "-ocol", "1", "-over"},
     {{"-ocol has no effect: no RL file, text file or data worksheet is written", false},
      {"-sep has no effect: no text file is written", false}}},
    {"-wks without -origin", {"in.rl", "-textfile", "t.txt", "-wks", "data"},
     {{"-wks has no effect without -origin", false}}},
    {"options a command file leaves alone", {"-comfile", "c.cmd", "-textfile", "t.txt", "-over"},
     {{"-textfile has no effect with -comfile", false}, {"-over has no effect with -comfile", false}}},
    {"an option given twice", {"in.rl", "-textfile", "a.txt", "-textfile", "b.txt"},
     {{"-textfile given 2 times: only the last value, b.txt, counts", false}}},
    {"-sditem 0", {"in.rl", "-textfile", "t.txt", "-sditem", "0"}, {{"-sditem 0 selects no status item", false}}},
    {"-del with -blankdel", {"plain.rl", "-textfile", "t.txt", "-blankdel", "-del", "x"},
     {{"-del has no effect with -blankdel, which makes the delimiter line empty", false}}},
    {"-cmdline", {"in.rl", "-cmdline", "x", "-textfile", "t.txt"}, {{"-cmdline is accepted and ignored", false}}},
    {"-over with nothing it guards", {"in.rl", "-textfile", "t.txt", "-over"},
     {{"-over has no effect without -ofile or -sdfile", false}}},
    // Correct command lines: nothing.
    {"every option doing its job",
     {"in.rl", "-textfile", "t.txt", "-sditem", "2", "-oswp", "2", "-ocol", "2,3", "-sep", ",", "-col", "1,2,3"}, {}},
    {"-del without status data", {"plain.rl", "-textfile", "t.txt", "-del", "x"}, {}},
    {"an RL file of chosen columns", {"in.rl", "-ofile", "o", "-ocol", "1,3", "-over", "-sdfile", "l.sd"}, {}},
    {"the data worksheet", {"in.rl", "-origin", "-wks", "d", "-oswp", "1", "-sditem", "1", "-wksinfo", "i"}, {}},
    {"a command file", {"-comfile", "c.cmd", "-headerfile", "h.txt", "-debug", "0"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WarningE2E, ::testing::ValuesIn(warning_cases));

// The warnings follow the log of a verbose run; a run that fails shows its log alone.
TEST_F(OptionsE2E, WarningsFollowTheLogOfARunThatReturned)
{
    lay_out();
    driver_result r = run_driver_as_given({"--verbose", "in.rl", "-swp", "1", "-textfile", "t.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string err = log_text(r.err);
    const std::string line = "Done!\nrlload: warning: -swp selects nothing";
    EXPECT_TRUE(has(err, line)) << err;

    r = run_driver_as_given({"in.rl", "-swp", "1", "-textfile", "t.txt", "-oswp", "9"});
    EXPECT_EQ(r.status, 1);
    err = log_text(r.err);
    EXPECT_TRUE(has(err, "No such sweep 9, number of sweeps=2.\n")) << err;
    EXPECT_FALSE(has(err, "warning")) << err;
}

// A quiet batch shows each converted file's warnings after its line, then its summary.
TEST_F(OptionsE2E, ABatchShowsTheWarningsOfEachRun)
{
    lay_out();
    write_file("second.rl", fx_bytes(two_sweeps()));
    driver_result r = run_driver_as_given({"--each", "--jobs", "1", "in.rl", "second.rl", "--", "-swp", "1",
                                           "-textfile", "{stem}.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning = "rlload: warning: -swp selects nothing: every sweep is loaded (-oswp chooses the "
                                "sweeps of the outputs)\n";
    EXPECT_EQ(log_text(r.err), "in.rl: converted\n" + warning + "second.rl: converted\n" + warning +
                                   "rlload: 2 files: 2 converted, 0 skipped, 0 failed, 0 interrupted, 0 not started\n");
}

} // namespace
