// comfile_e2e_test.cc -- command files through the real driver: a file of every command gives
// its files byte for byte (with LF and with CR LF line ends), the column list shared by LOAD
// and the saves, the header file from the record the command file left, and the runs that
// stop at a failing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/platform_run.h"
#include "support/testutil.h"

namespace {

class ComfileE2E : public TempDirTest {};

// Three columns and four status items, so a block takes two rows; its second row holds a test
// value of 1e10 or more in column 1. Sweep 1 also holds a block that starts no sweep
// (1.00321e21); sweep 2 starts at row 7.
fx_file run_file()
{
    fx_file f;
    f.title = "run";
    f.label = "lab";
    f.param1 = 2;
    f.param2 = 3;
    f.cols.resize(3);
    f.cols[0].name = "t";
    f.cols[1].name = "v";
    f.cols[1].f1 = 0.5f;
    f.cols[1].extra1 = 7;
    f.cols[2].name = "i";
    f.cols[2].o1 = 1;
    f.header = {"first line", "second"};
    f.items.resize(4);
    const char *names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; i++) {
        f.items[i].code = i + 1;
        f.items[i].name = names[i];
    }
    f.rows = {
        {1.0012e20, 11, 12}, {2e10, 13, 14},  {0.5, 1, 2},  {1, 3, 4},
        {1.00321e21, 21, 22}, {3e10, 23, 24}, {1.5, 5, 6},
        {1.0013e20, 31, 32}, {4e10, 33, 34},  {2, 7, 8},    {2.5, 9, 10},
    };
    return f;
}

// What SAVE writes for columns 1 and 3 of run_file: every row, format 4, the same items.
std::string saved_cols_1_3()
{
    fx_file f = run_file();
    f.cols = {f.cols[0], f.cols[2]};
    for (auto &row : f.rows)
        row = {row[0], row[2]};
    return fx_bytes(f);
}

fx_file other_file()
{
    fx_file f;
    f.title = "other";
    f.cols.resize(2);
    f.header = {"old header"};
    f.rows = {{1, 2}, {3, 4}};
    return f;
}

const std::vector<std::string> every_command = {
    "LOAD run.rl",     "SAVETEXT All.txt", "COLS 1,3",  "SWEEP 1",  "DELIM ----",
    "SAVETEXT delim.txt", "KEEPSD",         "SAVETEXTOVER keep.txt", "SAVE out", "SAVEOVER out",
};

std::string join(const std::vector<std::string> &lines, const std::string &end)
{
    std::string s;
    for (const std::string &l : lines)
        s += l + end;
    return s;
}

// Runs every_command with line ends eol; cr is what the names then end in.
void run_every_command(const std::string &eol)
{
    const std::string cr = eol == "\r\n" ? "\r" : "";
    write_file("run.rl" + cr, fx_bytes(run_file()));
    write_file("keep.txt" + cr, "stale contents, to be replaced");
    write_file("cmds.txt", join(every_command, eol));
    driver_result r = run_driver({"-comfile", "cmds.txt", "-headerfile", "hdr.txt", "-debug", "0",
                                  "-textfile", "ignored.txt", "-ofile", "ignored", "-col", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // At level 0 only the writes straight to the log remain: each text save's sweeps, and
    // the RL writer's notice when SAVEOVER replaces the file SAVE wrote.
    EXPECT_EQ(log_text(r.err), "Processing sweep [1] [2] \nProcessing sweep [1] \nProcessing sweep [1] \n"
                     "Overwriting existing file.");
    EXPECT_EQ(read_file("All.txt" + cr), "\n0.5 1 2\n1 3 4\n\n1.5 5 6\n\n2 7 8\n2.5 9 10\n");
    // The delimiter text keeps the line's carriage return.
    EXPECT_EQ(read_file("delim.txt" + cr), "----" + cr + "\n0.5 2\n1 4\n----" + cr + "\n1.5 6\n");
    EXPECT_EQ(read_file("keep.txt" + cr),
              "1.0012e+020 12\n2e+010 14\n0.5 2\n1 4\n1.00321e+021 22\n3e+010 24\n1.5 6\n");
    EXPECT_EQ(fx_to_hex(read_file("out" + cr + ",510")), fx_to_hex(saved_cols_1_3()));
    EXPECT_EQ(read_file("hdr.txt"), "first line\r\nsecond\r\n");
    // The options of the single-file road take no effect here.
    EXPECT_FALSE(file_present("ignored.txt"));
    EXPECT_FALSE(file_present("ignored,510"));
}

TEST_F(ComfileE2E, EveryCommandGivesItsFiles)
{
    run_every_command("\n");
    EXPECT_FALSE(file_present("all.txt")); // names in a command file keep their case
}

// Windows file names cannot end in a carriage return, so this runs on Linux only.
TEST_F(ComfileE2E, EveryCommandWithCarriageReturnLineEnds)
{
    SKIP_UNDER_WINE("file names ending in a carriage return");
    run_every_command("\r\n");
    EXPECT_FALSE(file_present("All.txt"));
}

TEST_F(ComfileE2E, ReportsEachCommandAtLevelOne)
{
    write_file("run.rl", fx_bytes(run_file()));
    write_file("cmds.txt", "load run.rl\nDelim  ==  \nsavetext a.txt\nCols 2\nSweep 2\nKeepSD\n");
    driver_result r = run_driver({"-comfile", "cmds.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = log_text(r.err);
    const std::vector<std::string> pieces = {
        "comfile_cline=1\ncmd file=cmds.txt\nReading text file cmds.txt\n"
        "Line 1: load run.rl\nLine 2: Delim  ==  \nLine 3: savetext a.txt\nLine 4: Cols 2\n"
        "Line 5: Sweep 2\nLine 6: KeepSD\n"
        "cmd line=load run.rl\ncmd=load, rest=run.rl,pars=0 0 0 0 0 0, i=1\n"
        "cmd=load, rest=run.rl\nLoad\n",
        "  file: run.rl\n  cols: 3\n  rows: 11\n  swps: 2\n\n"
        "cmd line=Delim  ==  \ncmd=Delim, rest===,pars=0 0 0 0 0 0, i=1\n"
        "cmd=Delim, rest===\nDelim\n"
        "cmd line=savetext a.txt\ncmd=savetext, rest=a.txt,pars=0 0 0 0 0 0, i=1\n"
        "cmd=savetext, rest=a.txt\nSavetext\n"
        "Writing data....\nPermutations of columns:\nperm[0]=1 perm[1]=2 perm[2]=3 \n"
        "delim===\nProcessing sweep [1] [2] \n"
        "cmd line=Cols 2\ncmd=Cols, rest=2,pars=2 0 0 0 0 0, i=2\ncmd=Cols, rest=2\nCols\n"
        "comline=2\nList par=2\nno in list=1\nColumns selected: Number of columns=1 [2] \n"
        "cmd line=Sweep 2\ncmd=Sweep, rest=2,pars=2 0 0 0 0 0, i=2\ncmd=Sweep, rest=2\nSweep\n"
        "comline=2\nList par=2\nno in list=1\nNumber of sweeps=1\n"
        "cmd line=KeepSD\ncmd=KeepSD, rest=,pars=0 0 0 0 0 0, i=1\ncmd=KeepSD, rest=\nKeepSD\n"
        "Freeing allocated memory.....Done!\n"};
    size_t at = 0;
    for (const std::string &p : pieces) {
        size_t found = log.find(p, at);
        ASSERT_NE(found, std::string::npos) << "missing:\n" << p << "\nin:\n" << log;
        at = found + p.size();
    }
    EXPECT_EQ(at, log.size());
    EXPECT_EQ(read_file("a.txt"), "==\n0.5 1 2\n1 3 4\n==\n1.5 5 6\n==\n2 7 8\n2.5 9 10\n");
}

// One column list serves every LOAD and save, completed in place by the first that finds it
// empty; the header file comes from the last LOAD.
TEST_F(ComfileE2E, TheColumnListCarriesFromLoadToLoad)
{
    write_file("run.rl", fx_bytes(run_file()));
    write_file("other.rl", fx_bytes(other_file()));
    struct ccase {
        const char *what;
        std::string cmds, text;
    };
    const ccase cases[] = {
        {"the first LOAD fixes two columns", "LOAD other.rl\nLOAD run.rl\nSAVETEXT t.txt\n",
         "\n0.5 1\n1 3\n\n1.5 5\n\n2 7\n2.5 9\n"},
        {"an empty COLS gives all columns again", "LOAD other.rl\nCOLS\nLOAD run.rl\nSAVETEXT t.txt\n",
         "\n0.5 1 2\n1 3 4\n\n1.5 5 6\n\n2 7 8\n2.5 9 10\n"},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("cmds.txt", c.cmds);
        driver_result r =
            run_driver({"-comfile", "cmds.txt", "-headerfile", "hdr.txt", "-debug", "0"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file("t.txt"), c.text);
        EXPECT_EQ(read_file("hdr.txt"), "first line\r\nsecond\r\n");
        std::remove("t.txt");
    }
}

TEST_F(ComfileE2E, ARunStopsAtTheFirstFailingLine)
{
    write_file("run.rl", fx_bytes(run_file()));
    fx_file wide = run_file();
    wide.cols.resize(4);
    write_file("wide.rl", fx_bytes(wide));
    struct fcase {
        const char *what;
        std::string cmds, log;
        std::vector<std::string> present, absent;
    };
    const std::string exists_msg = "A file of the same name (x.txt) already exists, and you did "
                                   "not specify OVER or -over, so file not saved!\n";
    const fcase cases[] = {
        {"an empty command file", "", "Problem loading file cmds.txt\n", {}, {}},
        {"a blank line", "LOAD run.rl\n\nSAVETEXT x.txt\n", "Unknown cmd: \n", {}, {"x.txt"}},
        {"a line of a carriage return", "\r\nSAVETEXT x.txt\n", "Unknown cmd: \n", {}, {}},
        {"a save before any LOAD", "SAVETEXT x.txt\nLOAD run.rl\n", "No file loaded before SAVETEXT\n",
         {}, {"x.txt"}},
        {"a loaded column list too long for the save", "COLS 2,4\nLOAD wide.rl\nSAVE out\n",
         "No such column 4, number of columns=2.\n", {}, {"out,510"}},
        {"an existing file without OVER", "LOAD run.rl\nSAVETEXT x.txt\nSAVETEXT x.txt\nBOGUS\n",
         "Processing sweep [1] [2] \n" + exists_msg, {"x.txt"}, {}},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("cmds.txt", c.cmds);
        driver_result r = run_driver({"-comfile", "cmds.txt", "-debug", "0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), c.log);
        for (const std::string &f : c.present) {
            EXPECT_TRUE(file_present(f)) << f;
            std::remove(f.c_str());
        }
        for (const std::string &f : c.absent)
            EXPECT_FALSE(file_present(f)) << f;
        EXPECT_EQ(temp_files(), std::vector<std::string>());
    }

    // The empty file at the default level: the run's own reports before it.
    write_file("cmds.txt", "");
    driver_result r = run_driver({"-comfile", "cmds.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "comfile_cline=1\ncmd file=cmds.txt\nReading text file cmds.txt\n"
                     "Problem loading file cmds.txt\n");
}

} // namespace
