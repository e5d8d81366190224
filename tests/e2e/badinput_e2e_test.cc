// badinput_e2e_test.cc -- damaged recordings and bad command lines through the real driver,
// each with its whole outcome: the exact message and exit status 1, and no output file made
// from a file that was refused (or, for the inputs that are valid, the files they give); an
// existing output file that may not be replaced stays byte for byte as it was; a full disk
// is no success.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class BadInputE2E : public TempDirTest {};

const char EOF_MSG[] = "Unexpected end of file in.rl\n";
const char INT_MSG[] = "Error: Expected an integer type\n";
const char FLOAT_MSG[] = "Error: Expected 5 byte floating point type\nactual datatype is: -1\n";

const double SWEEP1 = 1.00221e20; // blocks that start sweeps 1 and 2
const double SWEEP2 = 1.00231e20;

// Two columns (five-byte, two-byte with a factor), two items, so that a block takes two
// rows, one header line and two sweeps: every kind of header item once or more.
fx_file small()
{
    fx_file f;
    f.title = "run";
    f.cols.resize(2);
    f.cols[0].name = "t";
    f.cols[1].name = "v";
    f.cols[1].type = 0x22;
    f.cols[1].f2 = 0.5f;
    f.items.resize(2);
    f.items[0].name = "temp";
    f.items[1].name = "press";
    f.header = {"note"};
    for (auto &row : fx_block(2, SWEEP1, {5, 6}))
        f.rows.push_back(row);
    f.rows.push_back({1, 8});
    f.rows.push_back({2, 9});
    for (auto &row : fx_block(2, SWEEP2, {7, 8}))
        f.rows.push_back(row);
    f.rows.push_back({3, 10});
    return f;
}

// The outputs every damaged-file run asks for; none of them may appear when the file is
// refused, since each is made only from a file read whole.
const std::vector<std::string> OUTPUT_ARGS = {"-sdfile", "sd.txt", "-textfile", "out.txt", "-headerfile", "h.txt"};
const std::vector<std::string> OUTPUT_FILES = {"sd.txt", "out.txt", "h.txt"};

driver_result run_on(const std::string &bytes, std::vector<std::string> extra = {})
{
    write_file("in.rl", bytes);
    std::vector<std::string> args = {"in.rl", "-debug", "0"};
    args.insert(args.end(), OUTPUT_ARGS.begin(), OUTPUT_ARGS.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return run_driver(args);
}

void expect_refused(const driver_result &r, const std::string &msg)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), msg);
    for (const std::string &f : OUTPUT_FILES)
        EXPECT_FALSE(file_present(f)) << f;
}

// The header of f item by item, as the format lays it out: what a file cut just before an
// item, or inside it, must be refused with.
enum item_kind { RAW, INT, FLOAT, LINE };
struct item {
    item_kind kind;
    size_t size;
};

std::vector<item> header_items(const fx_file &f)
{
    std::vector<item> v(6, item{RAW, 1});
    v.insert(v.end(), 3, item{INT, 5});
    v.push_back({LINE, f.title.size() + 1});
    v.push_back({LINE, f.label.size() + 1});
    v.insert(v.end(), 2, item{FLOAT, 6});
    for (const fx_column &c : f.cols) {
        v.push_back({LINE, c.name.size() + 1});
        v.push_back({RAW, 1});
        v.insert(v.end(), 6, item{FLOAT, 6});
        v.insert(v.end(), 2, item{RAW, 1});
    }
    v.push_back({RAW, 1});
    for (const std::string &h : f.header)
        v.push_back({LINE, h.size() + 1});
    v.push_back({RAW, 1});
    v.insert(v.end(), 4, item{INT, 5}); // version, two reserved, nsd
    for (size_t i = 0; i < f.items.size(); i++) {
        v.push_back({INT, 5});
        v.insert(v.end(), 4, item{FLOAT, 6});
    }
    for (const fx_item &it : f.items)
        v.push_back({LINE, it.name.size() + 1});
    return v;
}

// A file that ends at byte len of its header: a typed value not even begun has lost its
// type byte (which then reads as the end of the file); everything else ends early.
std::string cut_message(const std::vector<item> &items, size_t len)
{
    size_t at = 0;
    for (const item &it : items) {
        if (len < at + it.size) {
            if (len == at && it.kind == INT)
                return INT_MSG;
            if (len == at && it.kind == FLOAT)
                return FLOAT_MSG;
            return EOF_MSG;
        }
        at += it.size;
    }
    return "";
}

TEST_F(BadInputE2E, CutAtEveryByteOfTheHeaderAndInsideTheData)
{
    const fx_file f = small();
    const std::string full = fx_bytes(f);
    const std::vector<item> items = header_items(f);
    const size_t doff = fx_doffset(f);
    size_t sum = 0;
    for (const item &it : items)
        sum += it.size;
    ASSERT_EQ(sum, doff); // the layout above is the fixture's

    for (size_t len = 0; len < doff; len++) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        expect_refused(run_on(full.substr(0, len)), cut_message(items, len));
    }
    // Inside the data block: no data at all, inside the first column, where the second
    // begins, one byte short. The size tells before anything is allocated or read.
    const size_t nrow = f.rows.size();
    for (size_t len : {doff, doff + 1, doff + 5 * nrow - 3, doff + 5 * nrow, full.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        expect_refused(run_on(full.substr(0, len)), EOF_MSG);
    }
    // Whole, it loads and gives every output.
    driver_result r = run_on(full);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log_text(r.err), "");
    for (const std::string &o : OUTPUT_FILES)
        EXPECT_TRUE(file_present(o)) << o;
}

TEST_F(BadInputE2E, DamagedHeaderValues)
{
    fx_file early = small();
    early.doffset_given = true;
    early.doffset = (int32_t)fx_doffset(early) - 1;
    // The header line count: after the fixed items, the title, the label, the two floats
    // and each column's descriptor.
    const fx_file f = small();
    size_t count_at = 21 + f.title.size() + 1 + f.label.size() + 1 + 12;
    for (const fx_column &c : f.cols)
        count_at += c.name.size() + 1 + 1 + 36 + 2;
    ASSERT_EQ(fx_bytes(f)[count_at], '\x01');
    struct {
        const char *what;
        std::string bytes;
        std::string msg;
    } cases[] = {
        {"DOffset one short of the header", fx_bytes(early),
         "The file pointer at the end of the header info doesn't match that stored! Seek help.\n"},
        // The line is then read as the reserved byte and the format version.
        {"a header line count of 0 with a line there", fx_patch(fx_bytes(f), count_at, std::string(1, '\0')),
         INT_MSG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(run_on(c.bytes), c.msg);
    }
    // Bytes after the data are never looked at: a file that announces no rows is a file of
    // no rows.
    fx_file zero_rows_long = small();
    zero_rows_long.nrow_given = true;
    zero_rows_long.nrow = 0;
    driver_result r = run_on(fx_bytes(zero_rows_long));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("out.txt"), "");
    EXPECT_EQ(read_file("sd.txt"), "");
}

// The largest file the capacities allow: 23 columns, 60 items (three rows per block), 255
// header lines, every line longer than its 255 characters and stored cut to them.
TEST_F(BadInputE2E, EveryCapacityFilledToTheBrim)
{
    fx_file f;
    f.cols.resize(23);
    f.items.resize(60);
    std::vector<double> items;
    for (int i = 0; i < 60; i++)
        items.push_back(i + 1);
    for (auto &row : fx_block(23, 1.5e20, items))
        f.rows.push_back(row);
    f.rows.push_back(std::vector<double>(23, 4.0));
    std::string want_header, want_list = "0\t 20  1.5e+020  ";
    for (int i = 0; i < 255; i++) {
        std::string line(300, (char)('a' + i % 26));
        line[0] = (char)('A' + i % 26);
        f.header.push_back(line);
        want_header += line.substr(0, 255) + "\r\n";
    }
    for (int i = 0; i < 60; i++)
        want_list += std::to_string(i + 1) + " ";
    want_list += "\n";

    driver_result r = run_on(fx_bytes(f), {"-ocol", "1,23"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log_text(r.err), "");
    EXPECT_EQ(read_file("h.txt"), want_header);
    EXPECT_EQ(read_file("sd.txt"), want_list);
    EXPECT_EQ(read_file("out.txt"), "        4\t        4\t\r\n");

    // The saved file holds them all again, and reads back to the same header.
    r = run_driver({"in.rl", "-debug", "0", "-ofile", "copy"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_driver({"copy,510", "-debug", "0", "-headerfile", "h2.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("h2.txt"), want_header);
}

// In a file of one column a block has no room for items: each marker row is a block of its
// own, taken out, and the sweeps it starts stand side by side in the text.
TEST_F(BadInputE2E, MarkerRowsInAOneColumnFile)
{
    fx_file f;
    f.cols.resize(1);
    f.rows = {{1.5e20}, {1}, {2}, {1.6e20}, {3}};
    driver_result r = run_on(fx_bytes(f), {"-sep", ","});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("sd.txt"), "0\t 20  1.5e+020  \n2\t 20  1.6e+020  \n");
    EXPECT_EQ(read_file("out.txt"), "        1,        3,\r\n        2,         ,\r\n");
}

// Bad numbers and names on the command line of a good file: each output that checks them
// has already begun its file, which a refusal never leaves behind; the host gets no column.
TEST_F(BadInputE2E, CommandLinesOfAGoodFile)
{
    write_file("in.rl", fx_bytes(small()));
    const std::string n256(256, 'n');
    struct {
        const char *what;
        std::vector<std::string> args;
        std::string err, out;      // the log and what the host showed
        std::string refused_file;  // the output that the refusal stops, or ""
    } cases[] = {
        {"output column 0", {"-ocol", "0", "-textfile", "out.txt"}, "No such column 0, number of columns=2.\n", "", "out.txt"},
        {"output column ncol + 1 of the RL file", {"-ocol", "3", "-ofile", "out"}, "No such column 3, number of columns=2.\n",
         "", "out,510"},
        {"output sweep 0", {"-oswp", "0", "-textfile", "out.txt"}, "No such sweep 0, number of sweeps=2.\n", "", "out.txt"},
        {"output sweep nsweeps + 1", {"-oswp", "3", "-textfile", "out.txt"}, "No such sweep 3, number of sweeps=2.\n", "",
         "out.txt"},
        {"output sweep nsweeps + 1 to the host",
         {"-origin", "-wks", "w", "-oswp", "3"},
         "",
         "KW_DLL: in.rl -debug 0 -origin -wks w -oswp 3\nKW_DLL: No such sweep 3, number of sweeps=2. \n",
         ""},
        {"a header file name of 256 characters", {"-headerfile", n256}, "Name too long: " + n256 + "\n", "", ""},
        {"an info worksheet name of 256 characters",
         {"-origin", "-wksinfo", n256},
         "",
         "KW_DLL: in.rl -debug 0 -origin -wksinfo " + n256 + "\nKW_DLL: Name too long: " + n256 + " \n",
         ""},
        {"a notes page name of 256 characters",
         {"-origin", "-wksnotes", n256},
         "",
         "KW_DLL: in.rl -debug 0 -origin -wksnotes " + n256 + "\nKW_DLL: Name too long: " + n256 + " \n",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--host-log", "host.log", "in.rl", "-debug", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        driver_result r = run_driver(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log_text(r.err), c.err);
        EXPECT_EQ(log_text(r.out), c.out);
        EXPECT_EQ(read_file("host.log").find("KW_addcol"), std::string::npos);
        if (!c.refused_file.empty()) {
            EXPECT_FALSE(file_present(c.refused_file));
        }
        EXPECT_EQ(temp_files(), std::vector<std::string>());
    }
}

// An info worksheet "p" with a column "q_S1C1" (its name read from the commas of the
// worksheet name) and the data worksheet "p_q" with its column "S1C1" give one dataset name.
// The host handed out the first, empty, column and the data went past its end; now it hands
// out neither, and the data worksheet stops with the host's refusal.
TEST_F(BadInputE2E, TwoColumnsOfOneDatasetName)
{
    write_file("in.rl", fx_bytes(small()));
    driver_result r = run_driver({"--host-log", "host.log", "in.rl", "-debug", "0", "-origin", "-wksinfo",
                                  "p,q_s1c1,,-1,2,0,z)", "-wks", "p_q"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string refused = "KW_DLL: Error: could not get memory address in Origin from KW_DLL! \n";
    EXPECT_EQ(log_text(r.out), "KW_DLL: in.rl -debug 0 -origin -wksinfo p,q_s1c1,,-1,2,0,z) -wks p_q\n" + refused + refused);
    EXPECT_NE(read_file("host.log").find("ADDR p_q_S1C1 none\n"), std::string::npos);
}

// An output that may not be replaced stays as it was, to the byte, and nothing after the
// refusal runs.
TEST_F(BadInputE2E, ExistingOutputsWithoutOver)
{
    write_file("in.rl", fx_bytes(small()));
    const std::string old = std::string("an older file\r\n\0with a NUL", 26);
    const std::string exists = " already exists, and you did not specify OVER or -over, so file not saved!\n";
    struct {
        const char *what;
        const char *file;
        std::string cmds; // a command file, or "" for the command line below
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"RL file", "out,510", "", {"in.rl", "-ofile", "out", "-headerfile", "h.txt"}, "A file of the same name (out,510)" + exists},
        {"list file", "sd.txt", "", {"in.rl", "-sdfile", "sd.txt", "-headerfile", "h.txt"}, "A file of the same name (sd.txt)" + exists},
        {"SAVETEXT", "x.txt", "LOAD in.rl\nSAVETEXT x.txt\nSAVE later\n", {}, "A file of the same name (x.txt)" + exists},
        {"SAVE", "out,510", "LOAD in.rl\nSAVE out\nSAVETEXT later.txt\n", {}, "A file of the same name (out,510)" + exists},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.file, old);
        std::vector<std::string> args = c.args;
        if (!c.cmds.empty()) {
            write_file("cmds.txt", c.cmds);
            args = {"-comfile", "cmds.txt", "-headerfile", "h.txt"};
        }
        args.push_back("-debug");
        args.push_back("0");
        driver_result r = run_driver(args);
        EXPECT_EQ(r.status, 1);
        const std::string err = log_text(r.err);
        ASSERT_GE(err.size(), c.err.size()) << err;
        EXPECT_EQ(err.substr(err.size() - c.err.size()), c.err);
        EXPECT_EQ(fx_to_hex(read_file(c.file)), fx_to_hex(old));
        for (const char *later : {"h.txt", "later,510", "later.txt"})
            EXPECT_FALSE(file_present(later)) << later;
        std::remove(c.file);
    }
}

// A full disk: the run ends with the name of the file that could not be written, not "Done!".
TEST_F(BadInputE2E, WritesToAFullDisk)
{
    SKIP_UNDER_WINE("/dev/full is a device of Linux");
    if (!file_present("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    write_file("in.rl", fx_bytes(small()));
    for (const std::vector<std::string> &out : std::vector<std::vector<std::string>>{
             {"-textfile", "/dev/full"}, {"-headerfile", "/dev/full"}, {"-sdfile", "/dev/full", "-over"}}) {
        SCOPED_TRACE(out[0]);
        std::vector<std::string> args = {"in.rl", "-debug", "0"};
        args.insert(args.end(), out.begin(), out.end());
        driver_result r = run_driver(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error writing file /dev/full\n");
    }
}

// On 32-bit Windows a data block of 2^31 bytes or more cannot be addressed: a long file of
// 2^29 two-byte rows (1 GiB on disk, 2 GiB in memory) is refused from its header, before
// anything is allocated or read. (Elsewhere it loads, so the case is the Windows build's.)
TEST_F(BadInputE2E, DataBlockBeyondTheAddressSpace)
{
    ONLY_UNDER_WINE("a 32-bit address space");
    fx_file f;
    f.cols.resize(1);
    f.cols[0].type = 0x22;
    f.nrow_given = true;
    f.nrow = 1 << 29;
    write_file("in.rl", fx_bytes(f));
    ASSERT_EQ(truncate("in.rl", (off_t)fx_doffset(f) + 2 * (off_t)f.nrow), 0); // sparse
    driver_result r = run_driver({"in.rl", "-debug", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log_text(r.err), "Unsupported number of rows (536870912) in file in.rl\n");
}

} // namespace
