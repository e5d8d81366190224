// emuhost_test.cc -- the emulated host on its own: the commands it understands, the storage
// it hands out, its log lines, and the CSV and text dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

#include "emuhost/emuhost.h"
#include "support/testutil.h"

namespace {

// Message numbers passed to emu_handle: CMD carries a command to run, ADDR asks for a column's
// storage by dataset name and gets its address or 0, DONE hands a dataset name back with a flag in
// wparam.
enum { CMD = 1024, ADDR = 1125, DONE = 1135 };

// The handler gets the text as a bare pointer in an integer. Callers pass temporaries, so that
// pointer holds only until the call returns.
intptr_t send(emu_host &h, unsigned msg, const std::string &text, uintptr_t wparam = 0)
{
    return emu_handle(&h, msg, wparam, (intptr_t)text.c_str());
}

// Discards what the host prints. The destructor closes out, so a test using this type must not
// close it itself; a log it opens stays the test's to close.
struct quiet_host : emu_host {
    quiet_host() { out = fopen("/dev/null", "w"); }
    ~quiet_host() { fclose(out); }
};

TEST(EmuHost, AddcolMakesMissingValuesAndTakesTheLongNameWhole)
{
    quiet_host h;
    // The long name is everything after the sixth comma, so its own comma stays: "a b, c", with
    // kind 1 and 3 rows before it.
    send(h, CMD, "KW_addcol(w,C1,,-1,1,3,a b, c)");
    send(h, CMD, "KW_addcol(w,S1SD2,,-1,2,0,)");
    // A negative row count is taken as 0 rows; the column is still made.
    send(h, CMD, "KW_addcol(w,C2,,-1,2,-5,neg)");
    send(h, CMD, "KW_addcol(w,C3,,-1,2)"); // too few arguments: nothing made
    ASSERT_EQ(h.worksheets.size(), 1u);
    // A reference, not a copy: the replacement further down is seen through it.
    auto &cols = h.worksheets[0]->columns;
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0]->name, "C1");
    EXPECT_EQ(cols[0]->longname, "a b, c");
    EXPECT_EQ(cols[0]->kind, 1);
    EXPECT_EQ(cols[0]->rows, 3);
    for (int r = 0; r < 3; r++)
        EXPECT_TRUE(std::isnan(cols[0]->values[r]));
    EXPECT_EQ(cols[1]->rows, 0);
    EXPECT_EQ(cols[2]->rows, 0);

    // A column of no rows still has an address of its own.
    intptr_t a0 = send(h, ADDR, "w_S1SD2");
    intptr_t a1 = send(h, ADDR, "w_C2");
    EXPECT_NE(a0, 0);
    EXPECT_NE(a1, 0);
    // 0 is the answer for a failed request, so even empty columns need non-null addresses, and
    // distinct ones.
    EXPECT_NE(a0, a1);

    // The same name again (in other capitals) replaces the column in its place.
    send(h, CMD, "KW_addcol(W,c1,,-1,2,1,new)");
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0]->longname, "new");
    EXPECT_EQ(cols[0]->rows, 1);
}

TEST(EmuHost, AddressRequestsFindColumnsByDatasetName)
{
    quiet_host h;
    send(h, CMD, "KW_addcol(info,INFO,,-1,2,5,x)");
    send(h, CMD, "KW_addcol(data,S1C2,,-1,2,2,y)");
    double *info = h.worksheets[0]->columns[0]->values.get();
    double *data = h.worksheets[1]->columns[0]->values.get();
    // Matching ignores case, a closed pair of quotes and an "@2" suffix. A bare "@", an unclosed
    // quote, an unknown column and an empty name all get null.
    struct {
        const char *name;
        double *want;
    } cases[] = {
        {"\"info_INFO@2\"", info}, {"info_info", info}, {"INFO_INFO@2", info},
        {"data_S1C2", data},      {"\"data_s1c2\"", data}, {"data_S1C2@", nullptr},
        {"data_S1C3", nullptr},    {"\"info_INFO", nullptr}, {"", nullptr},
    };
    for (auto &c : cases)
        EXPECT_EQ((double *)send(h, ADDR, c.name), c.want) << c.name;
    // The same name was just found in the loop, so the 0 below comes from this flag alone.
    h.deny_addresses = true;
    EXPECT_EQ(send(h, ADDR, "data_S1C2"), 0);
}

TEST(EmuHost, LogsEveryMessageInOrderWithEscapes)
{
    quiet_host h;
    std::string logname = testing::TempDir() + "emuhost_log.txt";
    // Opened before the first message so that all eight are logged, and in binary so that line
    // ends compare byte for byte.
    h.log = fopen(logname.c_str(), "wb");
    ASSERT_NE(h.log, nullptr);
    send(h, CMD, "KW_addcol(w,C1,,-1,1,2,a\nb)");
    send(h, ADDR, "\"w_C1\"");
    send(h, ADDR, "w_C9");
    send(h, DONE, "\"w_C1\"", 1);
    send(h, DONE, "w_S1SD1", 0);
    send(h, CMD, "w!page.active=1");
    send(h, CMD, "back\\slash\rcr");
    // A number the host has no name for is still logged, as MSG and the number.
    send(h, 77, "");
    const std::string want = "CMD KW_addcol(w,C1,,-1,1,2,a\\nb)\n"
                             "ADDR \"w_C1\" rows=2\n"
                             "ADDR w_C9 none\n"
                             "DONE 1 \"w_C1\"\n"
                             "DONE 0 w_S1SD1\n"
                             "CMD w!page.active=1\n"
                             "CMD back\\\\slash\\rcr\n"
                             "MSG 77\n";
    // Flushed line by line: the file holds everything before it is closed.
    EXPECT_EQ(read_file(logname), want);
    fclose(h.log);
    ASSERT_EQ(h.events.size(), 8u);
    EXPECT_EQ(h.events[1].line, "ADDR \"w_C1\" rows=2");
}

TEST(EmuHost, TypeWritesTheQuotedText)
{
    // A plain emu_host, since out must be a file that can be read back; the test closes it before
    // reading so that buffered text is on disk.
    emu_host h;
    std::string name = testing::TempDir() + "emuhost_type.txt";
    h.out = fopen(name.c_str(), "wb");
    send(h, CMD, "type \"KW_DLL: Done! \"");
    send(h, CMD, "type \"KW_DLL: it's \"");
    fclose(h.out);
    EXPECT_EQ(read_file(name), "KW_DLL: Done! \nKW_DLL: it's \n");
    EXPECT_TRUE(h.worksheets.empty());
}

TEST(EmuHost, WritetoheaderCopiesTheBytesFromTheAddress)
{
    quiet_host h;
    // Static, so the address written into the commands stays good. The length 8 takes in the
    // second written zero but not the literal's own terminator.
    static const char bytes[] = "one\0two\0";
    char cmd[128];
    // Address and length are the last two arguments, which is how the page name "a,b" can keep its
    // comma.
    snprintf(cmd, sizeof cmd, "KW_writetoheader(a,b,%llu,8)", (unsigned long long)(uintptr_t)bytes);
    send(h, CMD, cmd);
    snprintf(cmd, sizeof cmd, "KW_writetoheader(n,%llu,3)", (unsigned long long)(uintptr_t)bytes);
    send(h, CMD, cmd);
    send(h, CMD, "KW_writetoheader(N,0,0)"); // the same page again: now empty
    send(h, CMD, "KW_writetoheader(bad)");
    ASSERT_EQ(h.notes.size(), 2u);
    EXPECT_EQ(h.notes[0].name, "a,b");
    // The explicit length matters: built from the literal alone, the string would end at the first
    // zero, after "one".
    EXPECT_EQ(h.notes[0].bytes, std::string("one\0two\0", 8));
    EXPECT_EQ(h.notes[1].name, "n");
    EXPECT_EQ(h.notes[1].bytes, "");
}

TEST(EmuHost, CsvQuotesWhereNeededAndEndsRecordsWithCrLf)
{
    quiet_host h;
    send(h, CMD, "KW_addcol(w,C1,,-1,1,3,plain)");
    send(h, CMD, "KW_addcol(w,S1C2,,-1,2,1,say \"hi\", twice)");
    send(h, CMD, "KW_addcol(w,INFO,,-1,2,2,nsweeps\nncols)");
    double *c1 = (double *)send(h, ADDR, "w_C1");
    c1[0] = 0.1f; // binary32 widened: nine digits show it
    c1[2] = -2.5e-7;
    ((double *)send(h, ADDR, "w_S1C2"))[0] = 1e10;
    ((double *)send(h, ADDR, "w_INFO"))[1] = INFINITY;
    // Columns of 3, 1 and 2 rows give three data records, the shorter ones padded with empty
    // fields. In the second, C1 is missing and S1C2 has ended, which leaves ",,inf". The line feed
    // inside a quoted long name stays bare; only records end in CR LF.
    EXPECT_EQ(emu_csv(*h.worksheets[0]), "C1,S1C2,INFO\r\n"
                                          "plain,\"say \"\"hi\"\", twice\",\"nsweeps\nncols\"\r\n"
                                          "1,2,2\r\n"
                                          "0.100000001,1e+10,\r\n"
                                          ",,inf\r\n"
                                          "-2.5e-07,,\r\n");
}

class EmuDumpTest : public TempDirTest {};

TEST_F(EmuDumpTest, DumpsUnderSafeNamesInsideTheFolder)
{
    quiet_host h;
    // Only the leading dot is replaced, and the slashes and the space become underscores:
    // "../up/wks 1" gives "_._up_wks_1".
    send(h, CMD, "KW_addcol(../up/wks 1,C1,,-1,1,1,x)");
    send(h, CMD, "KW_addcol(.hidden,C1,,-1,1,1,x)");
    // The accented letter is two bytes in UTF-8 and each becomes an underscore, hence "caf__".
    send(h, CMD, "KW_addcol(caf\xc3\xa9-ok_1.v,C1,,-1,1,1,x)");
    static const char text[] = "l1\0l2\0";
    char cmd[128];
    snprintf(cmd, sizeof cmd, "KW_writetoheader(a/b,%llu,6)", (unsigned long long)(uintptr_t)text);
    send(h, CMD, cmd);
    ASSERT_EQ(mkdir("out", 0777), 0);
    ASSERT_TRUE(emu_dump(&h, "out"));
    EXPECT_FALSE(file_present("out/.._up_wks_1.csv"));
    EXPECT_EQ(read_file("out/_._up_wks_1.csv"), "C1\r\nx\r\n1\r\n\r\n");
    EXPECT_TRUE(file_present("out/_hidden.csv"));
    EXPECT_TRUE(file_present("out/caf__-ok_1.v.csv"));
    // Each zero byte that ends a line in the page is written as a line feed.
    EXPECT_EQ(read_file("out/a_b.txt"), "l1\nl2\n");
    // Where "../up" would have led from inside "out".
    EXPECT_FALSE(file_present("up"));

    EXPECT_EQ(emu_safe_name("a/b\\c:d e"), "a_b_c_d_e");
    EXPECT_EQ(emu_safe_name(".."), "_.");
    EXPECT_EQ(emu_safe_name(""), "_");

    // A folder that is not there is an error, not a dump somewhere else.
    EXPECT_FALSE(emu_dump(&h, "missing"));
}

} // namespace
