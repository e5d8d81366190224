// reader_e2e_test.cc -- whole runs of the rlload driver on files from the fixture writer:
// the log of a load, the status-data list file and its overwrite rule, the header file, the
// level-3 traces, column selections, and the runs that a damaged or missing file ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rlfixture.h"
#include "support/platform_run.h"
#include "support/testutil.h"

namespace {

// Three columns (a scaled five-byte one, a two-byte one), three items, two header lines and
// two status-data blocks of two rows: a sweep start after two data rows, and a marker of
// exactly 1e20, which cannot be decoded, after one more data row.
fx_file recording()
{
    fx_file f;
    f.title = "run 7";
    f.label = "lab";
    fx_column t, v, a;
    t.name = "time";
    v.name = "volt";
    v.f2 = 2;
    v.o2 = 1;
    a.name = "amp";
    a.type = 0x22;
    f.cols = {t, v, a};
    fx_item temp, press, flow;
    // temp sits in the volt column as 10 and is listed as 2 * 10 + 1 = 21. flow sits in the same
    // column as 30 and is listed as 30, so an item takes its own factor and offset and not those
    // of the column that holds it.
    temp.name = "temp";
    temp.f2 = 2;
    temp.o2 = 1;
    press.name = "press";
    flow.name = "flow";
    f.items = {temp, press, flow};
    f.header = {"first line", "second line"};
    // The blocks start at rows 2 and 5. Once the first block's two rows are gone the second starts
    // at 5 - 2 = 3, the row that the log and the list give. Four of the eight rows remain.
    f.rows = {{1, 2, 3}, {2, 3, 4}, {1.00321e20, 10, 20}, {0, 30, 0}, {3, 4, 5}, {1e20, 1, 2}, {0, 3, 0}, {4, 5, 6}};
    return f;
}

// The whole log at the default level, compared as one string, so a changed, added or reordered
// message breaks it. Some of its numbers follow from the recording: 96 is 3 columns * 8 rows * 4
// bytes, and sdrow=2 because three items at two a row need two rows. Column volt shows f1=2 and
// f2=1 after loading, its two factors folded into one. The two-byte column amp has no decoder
// line.
const char RECORDING_LOG[] = "comfile_cline=0\n"
                             "Filename=t.rl\n"
                             "Column delimiter is code 9\n"
                             "SD to save in col 1 is item 0 (0 means none)\n"
                             "no in list=-1\n"
                             "Loading all columns\n"
                             "no in list=-1\n"
                             "Loading all sweeps\n"
                             "no in list=-1\n"
                             "no in list=-1\n"
                             "Reading data....\n"
                             "ncol=3, nrow=8, DOffset=322\n"
                             "title=run 7\n"
                             "col 0=time,type=149,f1=1,o1=0,f2=1,o2=0\n"
                             "col 1=volt,type=149,f1=1,o1=0,f2=2,o2=1\n"
                             "col 2=amp,type=34,f1=1,o1=0,f2=1,o2=0\n"
                             "2 lines of header\n"
                             "file format=4\n"
                             "sdrow=2\n"
                             "Header read OK\n"
                             "sdrow=2\n"
                             "Size req'd for data=96\n"
                             "incol=3, inrow=8, iDOffset=322\n"
                             "perm[0]=1 perm[1]=2 perm[2]=3 \n"
                             "PTR=322\n"
                             "icol 0=time,itype=149,if1=1,io1=0,if2=1,io2=0\n"
                             "col 0=time,type=244,f1=1,o1=0,f2=1,o2=0\n"
                             "  <Invoking 5BYTE decoder>\n"
                             "icol 1=volt,itype=149,if1=1,io1=0,if2=2,io2=1\n"
                             "col 1=volt,type=244,f1=2,o1=0,f2=1,o2=0\n"
                             "  <Invoking 5BYTE decoder>\n"
                             "icol 2=amp,itype=34,if1=1,io1=0,if2=1,io2=0\n"
                             "col 2=amp,type=244,f1=1,o1=0,f2=1,o2=0\n"
                             "Data loaded, now unscaling...\n"
                             "Data read OK\n"
                             "Writing sd list file...\n"
                             "Storing and removing Status Data....\n"
                             "sdrow=2\n"
                             "Possibly corrupted status data at S[2]: row[3 (0)]: sdrow=2\n"
                             "file: t.rl :   cols: 3 :   rows: 4 :   swps: 2\n"
                             "Saving all columns\n"
                             "Saving all sweeps\n"
                             "Freeing allocated memory.....Done!\n";

// The first block's items: 2 * 10 + 1, 20, 30 (the cell of a fourth item is empty); the
// second block's: 2 * 1 + 1, 2, 3, at the row it reached after the first was removed.
const char RECORDING_LIST[] = "2\t 21  1.00321e+020  21 20 30 \n"
                              "3\t\t3 2 3 \n";

class ReaderE2E : public TempDirTest {};

TEST_F(ReaderE2E, LoadListAndHeaderFile)
{
    write_file("t.rl", fx_bytes(recording()));
    // The input has to be called t.rl, since the expected log contains that name.
    driver_result r = run_driver({"t.rl", "-sdfile", "sd.txt", "-headerfile", "h.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_text(r.err), RECORDING_LOG);
    // Standard output stays empty without a host; the messages of this run go to the log alone.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file("sd.txt"), RECORDING_LIST);
    EXPECT_EQ(read_file("h.txt"), "first line\r\nsecond line\r\n");
}

TEST_F(ReaderE2E, ExistingListFileWithoutOverStopsBeforeAnyOutput)
{
    write_file("t.rl", fx_bytes(recording()));
    write_file("sd.txt", "an older list\n");
    // Three outputs are asked for, but only the list file exists already. Its refusal must come
    // before the other two are created, which the checks for out.txt and h.txt prove.
    driver_result r = run_driver({"t.rl", "-sdfile", "sd.txt", "-textfile", "out.txt", "-headerfile", "h.txt"});
    EXPECT_EQ(r.status, 1);
    // The log has to end with this text, so nothing, not even "Done!", may follow the refusal.
    const std::string tail = "Data read OK\nA file of the same name (sd.txt) already exists, and you did not "
                             "specify OVER or -over, so file not saved!\n";
    // Guards the subtraction below: with a shorter log the unsigned difference would wrap and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(log_text(r.err).size(), tail.size());
    EXPECT_EQ(log_text(r.err).substr(log_text(r.err).size() - tail.size()), tail);
    EXPECT_EQ(read_file("sd.txt"), "an older list\n");
    EXPECT_FALSE(file_present("out.txt"));
    EXPECT_FALSE(file_present("h.txt"));

    r = run_driver({"t.rl", "-sdfile", "sd.txt", "-over"});
    EXPECT_EQ(r.status, 0);
    // The overwrite notice has no line end of its own, so the next message continues on the same
    // line.
    EXPECT_NE(log_text(r.err).find("Data read OK\nOverwriting existing SD list file.Writing sd list file...\n"), std::string::npos);
    EXPECT_EQ(read_file("sd.txt"), RECORDING_LIST);
}

TEST_F(ReaderE2E, HeaderFile)
{
    fx_file f = recording();
    // An empty header line must survive as an empty line, and a carriage return that belongs to
    // the text is kept in front of the added CR LF, which gives "three\r\r\n".
    f.header = {"one", "", "three\r"};
    write_file("t.rl", fx_bytes(f));
    // The old file has 30 bytes and the new one 15, so anything left of the old contents would
    // show. Unlike the list file, the header file is replaced without -over.
    write_file("h.txt", "a much longer old header file\n");
    driver_result r = run_driver({"t.rl", "-headerfile", "h.txt", "-debug", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_text(r.err), "");
    EXPECT_EQ(read_file("h.txt"), "one\r\n\r\nthree\r\r\n");

    // With no header lines the file is still written, and the lines of the previous run must be
    // gone from it.
    f.header.clear();
    write_file("t.rl", fx_bytes(f));
    r = run_driver({"t.rl", "-headerfile", "h.txt", "-debug", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("h.txt"), "");

    // The error message appears even at level 0, where a successful run logs nothing.
    r = run_driver({"t.rl", "-headerfile", "nofolder/h.txt", "-debug", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "Error in opening outputfile nofolder/h.txt  :  Exiting.\n");
}

TEST_F(ReaderE2E, TracesAtLevelThree)
{
    fx_file f;
    fx_column a, b;
    a.name = "a";
    b.name = "b";
    f.cols = {a, b};
    fx_item it;
    it.name = "i";
    f.items = {it};
    // One item beside the marker makes a block of a single row, at row 1 of three.
    f.rows = {{1, 2}, {2.0345e20, 7}, {3, 4}};
    write_file("t.rl", fx_bytes(f));
    driver_result r = run_driver({"t.rl", "-debug", "3", "-sdfile", "sd.txt"});
    EXPECT_EQ(r.status, 0);
    size_t from = log_text(r.err).find("Data loaded, now unscaling...\n");
    // Has to stop the test on failure, because substr throws when it is given npos as its start.
    ASSERT_NE(from, std::string::npos) << r.err;
    // The block sizes follow from removing row 1 of two columns of three four-byte values. The
    // first move shifts what lies behind the removed cell, the last value of column 0 and all
    // three of column 1, 4 * 4 = 16 bytes. Column 1 then starts one value earlier, and its own
    // last value moves in a second step of 4 bytes. Pointers are masked as "#" since they change
    // from run to run.
    EXPECT_EQ(mask_addresses(log_text(r.err).substr(from)),
              "Data loaded, now unscaling...\n"
              "SD 2.0345e+020 found, flag=20, a=5.01076, sweep=34, sdline=2, sdxcol=4, sdrow=1, nsd=1\n"
              "perm[1]=1\n"
              "SD(0)=7\n"
              "Data read OK\n"
              "Writing sd list file...\n"
              "Storing and removing Status Data....\n"
              "sdrow=1\n"
              "status data stored, now removing from memory space\n"
              "At row 1 : rows_to_delete = 1\n"
              "source=# : dest=# : blocksize=16 : memmove returned #\n"
              "FileInfo->col[1].colptr changed from # to #\n"
              "source=# : dest=# : blocksize=4 : memmove returned #\n"
              "file: t.rl :   cols: 2 :   rows: 2 :   swps: 1\n"
              "Saving all columns\n"
              "Saving all sweeps\n"
              "Freeing allocated memory.....Done!\n");
    EXPECT_EQ(read_file("sd.txt"), "1\t 5  2.0345e+020  7 \n");
}

TEST_F(ReaderE2E, ColumnSelections)
{
    // Five items in three columns: a block covers three rows of the file, whichever columns
    // are loaded. Loaded as columns 1 and 3, the list shows items 1 and 3 and 0 for the rest.
    fx_file f;
    for (const char *n : {"a", "b", "c"}) {
        fx_column c;
        c.name = n;
        f.cols.push_back(c);
    }
    f.items.resize(5);
    f.rows = {{1, 1, 1}};
    // The first cell of each row is not used for items, so five items at two a row take three
    // rows: 11 and 12, 13 and 14, then 15 alone.
    for (auto &row : fx_block(3, 1.5e20, {11, 12, 13, 14, 15}))
        f.rows.push_back(row);
    f.rows.push_back({2, 2, 2});
    write_file("t.rl", fx_bytes(f));

    driver_result r = run_driver({"t.rl", "-col", "1,3", "-sdfile", "sd.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Five rows less the three of the block leave 2. In the list below, 12 and 14 come from file
    // column 3, while 11, 13 and 15 lie in column 2, which was not loaded, and so appear as 0.
    EXPECT_NE(log_text(r.err).find("file: t.rl :   cols: 2 :   rows: 2 :   swps: 1\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("sd.txt"), "1\t 20  1.5e+020  0 12 0 14 0 \n");

    // Without file column 1 there is no status-data detection: every row stays, no sweep.
    r = run_driver({"t.rl", "-col", "2,3", "-sdfile", "sd2.txt", "-over"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(log_text(r.err).find("file: t.rl :   cols: 2 :   rows: 5 :   swps: 0\n"), std::string::npos) << r.err;
    // The list file is created even though there is no block to list.
    EXPECT_EQ(read_file("sd2.txt"), "");

    r = run_driver({"t.rl", "-col", "4", "-debug", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "No such column 4, number of columns=3.\n");
}

TEST_F(ReaderE2E, SmallestFileAndDamagedFiles)
{
    // Spelled out byte by byte rather than made by fx_bytes, so that a mistake shared by the
    // reader and the fixture writer cannot hide here.
    const std::string smallest = "00 04 41 74 41 64 40 00 00 00 01 40 00 00 00 02 40 00 00 00 65 61 62 63 0A 0A "
                                 "80 00 00 00 00 00 80 00 00 00 00 00 74 0A 22 80 00 00 00 00 81 80 00 00 00 00 00 "
                                 "80 00 00 00 00 81 80 00 00 00 00 00 80 00 00 00 00 00 80 00 00 00 00 00 00 00 00 "
                                 "00 40 00 00 00 04 40 00 00 00 00 40 00 00 00 00 40 00 00 00 00 01 00 FE FF";
    write_file("s.rl", fx_hex(smallest));
    driver_result r = run_driver({"s.rl", "-sdfile", "sd.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(log_text(r.err).find("file: s.rl :   cols: 1 :   rows: 2 :   swps: 0\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("sd.txt"), "");

    // Cut inside the data: refused before the data block is allocated.
    write_file("s.rl", fx_hex(smallest).substr(0, 104));
    r = run_driver({"s.rl", "-debug", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "Unexpected end of file s.rl\n");

    write_file("s.rl", "PK\x03\x04 not an RL file");
    r = run_driver({"s.rl", "-debug", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "This is not a Run Ledger file!\n");
}

TEST_F(ReaderE2E, AThousandSweepsAreTooMany)
{
    fx_file f;
    fx_column c;
    f.cols = {c};
    // Each sweep is a marker row and one data row, 2000 rows in all for the thousand sweeps.
    for (int i = 0; i < 1000; i++) {
        f.rows.push_back({1.5e20});
        f.rows.push_back({(double)i});
    }
    write_file("t.rl", fx_bytes(f));
    driver_result r = run_driver({"t.rl", "-debug", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "Too many sweeps (more than 999) in file t.rl\n");

    // Takes off the last marker and its data row. That leaves 1998 / 2 = 999 sweeps, the largest
    // number accepted, so both sides of the limit are tested.
    f.rows.resize(1998);
    write_file("t.rl", fx_bytes(f));
    r = run_driver({"t.rl", "-debug", "0", "-sdfile", "sd.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want;
    // Marker i is at row 2 * i of the file, and the i markers before it have been removed by the
    // time it is listed, so its row is 2 * i - i = i. The line ends after the marker because the
    // blocks carry no items.
    for (int i = 0; i < 999; i++)
        want += std::to_string(i) + "\t 20  1.5e+020  \n"; // each block at the row it reached
    EXPECT_EQ(read_file("sd.txt"), want);
}

// "-origin" alone is the input file's name as well as the flag: the file cannot be opened,
// and the message reaches the host.
TEST_F(ReaderE2E, OriginAloneNamesAFileThatCannotBeOpened)
{
    driver_result r = run_driver({"--host-log", "host.log", "-origin"});
    EXPECT_EQ(r.status, 1);
    // The message is expected in two places: as plain text on standard output, and in the host log
    // as the "type" command that carried it.
    EXPECT_NE(r.out.find("KW_DLL: Could not open input file -origin for reading \n"), std::string::npos) << r.out;
    EXPECT_NE(read_file("host.log").find("CMD type \"KW_DLL: Could not open input file -origin for reading \"\n"),
              std::string::npos);
    // The log stays empty, so with a host the failure is reported there and not a second time on
    // the error stream.
    EXPECT_EQ(log_text(r.err), "");
}

} // namespace
