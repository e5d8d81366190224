// interp_test.cc -- the command interpreter without a file to load: the split of a line (the
// word, the rest trimmed of spaces only, the numbers as scanf's "%f" reads them), the state
// commands, unknown commands, saves before any LOAD, over-long words and rests, and the walk
// that stops at the first failing line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/comload.h"
#include "commands/interp.h"
#include "core/lists.h"
#include "core/msg.h"
#include "rlfile/fileinfo.h"
#include "support/testutil.h"

namespace {

const float inf = std::numeric_limits<float>::infinity();

// One line and what split_command must make of it. The table is walked row by row, so a new rule
// of the scan needs only a new row.
struct split_case {
    const char *line;
    const char *word, *rest;
    // One for the word plus one for each number read: "SWEEP 1 3 5" gives 4. A line without a word
    // gives -1, not 0.
    int count;
    std::vector<float> pars; // the numbers read (the rest stay 0); NaN matches NaN
};

const split_case split_cases[] = {
    {"LOAD data.rl", "LOAD", "data.rl", 1, {}},
    {"   load   data.rl   ", "load", "data.rl", 1, {}},
    {"LOAD data.rl\r", "LOAD", "data.rl\r", 1, {}},
    {"LOAD\tdata.rl", "LOAD", "\tdata.rl", 1, {}},
    {"DELIM \t-- x -- ", "DELIM", "\t-- x --", 1, {}},
    {"COLS 2,4", "COLS", "2,4", 2, {2}},
    {"SWEEP 1 3 5", "SWEEP", "1 3 5", 4, {1, 3, 5}},
    {"SWEEP 1 2 3 4 5 6 7 8", "SWEEP", "1 2 3 4 5 6 7 8", 7, {1, 2, 3, 4, 5, 6}},
    {"LOAD 2024run.rl", "LOAD", "2024run.rl", 2, {2024}},
    {"X 1.5.3", "X", "1.5.3", 3, {1.5f, 0.3f}},
    {"X 1-2+3", "X", "1-2+3", 4, {1, -2, 3}},
    {"X +.5e-3 7", "X", "+.5e-3 7", 3, {0.0005f, 7}},
    {"X 1e5x 1. 2", "X", "1e5x 1. 2", 2, {100000}},
    {"X 1. 2", "X", "1. 2", 3, {1, 2}},
    {"X 1e+ 2", "X", "1e+ 2", 1, {}},   // an exponent without digits is no number
    {"X - 2", "X", "- 2", 1, {}},
    {"X . 2", "X", ". 2", 1, {}},
    {"X 0x1p3 0x.8", "X", "0x1p3 0x.8", 3, {8, 0.5f}},
    {"X 0x", "X", "0x", 1, {}},
    {"X inf -Infinity", "X", "inf -Infinity", 3, {inf, -inf}},
    {"X info", "X", "info", 2, {inf}},
    {"X infile", "X", "infile", 1, {}},
    {"X nan(1a_) 4", "X", "nan(1a_) 4", 3, {NAN, 4}},
    {"X nan(1", "X", "nan(1", 1, {}},
    {"X 1e400 -1e400 1e-400 1e39", "X", "1e400 -1e400 1e-400 1e39", 5, {inf, -inf, 0, inf}},
    {"X 0.0000000000000000000000000000000000000000000000001", "X",
     "0.0000000000000000000000000000000000000000000000001", 2, {0}},
    {"", "", "", -1, {}},
    {"\r", "", "\r", -1, {}},
    {"  \t  ", "", "\t", -1, {}},
};

TEST(SplitCommand, WordRestAndNumbers)
{
    reset_channel(0);
    for (const split_case &c : split_cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        // Stale text makes a row that expects "" fail unless split_command really assigns both
        // strings; pars is left unset for the same reason.
        std::string word = "stale", rest = "stale";
        float pars[CMD_NPARS];
        int n = split_command(c.line, &word, &rest, pars);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(rest, c.rest);
        for (int i = 0; i < CMD_NPARS; i++) {
            float want = i < (int)c.pars.size() ? c.pars[i] : 0.0f;
            // NaN compares unequal even to itself, so EXPECT_EQ would reject a correct read.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(pars[i])) << "par " << i;
            else
                EXPECT_EQ(pars[i], want) << "par " << i;
        }
    }
}

TEST(SplitCommand, ReportsTheSplitWithTheSystemNumberFormat)
{
    reset_channel(1);
    std::string word, rest;
    float pars[CMD_NPARS];
    // The line is logged as it came, with its trailing space, while the rest is logged trimmed and
    // the word in the case it was typed. The closing i=3 is the count: the word and two numbers.
    run_result r = capture_run([&] { split_command("cols 1e10 2.5e-7 ", &word, &rest, pars); });
    EXPECT_EQ(r.log, "cmd line=cols 1e10 2.5e-7 \ncmd=cols, rest=1e10 2.5e-7,"
                     "pars=1e+010 2.5e-007 0 0 0 0, i=3\n");
}

TEST(SplitCommand, TrimAndUpperCase)
{
    struct tcase {
        // Only spaces go, and only from the ends: a tab or carriage return stays and also shields
        // the spaces behind it.
        const char *in, *trimmed;
    } cases[] = {{"  a b  ", "a b"}, {"\t a \r", "\t a \r"}, {"   ", ""}, {"", ""}, {" \r ", "\r"}};
    for (const tcase &c : cases) {
        std::string s = c.in;
        trim_blanks(&s);
        EXPECT_EQ(s, c.trimmed) << "\"" << c.in << "\"";
    }
    // The byte 0xE9 must pass unchanged between letters that do change, as must the underscore and
    // the digit.
    EXPECT_EQ(to_upper("savetextOver_1\xe9z"), "SAVETEXTOVER_1\xe9Z");
}

// Holds the state that run_command works on through pointers, so within one test each command sees
// what the earlier ones left.
class InterpTest : public TempDirTest {
protected:
    FileInfo fi;
    IndexList c_list, s_list;
    char delimbuf[DELIM_SIZE];
    // Either points at delimbuf or is null, which is what KEEPSD sets; an empty delimiter is
    // therefore different from none.
    const char *delim;

    void SetUp() override
    {
        TempDirTest::SetUp();
        reset_channel(1);
        clear_fileinfo(&fi);
        init_list(&c_list, COL_LIST_CAP);
        init_list(&s_list, SWP_LIST_CAP);
        delimbuf[0] = '\0';
        delim = delimbuf;
    }

    run_result cmd(const std::string &line)
    {
        // A command that ends the run comes back as status 1 with its log, so the test itself goes
        // on.
        return capture_run([&] { run_command(line.c_str(), &fi, &c_list, &s_list, delimbuf, &delim); });
    }
};

TEST_F(InterpTest, StateCommandsAnyCase)
{
    run_result r = cmd("cols 3,1");
    ASSERT_EQ(r.status, 0) << r.log;
    // The numbers in the split's report stop at the comma (pars=3, i=2), yet the list is read from
    // the rest and gets both entries. They are logged as typed, 3 then 1, and stored sorted.
    EXPECT_EQ(r.log, "cmd line=cols 3,1\ncmd=cols, rest=3,1,pars=3 0 0 0 0 0, i=2\n"
                     "cmd=cols, rest=3,1\nCols\n"
                     "comline=3,1\nList par=3\nList par=1\nno in list=2\n"
                     "Columns selected: Number of columns=2 [1] [3] \n");
    EXPECT_EQ(c_list.count, 2);

    debug_level = 0;
    cmd("Cols");
    EXPECT_EQ(c_list.count, 0); // an empty list: all columns

    cmd("SwEeP [2:4]");
    EXPECT_EQ(s_list.count, 3);
    EXPECT_EQ(s_list.entries[2], 4);

    cmd("DELIM   -- next --  ");
    EXPECT_EQ(delim, delimbuf);
    EXPECT_STREQ(delim, "-- next --");
    cmd("keepsd\r"); // a carriage return ends the word like any white space
    EXPECT_EQ(delim, nullptr);
    // DELIM without a rest points delim back at the buffer and must also clear it, or the earlier
    // "-- next --" would return.
    cmd("Delim");
    EXPECT_EQ(delim, delimbuf);
    EXPECT_STREQ(delim, "");

    // The headings looked for below are not logged at level 0, so the level goes back up.
    debug_level = 1;
    EXPECT_NE(cmd("cols").log.find("All columns\n"), std::string::npos);
    EXPECT_NE(cmd("sweep").log.find("All sweeps\n"), std::string::npos);
    r = cmd("SWEEP 5,6");
    EXPECT_NE(r.log.find("Sweep\n"), std::string::npos);
    EXPECT_NE(r.log.find("Number of sweeps=2\n"), std::string::npos);
    EXPECT_NE(cmd("keepsd").log.find("KeepSD\n"), std::string::npos);
    EXPECT_NE(cmd("delim x").log.find("Delim\n"), std::string::npos);
}

TEST_F(InterpTest, OverLongRests)
{
    debug_level = 0;
    // A delimiter of 100 characters or more is cut to the 99 its buffer holds.
    std::string d(150, 'd');
    // Marks the last character that fits, index 98 of 99, so a cut one place too early or too late
    // shows.
    d[98] = 'e';
    cmd("DELIM " + d);
    EXPECT_EQ(std::string(delim), d.substr(0, 99));

    // A list is read whole, however long.
    std::string zeros(300, '0');
    // Each element is 301 digits long but worth only 7 or 2. Cutting the text anywhere would lose
    // the significant digit or the second element.
    cmd("COLS " + zeros + "7," + zeros + "2");
    ASSERT_EQ(c_list.count, 2);
    EXPECT_EQ(c_list.entries[0], 2);
    EXPECT_EQ(c_list.entries[1], 7);

    // A file name of 256 characters or more ends the run before anything is opened; the
    // record is made to look loaded so that the saves reach their names.
    fi.nsweeps = 0;
    std::string name(256, 'n');
    for (const char *w : {"LOAD ", "SAVE ", "SAVEOVER ", "SAVETEXT ", "SAVETEXTOVER "}) {
        SCOPED_TRACE(w);
        run_result r = cmd(w + name);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.log, "Name too long: " + name + "\n");
    }
    EXPECT_FALSE(file_present(name));
    EXPECT_FALSE(file_present(name + ",510"));
}

TEST_F(InterpTest, UnknownCommandsEndTheRun)
{
    debug_level = 0;
    struct ucase {
        std::string line, word;
    };
    // The word must match as a whole, so "loadx" is not LOAD. It is reported in upper case and
    // uncut, even at 304 characters.
    const std::vector<ucase> cases = {
        {"frobnicate x", "FROBNICATE"},
        {"", ""},
        {"\r", ""},
        {"   ", ""},
        {"loadx a", "LOADX"},
        {"load" + std::string(300, 'x') + " a", "LOAD" + std::string(300, 'X')},
    };
    for (const ucase &c : cases) {
        SCOPED_TRACE("\"" + c.line + "\"");
        run_result r = cmd(c.line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.log, "Unknown cmd: " + c.word + "\n");
    }
}

TEST_F(InterpTest, SavesBeforeAnyLoadCreateNothing)
{
    struct scase {
        // The file column is the name a save would create: SAVE and SAVEOVER append ",510", while
        // the text saves use the name as given.
        const char *line, *name_text, *file, *word;
    } cases[] = {
        {"save out", "Save\n", "out,510", "SAVE"},
        {"SaveOver out", "SaveOver\n", "out,510", "SAVEOVER"},
        {"savetext out.txt", "Savetext\n", "out.txt", "SAVETEXT"},
        {"SAVETEXTOVER out.txt", "SavetextOver\n", "out.txt", "SAVETEXTOVER"},
    };
    for (const scase &c : cases) {
        SCOPED_TRACE(c.line);
        run_result r = cmd(c.line);
        EXPECT_EQ(r.status, 1);
        std::string tail = std::string(c.name_text) + "No file loaded before " + c.word + "\n";
        // Without this check a shorter log would make the unsigned subtraction below wrap, and
        // substr would throw.
        ASSERT_GE(r.log.size(), tail.size());
        // Only the end is compared, since at level 1 the log opens with the report of the split.
        EXPECT_EQ(r.log.substr(r.log.size() - tail.size()), tail);
        EXPECT_FALSE(file_present(c.file));
    }
}

class ComfileTest : public InterpTest {
protected:
    // Starts zeroed, so the free in TearDown is harmless in a test that loads nothing.
    BufInfo bi{};
    void TearDown() override
    {
        free(bi.buf);
        InterpTest::TearDown();
    }
    run_result run(const std::string &text)
    {
        write_file("cmds", text);
        // Loading and walking share one capture, so a fatal end in either gives the status. The
        // fixture's delimiter is not passed, so a DELIM or KEEPSD in the text leaves it alone.
        return capture_run([&] {
            load_textfile("cmds", &bi);
            run_comfile(&bi, &fi, &c_list, &s_list);
        });
    }
};

TEST_F(ComfileTest, StopsAtTheFirstFailingLineKeepingWhatCameBefore)
{
    debug_level = 0;
    // A blank line is the empty word, never the command before it again.
    run_result r = run("COLS 4\nKEEPSD\n\nCOLS 5\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Unknown cmd: \n");
    EXPECT_EQ(c_list.count, 1);
    EXPECT_EQ(c_list.entries[0], 4);

    // Without a final line feed the last line still runs; the walk ends with the buffer.
    free(bi.buf);
    // Clears the freed pointer, so that TearDown cannot free it again if the next load fails.
    bi = BufInfo{};
    r = run("COLS 1\nSWEEP 2\nCOLS 3");
    ASSERT_EQ(r.status, 0) << r.log;
    // The later COLS replaces the earlier list; had it added to it, the sorted first entry would
    // be 1.
    EXPECT_EQ(c_list.entries[0], 3);
    EXPECT_EQ(s_list.entries[0], 2);
}

TEST_F(ComfileTest, NoBufferEndsTheRunWhateverTheLevel)
{
    debug_level = 0;
    BufInfo none{};
    run_result r = capture_run([&] { run_comfile(&none, &fi, &c_list, &s_list); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Comfile buffer not set up!\n");
    // At -1 even level 0 messages are dropped, so this one must bypass the threshold.
    debug_level = -1;
    r = capture_run([&] { run_comfile(&none, &fi, &c_list, &s_list); });
    EXPECT_EQ(r.log, "Comfile buffer not set up!\n");
}

} // namespace
