// host_e2e_test.cc -- -origin mode through the real driver: the host log of the info
// worksheet, the data worksheet and the notes page, and the dumps the host leaves, for files
// with and without sweeps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "support/rlfixture.h"
#include "support/platform_run.h"
#include "support/testutil.h"

namespace {

class HostTest : public TempDirTest {};

// Three columns, two items, three status-data blocks of one row each:
//   block 0 (row 0): 1.00101e20, a sweep start naming sweep 1, x column 1;
//   block 1 (row 3): 1.00301e21, no sweep start, naming sweep 3, x column 1;
//   block 2 (row 5): 1.00202e20, a sweep start naming sweep 2, x column 2.
// Once the blocks are out: sweep 1 is rows 0 to 2, sweep 2 rows 3 and 4; blocks 0, 1 and 2
// start at rows 0, 2 and 3.
fx_file sweep_file()
{
    fx_file f;
    f.title = "sweeps";
    fx_column t, ab, v;
    t.name = "t";
    ab.name = "a,b)";
    v.name = "v";
    v.f2 = 10; // scaled on reading: the host gets converted values
    f.cols = {t, ab, v};
    fx_item temp, p;
    temp.name = "temp";
    p.name = "p(x)";
    f.items = {temp, p};
    f.header = {"line one", "line two"};
    auto add = [&f](const std::vector<std::vector<double>> &rows) {
        f.rows.insert(f.rows.end(), rows.begin(), rows.end());
    };
    add(fx_block(3, 1.00101e20, {20.5, 1}));
    add({{0, 1, 1}, {1, 2, 2}});
    add(fx_block(3, 1.00301e21, {21.5, 2}));
    add({{2, 3, 3}});
    add(fx_block(3, 1.00202e20, {22.5, 3}));
    add({{0, 4, 4}, {1, 5, 5}});
    return f;
}

// Two columns, no status data.
fx_file plain_file()
{
    fx_file f;
    fx_column a, b;
    a.name = "x";
    b.name = "y;z";
    f.cols = {a, b};
    f.nsd_given = true;
    f.nsd = -1;
    f.rows = {{1, 0.5}, {2, 0.25}, {3, -1e-7}};
    return f;
}

std::string masked(const std::string &log)
{
    static const std::regex addr("KW_writetoheader\\(([^,]*),[0-9]+,");
    return std::regex_replace(log, addr, "KW_writetoheader($1,#,");
}

// The lines of the host log other than the "type" echoes: what the exports sent.
std::string traffic(const std::string &log)
{
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CMD type ", 0) != 0)
            out += line + "\n";
    return out;
}

// The host log from its first line holding from on.
std::string from_line(const std::string &log, const std::string &from)
{
    size_t at = log.find(from);
    return at == std::string::npos ? "(not found: " + from + ")" : log.substr(at);
}

// What the whole host step sends for the sweep file with -sditem 1, from the info worksheet
// to the end of the run, reports included.
const char sweep_log[] =
    "CMD type \"KW_DLL: info!page.active$='SD'\"\n"
    "CMD info!page.active$=\"SD\"\n"
    "CMD type \"KW_DLL: adding columns to info worksheet: info...\"\n"
    "CMD KW_addcol(info,INFO,,-1,2,5,nsweeps\\nncols\\nnsd\\nnpoints\\nversion)\n"
    "CMD type \"KW_DLL: 'info_INFO@2'\"\n"
    "ADDR \"info_INFO@2\" rows=5\n"
    "CMD type \"KW_DLL: 'info_INFO@2'\"\n"
    "DONE 1 \"info_INFO@2\"\n"
    "CMD KW_addcol(info,Sweep,,-1,2,3,Sweep number)\n"
    "ADDR \"info_sweep@2\" rows=3\n"
    "DONE 1 \"info_sweep@2\"\n"
    "CMD KW_addcol(info,Offset,,-1,2,3,Row offset from sweep start)\n"
    "ADDR \"info_Offset@2\" rows=3\n"
    "DONE 1 \"info_Offset@2\"\n"
    "CMD KW_addcol(info,Length,,-1,2,3,Sweep length)\n"
    "ADDR \"info_Length@2\" rows=3\n"
    "DONE 1 \"info_Length@2\"\n"
    "CMD KW_addcol(info,xcolumn,,-1,2,3,xcolumn)\n"
    "ADDR \"info_xcolumn@2\" rows=3\n"
    "DONE 1 \"info_xcolumn@2\"\n"
    "CMD KW_addcol(info,SDtype,,-1,2,3,SD type)\n"
    "ADDR \"info_SDtype@2\" rows=3\n"
    "DONE 1 \"info_SDtype@2\"\n"
    "CMD KW_addcol(info,SD1,,-1,2,3,temp)\n"
    "ADDR \"info_SD1@2\" rows=3\n"
    "DONE 1 \"info_SD1@2\"\n"
    "CMD KW_addcol(info,SD2,,-1,2,3,p x )\n"
    "ADDR \"info_SD2@2\" rows=3\n"
    "DONE 1 \"info_SD2@2\"\n"
    "CMD type \"KW_DLL: SD written to Origin \"\n"
    "CMD type \"KW_DLL: data!page.active=1\"\n"
    "CMD data!page.active=1\n"
    "CMD type \"KW_DLL: Permutation of columns: \"\n"
    "CMD type \"KW_DLL: perm[0]=1 \"\n"
    "CMD type \"KW_DLL: perm[1]=2 \"\n"
    "CMD type \"KW_DLL: perm[2]=3 \"\n"
    "CMD type \"KW_DLL:  \"\n"
    "CMD type \"KW_DLL: Locating data to write output-file ....\"\n"
    "CMD KW_addcol(data,S1SD1,,-1,1,3,temp)\n"
    "ADDR \"data_S1SD1\" rows=3\n"
    "DONE 0 \"data_S1SD1\"\n"
    "CMD KW_addcol(data,S1C1,,-1,1,3,t)\n"
    "CMD type \"KW_DLL: data_S1C1\"\n"
    "ADDR data_S1C1 rows=3\n"
    "CMD KW_addcol(data,S1C2,,-1,2,3,a b )\n"
    "CMD type \"KW_DLL: data_S1C2\"\n"
    "ADDR data_S1C2 rows=3\n"
    "CMD KW_addcol(data,S1C3,,-1,2,3,v)\n"
    "CMD type \"KW_DLL: data_S1C3\"\n"
    "ADDR data_S1C3 rows=3\n"
    "DONE 1 data_S1C1\n"
    "DONE 1 data_S1C2\n"
    "DONE 1 data_S1C3\n"
    "CMD KW_addcol(data,S2SD1,,-1,1,2,temp)\n"
    "ADDR \"data_S2SD1\" rows=2\n"
    "DONE 0 \"data_S2SD1\"\n"
    "CMD KW_addcol(data,S2C1,,-1,2,2,t)\n"
    "CMD type \"KW_DLL: data_S2C1\"\n"
    "ADDR data_S2C1 rows=2\n"
    "CMD KW_addcol(data,S2C2,,-1,1,2,a b )\n"
    "CMD type \"KW_DLL: data_S2C2\"\n"
    "ADDR data_S2C2 rows=2\n"
    "CMD KW_addcol(data,S2C3,,-1,2,2,v)\n"
    "CMD type \"KW_DLL: data_S2C3\"\n"
    "ADDR data_S2C3 rows=2\n"
    "DONE 1 data_S2C1\n"
    "DONE 1 data_S2C2\n"
    "DONE 1 data_S2C3\n"
    "CMD type \"KW_DLL: data!page.active=3\"\n"
    "CMD data!page.active=3\n"
    "CMD type \"KW_DLL: Writing header to notes page  notes \"\n"
    "CMD KW_writetoheader(notes,#,18)\n"
    "CMD type \"KW_DLL: Finished writing header \"\n"
    "CMD type \"KW_DLL: file: sw.rl : \"\n"
    "CMD type \"KW_DLL:   cols: 3 : \"\n"
    "CMD type \"KW_DLL:   rows: 5 : \"\n"
    "CMD type \"KW_DLL:   swps: 2 \"\n"
    "CMD type \"KW_DLL: Columns selected for output: \"\n"
    "CMD type \"KW_DLL: Number of columns=3 \"\n"
    "CMD type \"KW_DLL: [1] \"\n"
    "CMD type \"KW_DLL: [2] \"\n"
    "CMD type \"KW_DLL: [3] \"\n"
    "CMD type \"KW_DLL:  \"\n"
    "CMD type \"KW_DLL: Number of sweeps=2 \"\n"
    "CMD type \"KW_DLL: Freeing allocated memory.....\"\n"
    "CMD type \"KW_DLL: Done! \"\n";

const char sweep_data_csv[] = "S1SD1,S1C1,S1C2,S1C3,S2SD1,S2C1,S2C2,S2C3\r\n"
                              "temp,t,a b ,v,temp,t,a b ,v\r\n"
                              "1,1,2,2,1,2,1,2\r\n"
                              "20.5,0,1,10,22.5,0,4,40\r\n"
                              "20.5,1,2,20,22.5,1,5,50\r\n"
                              "21.5,2,3,30,,,,\r\n";

const char sweep_info_csv[] = "INFO,Sweep,Offset,Length,xcolumn,SDtype,SD1,SD2\r\n"
                              "\"nsweeps\nncols\nnsd\nnpoints\nversion\",Sweep number,"
                              "Row offset from sweep start,Sweep length,xcolumn,SD type,temp,p x \r\n"
                              "2,2,2,2,2,2,2,2\r\n"
                              "2,1,0,3,1,20,20.5,1\r\n"
                              "3,3,2,2,1,21,21.5,2\r\n"
                              "2,2,0,,2,20,22.5,3\r\n"
                              "5,,,,,,,\r\n"
                              "2,,,,,,,\r\n";

TEST_F(HostTest, SweepsStatusDataInfoAndNotes)
{
    write_file("sw.rl", fx_bytes(sweep_file()));
    driver_result r = run_driver({"--host-log", "host.log", "--host-dir", "dumps", "sw.rl", "-origin",
                                  "-wks", "data", "-wksinfo", "info", "-wksnotes", "notes", "-sditem", "1"});
    ASSERT_EQ(r.status, 0) << r.err << read_file("host.log");
    // The reader's column permutation goes straight to the log stream, in every mode.
    EXPECT_EQ(log_text(r.err), "perm[0]=1 perm[1]=2 perm[2]=3 ");
    std::string log = masked(read_file("host.log"));
    EXPECT_EQ(from_line(log, "CMD type \"KW_DLL: info!page.active$="), sweep_log);
    EXPECT_EQ(read_file("dumps/data.csv"), sweep_data_csv);
    EXPECT_EQ(read_file("dumps/info.csv"), sweep_info_csv);
    EXPECT_EQ(read_file("dumps/notes.txt"), "line one\nline two\n");

    // Traces change what is shown, never what the exports send.
    driver_result r3 = run_driver({"--host-log", "host3.log", "--host-dir", "dumps3", "sw.rl", "-origin",
                                   "-wks", "data", "-wksinfo", "info", "-wksnotes", "notes", "-sditem",
                                   "1", "-debug", "3"});
    ASSERT_EQ(r3.status, 0);
    std::string log3 = masked(read_file("host3.log"));
    EXPECT_EQ(traffic(from_line(log3, "CMD info!page.active$=")), traffic(sweep_log));
    EXPECT_NE(log3.find("CMD type \"KW_DLL: KW_addcol(info,Sweep,,-1,2,3,Sweep number)\"\n"
                        "CMD KW_addcol(info,Sweep,,-1,2,3,Sweep number)\n"),
              std::string::npos);
    EXPECT_NE(log3.find("CMD type \"KW_DLL:  swp(#)\tstart\tend \"\n"
                        "CMD type \"KW_DLL: 1\t0\t2 \"\n"
                        "CMD type \"KW_DLL: 2\t3\t4 \"\n"),
              std::string::npos);
    EXPECT_NE(log3.find("CMD type \"KW_DLL: finished writing to info worksheet: info...\"\n"),
              std::string::npos);
    EXPECT_EQ(read_file("dumps3/data.csv"), sweep_data_csv);
}

TEST_F(HostTest, SelectedColumnsAndSweeps)
{
    write_file("sw.rl", fx_bytes(sweep_file()));
    driver_result r = run_driver({"--host-log", "host.log", "--host-dir", "d", "sw.rl", "-origin",
                                  "-wks", "data", "-ocol", "2,3", "-oswp", "2"});
    ASSERT_EQ(r.status, 0) << read_file("host.log");
    EXPECT_EQ(traffic(from_line(read_file("host.log"), "CMD data!page.active=1")),
              "CMD data!page.active=1\n"
              "CMD KW_addcol(data,S2C2,,-1,1,2,a b )\n"
              "ADDR data_S2C2 rows=2\n"
              "CMD KW_addcol(data,S2C3,,-1,2,2,v)\n"
              "ADDR data_S2C3 rows=2\n"
              "DONE 1 data_S2C2\n"
              "DONE 1 data_S2C3\n"
              "CMD data!page.active=3\n");
    EXPECT_EQ(read_file("d/data.csv"), "S2C2,S2C3\r\na b ,v\r\n1,2\r\n4,40\r\n5,50\r\n");
    EXPECT_FALSE(file_present("d/info.csv"));
    EXPECT_FALSE(file_present("d/notes.txt"));
}

// The status column is named after the item as the user numbers it, in 64 bits: the largest
// item (its index clamped to 2^31 - 1) is item 2147483648 in the report and in the names alike.
TEST_F(HostTest, LargestStatusItemKeepsItsNumber)
{
    write_file("sw.rl", fx_bytes(sweep_file()));
    driver_result r = run_driver({"--host-log", "host.log", "--host-dir", "d", "sw.rl", "-origin",
                                  "-wks", "data", "-ocol", "2", "-oswp", "1", "-sditem", "99999999999"});
    ASSERT_EQ(r.status, 0) << read_file("host.log");
    std::string log = read_file("host.log");
    EXPECT_NE(log.find("SD to save in col 1 is item 2147483648 (0 means none)"), std::string::npos);
    EXPECT_NE(log.find("CMD KW_addcol(data,S1SD2147483648,,-1,1,3,)\n"
                       "ADDR \"data_S1SD2147483648\" rows=3\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("DONE 0 \"data_S1SD2147483648\"\n"), std::string::npos);
    EXPECT_EQ(read_file("d/data.csv").substr(0, 21), "S1SD2147483648,S1C2\r\n");
}

TEST_F(HostTest, WithoutStatusDataAllRowsAndOneMore)
{
    write_file("p.rl", fx_bytes(plain_file()));
    driver_result r = run_driver({"--host-log", "host.log", "--host-dir", "d", "p.rl", "-origin",
                                  "-wks", "w", "-wksinfo", "i", "-ocol", "2", "-sditem", "1"});
    ASSERT_EQ(r.status, 0) << read_file("host.log");
    std::string log = read_file("host.log");
    EXPECT_EQ(traffic(from_line(log, "CMD w!page.active=1")),
              "CMD w!page.active=1\n"
              "CMD KW_addcol(w,C2,,-1,2,4,y z)\n"
              "ADDR \"w_C2\" rows=4\n"
              "DONE 1 \"w_C2\"\n"
              "CMD w!page.active=3\n");
    EXPECT_NE(log.find("CMD type \"KW_DLL: No status data, writing all rows \"\n"), std::string::npos);
    // The sditem is of no use without sweeps; the last host row stays missing.
    EXPECT_EQ(read_file("d/w.csv"), "C2\r\ny z\r\n2\r\n0.5\r\n0.25\r\n-1.00000001e-07\r\n\r\n");
    // No status data: the block columns are empty and no item column is made.
    EXPECT_EQ(read_file("d/i.csv"), "INFO,Sweep,Offset,Length,xcolumn,SDtype\r\n"
                                    "\"nsweeps\nncols\nnsd\nnpoints\nversion\",Sweep number,"
                                    "Row offset from sweep start,Sweep length,xcolumn,SD type\r\n"
                                    "2,2,2,2,2,2\r\n"
                                    "0,,,,,\r\n2,,,,,\r\n-1,,,,,\r\n3,,,,,\r\n2,,,,,\r\n");
}

TEST_F(HostTest, PageCommandsNeedADataWorksheet)
{
    write_file("p.rl", fx_bytes(plain_file()));
    driver_result r = run_driver({"--host-log", "host.log", "--host-dir", "d", "p.rl", "-origin",
                                  "-wksnotes", "n"});
    ASSERT_EQ(r.status, 0);
    std::string log = read_file("host.log");
    EXPECT_EQ(log.find("page.active"), std::string::npos);
    EXPECT_EQ(traffic(masked(log)), "CMD KW_writetoheader(n,#,0)\n");
    EXPECT_EQ(read_file("d/n.txt"), "");

    // Without -origin the host options are read and do nothing.
    driver_result off = run_driver({"--host-log", "off.log", "--host-dir", "off", "p.rl", "-wks", "w",
                                    "-wksinfo", "i", "-wksnotes", "n"});
    ASSERT_EQ(off.status, 0);
    EXPECT_EQ(read_file("off.log"), "");
    EXPECT_FALSE(file_present("off"));
}

TEST_F(HostTest, WorksheetNamesBecomeSafeFileNamesInsideTheDumpFolder)
{
    write_file("p.rl", fx_bytes(plain_file()));
    ASSERT_EQ(mkdir("sub", 0777), 0);
    // The dump folder is made with the folders above it.
    driver_result r = run_driver({"--host-dir", "d/deep", "p.rl", "-origin", "-wks", "sub/w",
                                  "-wksinfo", "../i", "-wksnotes", ".n"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("d/deep/sub_w.csv").substr(0, 7), "C1,C2\r\n");
    EXPECT_TRUE(file_present("d/deep/_._i.csv"));
    EXPECT_TRUE(file_present("d/deep/_n.txt"));
    EXPECT_FALSE(file_present("sub/w.csv"));
    EXPECT_FALSE(file_present("d/i.csv"));
    EXPECT_FALSE(file_present("d/deep/.n.txt"));
}

} // namespace
