// output_e2e_test.cc -- the RL file and text outputs through the rlload driver: files built by
// the fixture writer are converted, and what the runs leave is compared whole (the written RL
// file against the fixture writer's bytes for the same record, the text file byte for byte).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/rlfixture.h"
#include "support/platform_run.h"
#include "support/testutil.h"

namespace {

const double SWEEP = 1.00101e20;  // a status-data block that starts a sweep
const double CHANGE = 1.00321e21; // a status-data block within a sweep

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Three columns, a two-byte one among them, with factors; two items; two sweeps, the first
// with two status-data blocks. The stored values convert exactly in binary32.
fx_file recording()
{
    fx_file f;
    f.title = "round trip";
    f.label = "lbl";
    f.param1 = 2.5f;
    f.param2 = -1;
    f.cols.resize(3);
    f.cols[0].name = "time";
    f.cols[1] = fx_column{"current", 0x22, 3, 0.5f, 0.5f, 1, 7, -7};
    f.cols[2] = fx_column{"voltage", 0x95, 1, -2, 2, -1, 0, 0};
    f.header = {"line one", "line two"};
    f.items = {fx_item{4, 1, 0, 1, 0, "temp"}, fx_item{5, 2, 1, 0.5f, 10, "gain"}};
    f.rows = {{SWEEP, 221, 8},   {0, 4, 0.25},  {0.5, -6, 1.5}, {CHANGE, 223, 2},
              {1, 100, -3},      {SWEEP, 225, 4}, {0, -32768, 1e10}, {0.5, 32767, 1234567}};
    return f;
}

// What a save of the recording must hold for the given file columns: five-byte columns with
// f1 folded with f2, f2 1 and o2 0, and the converted data rows without the status rows.
fx_file saved_copy(const fx_file &in, const std::vector<int> &filecols, bool status_removed)
{
    fx_file out = in;
    out.cols.clear();
    for (int c : filecols) {
        fx_column col = in.cols[c - 1];
        col.type = 0x95;
        col.f1 = (float)((double)col.f1 * col.f2);
        col.f2 = 1;
        col.o2 = 0;
        out.cols.push_back(col);
    }
    out.version = 4;
    out.rows.clear();
    for (const auto &row : in.rows) {
        if (status_removed && row[0] >= 1e20)
            continue;
        std::vector<double> r;
        for (int c : filecols) {
            const fx_column &col = in.cols[c - 1];
            r.push_back((float)(row[c - 1] * col.f2 + col.o2));
        }
        out.rows.push_back(r);
    }
    return out;
}

class OutputE2E : public TempDirTest {};

struct save_case {
    const char *what;
    std::vector<std::string> args;
    std::vector<int> filecols;
};

void PrintTo(const save_case &c, std::ostream *os)
{
    *os << c.what;
}

class SaveE2E : public OutputE2E, public ::testing::WithParamInterface<save_case> {};

// The written file has the bytes the fixture writer gives for the converted record: the same
// values, factor 1 and offset 0, the header ending at DOffset. Reading it back and saving it
// again gives the same bytes, so the reader takes the values back unchanged.
TEST_P(SaveE2E, FileIsTheConvertedRecord)
{
    const save_case &c = GetParam();
    fx_file in = recording();
    write_file("in.rl", fx_bytes(in));
    std::vector<std::string> args = {"in.rl", "-ofile", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    driver_result r = run_driver(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log_text(r.err), "Output Filename=out\n\nWriting output as RL file...\n"));
    std::string got = read_file("out,510");
    EXPECT_EQ(fx_to_hex(got), fx_to_hex(fx_bytes(saved_copy(in, c.filecols, true))));

    driver_result again = run_driver({"out,510", "-ofile", "again"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(fx_to_hex(read_file("again,510")), fx_to_hex(got));
}

const save_case save_cases[] = {
    {"every column", {}, {1, 2, 3}},
    {"-ocol 2,3 of three columns", {"-ocol", "2,3"}, {2, 3}},
    {"-oswp has no effect on an RL file", {"-oswp", "2"}, {1, 2, 3}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SaveE2E, ::testing::ValuesIn(save_cases));

// A two-byte file grows: every column is written with five bytes a value.
TEST_F(OutputE2E, TwoByteColumnsGrow)
{
    fx_file in;
    in.cols = {fx_column{"a", 0x22}, fx_column{"b", 0x22}};
    in.nsd_given = true;
    in.nsd = -1;
    for (int r = 0; r < 100; r++)
        in.rows.push_back({(double)r, (double)-r});
    write_file("in.rl", fx_bytes(in));
    ASSERT_EQ(run_driver({"in.rl", "-ofile", "out"}).status, 0);
    std::string got = read_file("out,510");
    EXPECT_EQ(got.size(), fx_doffset(in) + 2 * 100 * 5);
    EXPECT_EQ(got, fx_bytes(saved_copy(in, {1, 2}, false)));
}

// The writer always writes format 4 with the whole item table: an older file gets the
// defaults its reader assumed (three items before format 3) and empty names (format 3).
TEST_F(OutputE2E, OlderFormatsGetTheFullItemTable)
{
    for (int version : {2, 3}) {
        fx_file in;
        in.cols.resize(2);
        in.version = version;
        in.items = {fx_item{9, 2, 3, 4, 5, "lost"}};
        in.rows = {{1, 2}, {3, 4}};
        write_file("in.rl", fx_bytes(in));
        std::string out = "out" + std::to_string(version);
        driver_result r = run_driver({"in.rl", "-ofile", out});
        ASSERT_EQ(r.status, 0) << r.err;

        fx_file want = saved_copy(in, {1, 2}, false);
        if (version == 2)
            want.items = {fx_item{}, fx_item{}, fx_item{}};
        else
            want.items[0].name = "";
        EXPECT_EQ(fx_to_hex(read_file(out + ",510")), fx_to_hex(fx_bytes(want))) << "version " << version;
    }
}

// -ocol counts the columns as loaded: after -col 2,4, -ocol 2 is the file's column 4.
TEST_F(OutputE2E, OutputColumnsCountLoadedColumns)
{
    fx_file in;
    in.cols.resize(4);
    for (int c = 0; c < 4; c++) {
        in.cols[c].name = "c" + std::to_string(c + 1);
        in.cols[c].f2 = (float)(c + 1);
    }
    in.nsd_given = true;
    in.nsd = -1;
    in.rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    write_file("in.rl", fx_bytes(in));
    driver_result r = run_driver({"in.rl", "-col", "2,4", "-ocol", "2", "-ofile", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fx_to_hex(read_file("out,510")), fx_to_hex(fx_bytes(saved_copy(in, {4}, false))));
}

// A second run to the same name is refused, the file untouched, unless -over is given.
TEST_F(OutputE2E, SecondSaveNeedsOver)
{
    write_file("in.rl", fx_bytes(recording()));
    ASSERT_EQ(run_driver({"in.rl", "-ofile", "out", "-ocol", "1"}).status, 0);
    std::string first = read_file("out,510");

    driver_result r = run_driver({"in.rl", "-ofile", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(log_text(r.err), "A file of the same name (out,510) already exists, and you did not "
                           "specify OVER or -over, so file not saved!\n"));
    EXPECT_FALSE(has(log_text(r.err), "Done!"));
    EXPECT_EQ(read_file("out,510"), first);

    r = run_driver({"in.rl", "-ofile", "out", "-over"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(log_text(r.err), "\nWriting output as RL file...\nOverwriting existing file.Writing data....\n"));
    EXPECT_NE(read_file("out,510"), first);
}

// The RL file wins: the text file name is reported, but no text file is written.
TEST_F(OutputE2E, RLFileWinsOverTextFile)
{
    write_file("in.rl", fx_bytes(recording()));
    driver_result r = run_driver({"in.rl", "-textfile", "out.txt", "-ofile", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log_text(r.err), "output text Filename=out.txt\n"));
    EXPECT_TRUE(file_present("out,510"));
    EXPECT_FALSE(file_present("out.txt"));
}

TEST_F(OutputE2E, RLNameWithNoRoomForSuffix)
{
    write_file("in.rl", fx_bytes(recording()));
    std::string name(252, 'n');
    driver_result r = run_driver({"in.rl", "-ofile", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(log_text(r.err), "Name too long: " + name + "\n"));
    EXPECT_FALSE(has(log_text(r.err), "Reading data"));
}

struct text_case {
    const char *what;
    std::vector<std::string> args;
    std::string text;
};

void PrintTo(const text_case &c, std::ostream *os)
{
    *os << c.what;
}

class TextE2E : public OutputE2E, public ::testing::WithParamInterface<text_case> {};

// Sweeps of a file with status data: a marker row below 1e20 stays in the data and is
// skipped, a sweep can run out of usable rows or have none at all.
fx_file sweeps_file()
{
    fx_file f;
    f.cols = {fx_column{"t"}, fx_column{"a", 0x22}, fx_column{"b"}};
    f.items = {fx_item{}, fx_item{}};
    f.rows = {{SWEEP, 5, 6}, {0, 4, 0.25}, {1e15, 0, 0}, {0.5, 8, 1e10},          // sweep 1
              {SWEEP, 7, 9}, {0, 12, 1234567}, {1e12, 0, 0},                      // sweep 2
              {SWEEP, 1, 1}, {CHANGE, 2, 2},                                      // sweep 3: no rows
              {SWEEP, 3, 3}, {0, 2, 0.5}};                                        // sweep 4
    return f;
}

TEST_P(TextE2E, TextFile)
{
    const text_case &c = GetParam();
    write_file("in.rl", fx_bytes(sweeps_file()));
    std::vector<std::string> args = {"in.rl", "-textfile", "out.txt", "-sep", ","};
    args.insert(args.end(), c.args.begin(), c.args.end());
    driver_result r = run_driver(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(log_text(r.err), "\nWriting Origin-readable text output to file:  out.txt\n"));
    EXPECT_TRUE(has(log_text(r.err), "Done.\n"));
    EXPECT_EQ(read_file("out.txt"), c.text);
}

const char BLANK4[] = "         ,         ,         ,         ,";

const text_case text_cases[] = {
    {"every column, the status item in front",
     {"-sditem", "2"},
     std::string("        6,        0,        4,     0.25,"
                 "        9,        0,       12,1.23457e+006,"
                 ","
                 "        3,        0,        2,      0.5,\r\n"
                 "        6,      0.5,        8,   1e+010,"
                 ",") +
         BLANK4 + BLANK4 + "\r\n"},
    {"an item at nsd gives zeros",
     {"-sditem", "3", "-ocol", "3", "-oswp", "1,4"},
     "        0,     0.25,        0,      0.5,\r\n"
     "        0,   1e+010,         ,         ,\r\n"},
    {"no status item",
     {"-oswp", "2", "-ocol", "1,3"},
     "        0,1.23457e+006,\r\n"
     ",\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextE2E, ::testing::ValuesIn(text_cases));

// The example of the format's description, through the driver: tab or comma separated, CR LF.
TEST_F(OutputE2E, TextExample)
{
    fx_file f;
    f.cols.resize(2);
    f.rows = {{SWEEP}, {0, 0.25}, {0.1, 0.5}, {0.2, 0.75}, {SWEEP}, {0, 1.5}, {0.1, -2e-05}};
    write_file("in.rl", fx_bytes(f));
    driver_result r = run_driver({"in.rl", "-textfile", "out.txt", "-sep", ","});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("out.txt"), "        0,     0.25,        0,      1.5,\r\n"
                                    "      0.1,      0.5,      0.1,  -2e-005,\r\n"
                                    "      0.2,     0.75,         ,         ,\r\n");
}

// Without status data every row is written with "%g", after the delimiter line.
TEST_F(OutputE2E, PlainTable)
{
    fx_file f;
    f.cols.resize(2);
    f.nsd_given = true;
    f.nsd = -1;
    f.rows = {{1, 0.5}, {1e20, 3}, {2.5e-7, -1}};
    write_file("in.rl", fx_bytes(f));
    driver_result r = run_driver({"in.rl", "-textfile", "out.txt", "-del", "x,y", "-oswp", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("out.txt"), "x,y\r\n1\t0.5\r\n1e+020\t3\r\n2.5e-007\t-1\r\n");
}

// A line feed inside the separator or the delimiter line ends a line of the host's text file,
// so it is written CR LF like every other line end there; the log shows the text as typed.
TEST_F(OutputE2E, LineFeedsInsideSeparatorAndDelimiterEndLines)
{
    fx_file plain;
    plain.cols.resize(2);
    plain.nsd_given = true;
    plain.nsd = -1;
    plain.rows = {{1, 0.5}, {2, 3}};
    write_file("plain.rl", fx_bytes(plain));
    driver_result r = run_driver({"--line", "plain.rl -textfile out.txt -del \"a\nb\" -sep x\ny"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("out.txt"), "a\r\nb\r\n1x\r\ny0.5\r\n2x\r\ny3\r\n");
    EXPECT_TRUE(has(log_text(r.err), "delim=a\nb\n"));

    fx_file swept;
    swept.cols.resize(2);
    swept.rows = {{SWEEP}, {0, 0.25}, {0.1, 0.5}};
    write_file("swept.rl", fx_bytes(swept));
    r = run_driver({"--line", "swept.rl -textfile swept.txt -sep ;\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("swept.txt"), "        0;\r\n     0.25;\r\n\r\n"
                                      "      0.1;\r\n      0.5;\r\n\r\n");
}

TEST_F(OutputE2E, TextFileCannotBeOpened)
{
    write_file("in.rl", fx_bytes(recording()));
    driver_result r = run_driver({"in.rl", "-textfile", "nodir/out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(log_text(r.err), "Error in opening outputfile nodir/out.txt  :  Exiting.\n"));
    EXPECT_FALSE(has(log_text(r.err), "Done!"));
}

// A full disk is no success: the run ends with the name of the file and without "Done!".
TEST_F(OutputE2E, WriteErrors)
{
    if (!file_present("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    write_file("in.rl", fx_bytes(recording()));
    ASSERT_EQ(symlink("/dev/full", "full.txt"), 0);
    ASSERT_EQ(symlink("/dev/full", "full,510"), 0);

    driver_result r = run_driver({"in.rl", "-textfile", "full.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(log_text(r.err), "Error writing file full.txt\n"));
    EXPECT_FALSE(has(log_text(r.err), "Done!"));

    r = run_driver({"in.rl", "-ofile", "full", "-over"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(log_text(r.err), "Error writing file full,510\n"));
    EXPECT_FALSE(has(log_text(r.err), "Done!"));
}

} // namespace
