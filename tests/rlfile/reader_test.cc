// reader_test.cc -- the reader on files from the fixture writer: the smallest file byte for
// byte, the header checks and their messages, every truncation, the column list, both
// conversions, the marker report, the bulk reads across the scratch buffer's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/msg.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

const char SMALLEST[] = "00 04 41 74 41 64 40 00 00 00 01 40 00 00 00 02 40 00 00 00 65 61 62 63 0A 0A "
                        "80 00 00 00 00 00 80 00 00 00 00 00 74 0A 22 80 00 00 00 00 81 80 00 00 00 00 00 "
                        "80 00 00 00 00 81 80 00 00 00 00 00 80 00 00 00 00 00 80 00 00 00 00 00 00 00 00 "
                        "00 40 00 00 00 04 40 00 00 00 00 40 00 00 00 00 40 00 00 00 00 01 00 FE FF";

const char EOF_MSG[] = "Unexpected end of file t.rl\n";

// One column "t" of two-byte integers, values 1 and -2: the smallest useful file.
fx_file smallest()
{
    fx_file f;
    fx_column c;
    c.name = "t";
    c.type = 0x22;
    f.cols = {c};
    f.rows = {{1}, {-2}};
    return f;
}

fx_column col(const char *name, uint8_t type = 0x95, float f2 = 1, float o2 = 0)
{
    fx_column c;
    c.name = name;
    c.type = type;
    c.f2 = f2;
    c.o2 = o2;
    return c;
}

// A file of ncol five-byte columns with nsd items (item i: f2 = 2, o2 = i), and rows.
fx_file with_sd(int ncol, int nsd, std::vector<std::vector<double>> rows)
{
    fx_file f;
    for (int c = 0; c < ncol; c++)
        f.cols.push_back(col(("c" + std::to_string(c + 1)).c_str()));
    for (int i = 0; i < nsd; i++) {
        fx_item it;
        it.f2 = 2;
        it.o2 = (float)i;
        it.name = "item" + std::to_string(i);
        f.items.push_back(it);
    }
    f.rows = std::move(rows);
    return f;
}

bool same(float a, float b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

class ReaderTest : public TempDirTest {
protected:
    std::unique_ptr<FileInfo> fi{new FileInfo};
    IndexList cl;

    void SetUp() override
    {
        TempDirTest::SetUp();
        clear_fileinfo(fi.get());
        reset_channel(0);
    }
    void TearDown() override
    {
        release();
        sd_reset();
        TempDirTest::TearDown();
    }
    void release()
    {
        free_fileinfo(fi.get());
        clear_fileinfo(fi.get());
    }

    // Writes bytes to t.rl and loads it with the column list text cols (0: none) at level.
    run_result load(const std::string &bytes, const char *cols = nullptr, int level = 0)
    {
        write_file("t.rl", bytes);
        release();
        init_list(&cl, COL_LIST_CAP);
        return capture_run([&] {
            debug_level = 0;
            if (cols)
                parse_list(cols, COL_LIST_CAP, &cl);
            debug_level = level;
            load_file("t.rl", fi.get(), &cl);
        });
    }

    float at(int c, int r) const { return fi->col[c].colptr[r]; }
};

TEST_F(ReaderTest, SmallestFileByteForByteAndLoaded)
{
    fx_file f = smallest();
    ASSERT_EQ(fx_to_hex(fx_bytes(f)), SMALLEST);
    ASSERT_EQ(fx_doffset(f), 101u);

    run_result r = load(fx_hex(SMALLEST), nullptr, 1);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log, "Reading data....\n"
                     "ncol=1, nrow=2, DOffset=101\n"
                     "title=abc\n"
                     "col 0=t,type=34,f1=1,o1=0,f2=1,o2=0\n"
                     "0 lines of header\n"
                     "file format=4\n"
                     "sdrow=0\n"
                     "Header read OK\n"
                     "sdrow=0\n"
                     "Size req'd for data=8\n"
                     "incol=1, inrow=2, iDOffset=101\n"
                     "perm[0]=1 \n"
                     "PTR=101\n"
                     "icol 0=t,itype=34,if1=1,io1=0,if2=1,io2=0\n"
                     "col 0=t,type=244,f1=1,o1=0,f2=1,o2=0\n"
                     "Data loaded, now unscaling...\n"
                     "Data read OK\n");
    EXPECT_EQ(fi->ncol, 1);
    EXPECT_EQ(fi->nrow, 2);
    EXPECT_EQ(fi->DOffset, 101);
    EXPECT_EQ(fi->datasize, 8);
    EXPECT_EQ(fi->datamax, 8);
    EXPECT_STREQ(fi->title, "abc");
    EXPECT_STREQ(fi->col[0].name, "t");
    EXPECT_EQ(fi->col[0].type, 0xF4);
    EXPECT_EQ(fi->nsd, 0);
    EXPECT_EQ(fi->hdrlen, 0);
    EXPECT_EQ(fi->hdrlines, 0);
    EXPECT_NE(fi->hdrtext, nullptr);
    EXPECT_EQ(at(0, 0), 1.0f);
    EXPECT_EQ(at(0, 1), -2.0f);
    EXPECT_EQ(cl.count, 1);
    EXPECT_EQ(sd_count, 0);
    EXPECT_STREQ(fi->filename, "t.rl");

    // No rows: an empty data block, which is still allocated.
    fx_file empty = smallest();
    empty.rows.clear();
    r = load(fx_bytes(empty));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(fi->nrow, 0);
    EXPECT_EQ(fi->datasize, 0);
    EXPECT_NE(fi->dataptr, nullptr);

    // The two-byte decoder's report is a trace.
    r = load(fx_hex(SMALLEST), nullptr, 3);
    EXPECT_NE(r.log.find("col 0=t,type=244,f1=1,o1=0,f2=1,o2=0\n  <Invoking 2BYTE decoder>\n"), std::string::npos);
}

TEST_F(ReaderTest, FormatVersionsTwoAndThree)
{
    fx_file f = smallest();
    f.version = 2;
    ASSERT_EQ(fx_doffset(f), 96u);
    run_result r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(fi->nsd, 3);
    for (int i = 0; i < MAX_SD; i++) {
        const SDItemInfo &s = fi->sdinfo[i];
        EXPECT_TRUE(s.code == 0 && s.f1 == 1 && s.o1 == 0 && s.f2 == 1 && s.o2 == 0 && s.name[0] == 0) << i;
    }

    f = with_sd(2, 2, {{1, 2}});
    f.items[0].code = 7;
    f.items[1].o1 = 5;
    f.version = 3;
    r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(fi->nsd, 2);
    EXPECT_EQ(fi->sdinfo[0].code, 7);
    EXPECT_EQ(fi->sdinfo[1].o1, 5.0f);
    EXPECT_EQ(fi->sdinfo[1].f2, 2.0f);
    EXPECT_STREQ(fi->sdinfo[0].name, "");
    EXPECT_STREQ(fi->sdinfo[1].name, "");

    f.version = 4;
    r = load(fx_bytes(f));
    EXPECT_STREQ(fi->sdinfo[1].name, "item1");
}

// Damaged variants of the smallest file: what breaks and the text that ends the run.
TEST_F(ReaderTest, HeaderChecks)
{
    const std::string good = fx_hex(SMALLEST);
    fx_file wide = smallest();
    wide.ncol_given = true;
    wide.ncol = 24;
    fx_file none = smallest();
    none.ncol_given = true;
    none.ncol = 0;
    fx_file negrows = smallest();
    negrows.nrow_given = true;
    negrows.nrow = -1;
    fx_file manysd = smallest();
    manysd.nsd_given = true;
    manysd.nsd = 61;
    fx_file offby1 = smallest();
    offby1.doffset_given = true;
    offby1.doffset = 102;
    struct {
        const char *what;
        std::string bytes;
        const char *cols;
        const char *log;
    } cases[] = {
        {"first byte", fx_patch(good, 0, fx_hex("01")), nullptr, "This is not a Run Ledger file!\n"},
        {"second byte", fx_patch(good, 1, fx_hex("05")), nullptr, "This is not a Run Ledger file!\n"},
        {"sixth byte not d", fx_patch(good, 5, "D"), nullptr, "This is not a Run Ledger file!\n"},
        {"ncol 24", fx_bytes(wide), nullptr, "Unsupported number of columns (24) in file t.rl\n"},
        {"ncol 0", fx_bytes(none), nullptr, "Unsupported number of columns (0) in file t.rl\n"},
        {"ncol -5", fx_patch(good, 6, fx_int(-5)), nullptr, "Unsupported number of columns (-5) in file t.rl\n"},
        {"nrow negative", fx_bytes(negrows), nullptr, "Unsupported number of rows (-1) in file t.rl\n"},
        {"nsd 61", fx_bytes(manysd), nullptr, "Unsupported number of status data items (61) in file t.rl\n"},
        {"DOffset one off", fx_bytes(offby1), nullptr,
         "The file pointer at the end of the header info doesn't match that stored! Seek help.\n"},
        {"column type f4", fx_patch(good, 40, fx_hex("F4")), nullptr, "Unknown column type f4!\n"},
        {"column type 33", fx_patch(good, 40, fx_hex("33")), nullptr, "Unknown column type 33!\n"},
        {"integer without its type", fx_patch(good, 6, fx_hex("41")), nullptr, "Error: Expected an integer type\n"},
        {"integer where a float is due", fx_patch(good, 26, fx_int(1)), nullptr,
         "Error: Expected 5 byte floating point type\nactual datatype is: 64\n"},
        {"column type where a float is due", fx_patch(good, 26, fx_hex("95")), nullptr,
         "Error: Expected 5 byte floating point type\nactual datatype is: -107\n"},
        {"column 0", good, "0", "No such column 0, number of columns=1.\n"},
        {"column ncol + 1", good, "1,2", "No such column 2, number of columns=1.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run_result r = load(c.bytes, c.cols);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.log, c.log);
    }

    // Not found at all: reported at level 0.
    release();
    init_list(&cl, COL_LIST_CAP);
    run_result r = capture_run([&] {
        debug_level = 0;
        load_file("missing.rl", fi.get(), &cl);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Could not open input file missing.rl for reading\n");
}

// Every cut of a valid file ends the run with the file named, never with made-up values;
// inside the data block it is always the end-of-file message, before anything is allocated.
TEST_F(ReaderTest, EveryTruncationIsRefused)
{
    fx_file f = with_sd(2, 2, {{1, 2}, {3, 4}, {1.5e20, 5}});
    f.cols[1].type = 0x22;
    f.header = {"first line", "second"};
    const std::string full = fx_bytes(f);
    const size_t doff = fx_doffset(f);
    ASSERT_EQ(load(full).status, 0);
    for (size_t len = 0; len < full.size(); len++) {
        SCOPED_TRACE(len);
        run_result r = load(full.substr(0, len), nullptr, len >= doff ? 1 : 0);
        EXPECT_EQ(r.status, 1);
        if (len >= doff) {
            EXPECT_NE(r.log.find("Header read OK\nsdrow=2\n" + std::string(EOF_MSG)), std::string::npos) << r.log;
            EXPECT_EQ(r.log.find("Size req'd"), std::string::npos);
        } else {
            EXPECT_TRUE(r.log == EOF_MSG || r.log == "Error: Expected an integer type\n" ||
                        r.log == "Error: Expected 5 byte floating point type\nactual datatype is: -1\n")
                << r.log;
        }
    }
}

TEST_F(ReaderTest, SizesInSixtyFourBits)
{
    // 23 columns of 2^31 - 1 five-byte rows: about 245 GB announced by a file of a few bytes.
    fx_file f;
    for (int c = 0; c < 23; c++)
        f.cols.push_back(col("c"));
    f.nrow_given = true;
    f.nrow = 0x7FFFFFFF;
    run_result r = load(fx_bytes(f), nullptr, 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find("ncol=23, nrow=2147483647, DOffset="), std::string::npos);
    EXPECT_EQ(r.log.substr(r.log.size() - strlen(EOF_MSG)), EOF_MSG);
    EXPECT_EQ(r.log.find("Size req'd"), std::string::npos);

    // Columns that are not loaded are not read, so a short one does not matter.
    f = with_sd(2, 0, {{1, 2}, {3, 4}});
    std::string cut = fx_bytes(f);
    cut.resize(cut.size() - 1);
    r = load(cut, "1");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(at(0, 1), 3.0f);
    r = load(cut, "2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, EOF_MSG);
}

TEST_F(ReaderTest, TextFieldsAndHeaderLines)
{
    const std::string l255(255, 'h'), l300(300, 'x');
    fx_file f = with_sd(2, 1, {{1, 2}});
    f.title = std::string(300, 't');
    f.label = "label-of-twenty-chars";
    f.cols[0].name = std::string(260, 'n');
    f.items[0].name = std::string(40, 'i');
    f.header = {l255, l255, l255, l255, l255, l300, "", "last"};
    run_result r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(std::string(fi->title), std::string(255, 't'));
    EXPECT_STREQ(fi->label, "label-of-twenty");
    EXPECT_EQ(std::string(fi->col[0].name), std::string(255, 'n'));
    EXPECT_EQ(std::string(fi->sdinfo[0].name), std::string(31, 'i'));
    EXPECT_EQ(fi->hdrlines, 8);
    std::string want;
    for (int i = 0; i < 5; i++)
        want += l255 + '\0';
    want += std::string(255, 'x') + '\0' + '\0' + "last" + '\0';
    ASSERT_EQ(fi->hdrlen, (int32_t)want.size());
    EXPECT_EQ(std::string(fi->hdrtext, fi->hdrlen), want);
    EXPECT_EQ(at(0, 0), 1.0f);
    EXPECT_EQ(at(1, 0), 2.0f);
}

TEST_F(ReaderTest, ColumnListAndLoadedDescriptors)
{
    fx_file f = with_sd(3, 2, {{1, 2, 3}, {1.5e20, 10, 11}, {4, 5, 6}});
    f.cols[0].f1 = 3;
    f.cols[0].f2 = 2;
    f.cols[0].o1 = 7;
    f.cols[2].name = "third";
    f.cols[2].f1 = 0.5;
    f.cols[2].f2 = 4;
    f.cols[2].o2 = 1;
    f.cols[2].extra1 = 9;

    run_result r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(cl.count, 3);
    EXPECT_EQ(std::vector<int32_t>(cl.entries, cl.entries + 3), std::vector<int32_t>({1, 2, 3}));
    EXPECT_EQ(fi->ncol, 3);

    r = load(fx_bytes(f), "1,3");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(fi->ncol, 2);
    EXPECT_EQ(fi->ncol_file, 3);
    EXPECT_EQ(fi->filecol[0], 1);
    EXPECT_EQ(fi->filecol[1], 3);
    EXPECT_STREQ(fi->col[1].name, "third");
    EXPECT_EQ(fi->col[1].colptr, fi->col[0].colptr + fi->nrow);
    EXPECT_EQ(fi->col[0].f1, 6.0f); // f1 * f2
    EXPECT_EQ(fi->col[0].o1, 7.0f); // as read
    EXPECT_EQ(fi->col[1].f1, 2.0f);
    EXPECT_EQ(fi->col[1].extra1, 9.0f);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(fi->col[i].type, 0xF4);
        EXPECT_EQ(fi->col[i].f2, 1.0f);
        EXPECT_EQ(fi->col[i].o2, 0.0f);
    }
    EXPECT_EQ(fi->sdrow, 1); // from the file's three columns
    EXPECT_EQ(fi->nsd, 2);
    // Data rows by the column's factors; the block's file column 3 carries item 1 (f2 2, o2 1).
    EXPECT_EQ(at(0, 0), 2.0f);
    EXPECT_EQ(at(0, 1), 1.5e20f);
    EXPECT_EQ(at(1, 0), 13.0f);
    EXPECT_EQ(at(1, 1), 23.0f);
    EXPECT_EQ(at(1, 2), 25.0f);
    EXPECT_EQ(sd_count, 2); // one per load: the reader never resets it

    // Column 1 not loaded: no status-data detection, large values convert like any other.
    sd_reset();
    r = load(fx_bytes(f), "2,3");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(sd_count, 0);
    EXPECT_EQ(at(0, 1), 10.0f);
    EXPECT_EQ(at(1, 1), 45.0f); // 11 * 4 + 1, not an item
}

TEST_F(ReaderTest, Conversions)
{
    // Two-byte and five-byte columns with factors: v * f2 + o2 in double, stored as binary32
    // (3 * 0.1 + 1.1 is 1.39999998 so; in binary32 arithmetic it would be 1.4000001).
    const float want = (float)(3.0 * (double)0.1f + (double)1.1f);
    volatile float product = 3.0f * 0.1f;
    ASSERT_FALSE(same(want, product + 1.1f)); // the case tells the two apart
    for (int32_t nsd : {-1, 0}) {
        SCOPED_TRACE(nsd);
        fx_file f;
        f.cols = {col("a", 0x22, 0.1f, 1.1f), col("b", 0x95, 0.1f, 1.1f), col("c", 0x95, 1.000001f, 0)};
        f.nsd_given = true;
        f.nsd = nsd;
        f.rows = {{3, 3, 7}, {-3, -3, 1e10}};
        run_result r = load(fx_bytes(f));
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(same(at(0, 0), want));
        EXPECT_TRUE(same(at(1, 0), want));
        EXPECT_TRUE(same(at(0, 1), (float)(-3.0 * (double)0.1f + (double)1.1f)));
        // A factor of 1.000001 is the identity to the plain conversion only.
        float scaled = (float)(7.0 * (double)1.000001f);
        EXPECT_TRUE(same(at(2, 0), nsd < 0 ? 7.0f : scaled));
        EXPECT_EQ(sd_count, 0); // the first column holds no marker
    }

    // The marker test uses the value as stored: 1e9 * 100 is a data row, 1e10 * 1e-5 a marker.
    fx_file f;
    f.cols = {col("a", 0x95, 100, 0), col("b")};
    f.rows = {{1e9, 1}, {1e10, 2}, {5, 3}};
    run_result r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(at(0, 0), 1e11f);
    EXPECT_EQ(at(0, 1), 1e10f); // as read
    EXPECT_EQ(at(0, 2), 500.0f);
    EXPECT_EQ(at(1, 1), 0.0f); // nsd 0: no item
    EXPECT_EQ(sd_count, 1);
}

TEST_F(ReaderTest, StatusDataBlocks)
{
    // Seven items in four columns: three rows per block; the third row's columns 3 and 4
    // carry no item. A block cut short at the end, and markers counted, never reset.
    fx_file f = with_sd(4, 7, {});
    for (auto &row : fx_block(4, 1.5e20, {1, 2, 3, 4, 5, 6, 7}))
        f.rows.push_back(row);
    f.rows[2][2] = 99;
    f.rows.push_back({8, 8, 8, 8});
    f.rows.push_back({2e20, 1, 2, 3});
    f.rows.push_back({0, 4, 5, 6});
    sd_count = 5;
    run_result r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(sd_count, 7);
    EXPECT_EQ(fi->sdrow, 3);
    // Item n has f2 2 and o2 n.
    const float block[3][4] = {{1.5e20f, 2, 5, 8}, {0, 11, 14, 17}, {0, 20, 0, 0}};
    for (int m = 0; m < 3; m++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(at(c, m), block[m][c]) << "row " << m << " col " << c;
    EXPECT_EQ(at(2, 3), 8.0f);
    EXPECT_EQ(at(0, 4), 2e20f);
    EXPECT_EQ(at(1, 4), 2.0f);
    EXPECT_EQ(at(3, 5), 6 * 2 + 5.0f);

    // nsd negative: plain conversion, nothing counted.
    sd_reset();
    f.nsd_given = true;
    f.nsd = -1;
    f.items.clear();
    r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(sd_count, 0);
    EXPECT_EQ(at(1, 0), 1.0f);
}

TEST_F(ReaderTest, MarkerReportAtLevelThree)
{
    fx_file f = with_sd(3, 2, {{1, 2, 3}, {2.0345e10, 5, 6}, {2.0345678e10, 1, 2}, {1e10, 0, 0}});
    run_result r = load(fx_bytes(f), nullptr, 3);
    ASSERT_EQ(r.status, 0) << r.log;
    size_t from = r.log.find("Data loaded, now unscaling...\n");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(r.log.substr(from),
              "Data loaded, now unscaling...\n"
              "SD 2.0345e+010 found, flag=10, a=5.01076, sweep=34, sdline=2, sdxcol=4, sdrow=1, nsd=2\n"
              "perm[1]=1\nSD(0)=10\nperm[2]=2\nSD(1)=13\n"
              "SD 2.03457e+010 found, flag=10, a=5.68787, sweep=34, sdline=78, sdxcol=4, sdrow=1, nsd=2\n"
              "perm[1]=1\nSD(0)=2\nperm[2]=2\nSD(1)=5\n"
              "SD 1e+010 found, flag=9, a=0.00953674, sweep=0, sdline=10, sdxcol=0, sdrow=1, nsd=2\n"
              "perm[1]=1\nSD(0)=0\nperm[2]=2\nSD(1)=1\n"
              "Data read OK\n");
}

// Reads the file t.rl as load_file does, but into a data block filled with NaN first, so that
// a cell the reader skipped cannot pass as 0.
struct sentinel_load {
    FileInfo in, out;
    run_result res;
    explicit sentinel_load(const std::vector<int32_t> &perm)
    {
        clear_fileinfo(&in);
        res = capture_run([&] {
            debug_level = 0;
            FILE *fp = fopen("t.rl", "rb");
            read_header(fp, &in, "t.rl");
            out = in;
            out.ncol = (int32_t)perm.size();
            for (size_t i = 0; i < perm.size(); i++)
                out.col[i] = in.col[perm[i] - 1];
            alloc_data(&out, "t.rl");
            for (int64_t i = 0; i < out.datasize / 4; i++)
                out.dataptr[i] = std::numeric_limits<float>::quiet_NaN();
            read_data(fp, &in, &out, perm.data(), "t.rl");
            fclose(fp);
        });
    }
    ~sentinel_load() { free_fileinfo(&out); } // out shares in's header text
};

TEST_F(ReaderTest, BulkReadsAcrossTheScratchBuffer)
{
    const int32_t chunk = READ_CHUNK;
    for (int32_t nrow : {1, chunk - 1, chunk, chunk + 1, 2 * chunk + 3}) {
        SCOPED_TRACE(nrow);
        fx_file f;
        f.cols = {col("a", 0x95), col("b", 0x22), col("c", 0x95, 2, 1)};
        f.nsd_given = true;
        f.nsd = -1;
        for (int32_t r = 0; r < nrow; r++)
            f.rows.push_back({r * 0.5 - 7, (double)((r * 37) % 65536 - 32768), 1.0 / (r + 1)});
        write_file("t.rl", fx_bytes(f));
        for (const std::vector<int32_t> &perm : {std::vector<int32_t>{1, 2, 3}, std::vector<int32_t>{3}}) {
            sentinel_load s(perm);
            ASSERT_EQ(s.res.status, 0) << s.res.log;
            for (size_t i = 0; i < perm.size(); i++) {
                int32_t fc = perm[i];
                for (int32_t r = 0; r < nrow; r++) {
                    float want = fc == 1   ? (float)(r * 0.5 - 7)
                                 : fc == 2 ? (float)((r * 37) % 65536 - 32768)
                                           : (float)((double)(float)(1.0 / (r + 1)) * 2 + 1);
                    ASSERT_TRUE(same(s.out.col[i].colptr[r], want)) << "file column " << fc << " row " << r;
                }
            }
        }
    }
}

TEST_F(ReaderTest, BlocksSpanningTwoReads)
{
    // Blocks of three rows from one row before the end of the first read, and at its end.
    fx_file f = with_sd(2, 3, {});
    const int32_t nrow = 2 * READ_CHUNK + 4;
    for (int32_t r = 0; r < nrow; r++)
        f.rows.push_back({(double)r, (double)r});
    for (int32_t start : {READ_CHUNK - 1, 2 * READ_CHUNK + 2}) {
        f.rows[start][0] = 1.5e20;
        for (int32_t m = 1; m < 3 && start + m < nrow; m++)
            f.rows[start + m][0] = 0;
    }
    write_file("t.rl", fx_bytes(f));
    sentinel_load s({1, 2});
    ASSERT_EQ(s.res.status, 0) << s.res.log;
    EXPECT_EQ(sd_count, 2);
    for (int32_t r = 0; r < nrow; r++) {
        bool first = r >= READ_CHUNK - 1 && r < READ_CHUNK + 2, last = r >= 2 * READ_CHUNK + 2;
        int32_t m = first ? r - (READ_CHUNK - 1) : last ? r - (2 * READ_CHUNK + 2) : -1;
        float want0 = m == 0 ? 1.5e20f : m > 0 ? 0.0f : (float)r;
        float want1 = m >= 0 ? (float)(r * 2.0 + m) : (float)r;
        ASSERT_TRUE(same(s.out.col[0].colptr[r], want0)) << r;
        ASSERT_TRUE(same(s.out.col[1].colptr[r], want1)) << r;
    }
}

// The reader's marker rows are the only blocks: a data row that converts to 1e20 or more
// stays, while the stored blocks go.
TEST_F(ReaderTest, ConvertedDataRowsAreNeverBlocks)
{
    fx_file f = with_sd(2, 1, {{1e9, 1}, {1.5e20, 2}, {3, 3}});
    f.cols[0].f2 = 1e12f;
    run_result r = load(fx_bytes(f));
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(at(0, 0), (float)(1e9 * (double)1e12f));
    r = capture_run([&] {
        debug_level = 0;
        sd_alloc(fi->nsd);
        sd_store_and_remove(fi.get(), nullptr);
    });
    EXPECT_EQ(fi->nrow, 2);
    EXPECT_EQ(sd_stored, 1);
    EXPECT_EQ(fi->nsweeps, 1);
    EXPECT_EQ(fi->swpstart[0], 1);
    EXPECT_EQ(sd_record(0)[3], 4.0f); // 2 * 2 + 0
}

} // namespace

namespace {

// The marker rows of one load never outlive it: a later load that looks for none (file
// column 1 not loaded) must not see them, even in a data block at the same address (which
// the plain allocator gives the second load here; a sanitizer's allocator does not).
TEST_F(ReaderTest, MarkerRowsBelongToTheirOwnLoad)
{
    fx_file f = with_sd(2, 0, {{1.5e20, 1.6e20}, {1, 2}, {3, 4}});
    for (const char *cols : {"1", "2"}) {
        SCOPED_TRACE(cols);
        run_result r = load(fx_bytes(f), cols);
        ASSERT_EQ(r.status, 0) << r.log;
        sd_find_sweeps(fi.get());
        EXPECT_EQ(fi->nsweeps, cols[0] == '1' ? 1 : 0);
    }
}

} // namespace
