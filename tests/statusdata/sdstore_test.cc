// sdstore_test.cc -- the status-data store on records built in memory: which rows are blocks
// and sweep starts, the list lines byte for byte, the removal (against a straightforward
// block-by-block removal kept here), the sweep table, the lookup by row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/numfmt.h"
#include "statusdata/sdstore.h"
#include "support/testutil.h"

namespace {

// Runs the status-data store on small records built in memory and compares the rows left, the
// sweep table, the stored records, the list text and the log with expected values. A memrec owns
// one record, and the fixture's store() takes it through the order the store needs: mark the rows,
// allocate, then store and remove. Marks, counts and stored blocks are global to the store, so
// tests that use several records call sd_reset() between them. Most expectations are written out
// by hand. The last test instead compares random records with block_by_block, a slow removal that
// works on its own copy of the data.
typedef std::vector<std::vector<float>> rowtab; // rows[r][c], loaded columns

const float NaN = std::numeric_limits<float>::quiet_NaN();

// A loaded record in memory: the columns of rows, laid out as the reader lays them out.
// filecol empty: every file column loaded (ncol_file left 0, the record is its own file).
struct memrec {
    // The destructor hands this record to free_fileinfo, so pointers into its columns are good
    // only while the memrec lives.
    std::unique_ptr<FileInfo> fi{new FileInfo};

    // ncol columns of nrow zeros.
    memrec(int ncol, size_t nrow, int32_t nsd, int ncol_file = 0, std::vector<int> filecol = {})
    {
        clear_fileinfo(fi.get());
        fi->ncol = ncol;
        fi->nrow = (int32_t)nrow;
        fi->nsd = nsd;
        strcpy(fi->filename, "mem.rl");
        if (ncol_file > 0) {
            fi->ncol_file = ncol_file;
            for (int i = 0; i < ncol; i++)
                fi->filecol[i] = filecol[i];
        }
        // calc_sdrow reports "sdrow=N" at level 1. The level is lowered around this call so that
        // building a record prints nothing, and the tests' expected logs hold just what the store
        // itself writes. The count is taken from the file's columns, not the loaded ones, because
        // a block's rows are laid out over the whole file row.
        int saved = debug_level;
        debug_level = 0;
        fi->sdrow = calc_sdrow(ncol_file > 0 ? ncol_file : ncol, nsd);
        debug_level = saved;
        // One float more than the data needs: a record of no rows still gets a real allocation,
        // and block_by_block copies ncol * nrow + 1 values from here.
        fi->dataptr = (float *)calloc(ncol * nrow + 1, sizeof(float));
        for (int c = 0; c < ncol; c++)
            fi->col[c].colptr = fi->dataptr + c * nrow;
    }

    // The row count is that of the table. A row with fewer values than ncol is filled up with
    // zeros.
    memrec(const rowtab &rows, int ncol, int32_t nsd, int ncol_file = 0, std::vector<int> filecol = {})
        : memrec(ncol, rows.size(), nsd, ncol_file, filecol)
    {
        for (int c = 0; c < ncol; c++)
            for (size_t r = 0; r < rows.size(); r++)
                fi->col[c].colptr[r] = c < (int)rows[r].size() ? rows[r][c] : 0.0f;
    }
    ~memrec() { free_fileinfo(fi.get()); }

    // The data as rows again, nrow of them.
    rowtab table() const
    {
        rowtab t(fi->nrow, std::vector<float>(fi->ncol));
        for (int c = 0; c < fi->ncol; c++) {
            // Columns must stay packed: each starts nrow floats after the one before, with nrow as
            // it is after the removal. A removal that shortened the columns without moving their
            // starts would fail here.
            EXPECT_EQ(fi->col[c].colptr, fi->dataptr + (size_t)c * fi->nrow) << "column " << c;
            for (int32_t r = 0; r < fi->nrow; r++)
                t[r][c] = fi->col[c].colptr[r];
        }
        return t;
    }
};

std::vector<int32_t> sweeps(const FileInfo &fi)
{
    // The table has one entry more than there are sweeps, the row just past the last sweep. A
    // record without sweeps therefore gives a single entry, its row count.
    return std::vector<int32_t>(fi.swpstart, fi.swpstart + fi.nsweeps + 1);
}

// Same bits, NaN included.
bool same(float a, float b)
{
    // NaN compares unequal to itself, so == would fail on rows that were kept correctly. Comparing
    // the bytes also tells 0 from -0.
    return memcmp(&a, &b, sizeof a) == 0;
}

// Sets message level 1 before each test and empties the store after it. Both are global, so a test
// would otherwise see the blocks or the level of the one before.
class SdStoreTest : public ::testing::Test {
protected:
    void SetUp() override { reset_channel(1); }
    void TearDown() override { sd_reset(); }

    // Marks, allocates and stores; the list lines and the log come back.
    run_result store(memrec &m, std::string *list, int level = 1)
    {
        FILE *fp = tmpfile();
        // The level is set inside the captured run, so the log holds the messages of these three
        // steps at the level asked for. Marking has to come first, since the removal takes a row
        // as a block only if it was marked.
        run_result res = capture_run([&] {
            debug_level = level;
            sd_mark_rows(m.fi.get());
            sd_alloc(m.fi->nsd);
            sd_store_and_remove(m.fi.get(), fp);
        });
        *list = stream_text(fp);
        fclose(fp);
        return res;
    }
};

// Each case: a record, what is left of its data, its sweep table and its list lines.
struct store_case {
    // The count is of marker rows found and stored is of blocks kept. They differ when a marker is
    // below 1e20: such a row is counted but stays in the data.
    const char *what;
    int ncol;
    int32_t nsd;
    rowtab rows;
    rowtab left;
    std::vector<int32_t> swp; // swpstart[0 .. nsweeps]
    const char *list;
    int32_t count, stored;
    int ncol_file = 0;
    std::vector<int> filecol = {};
};

// The cases cover the limits of a marker's value. From 1e20 up to but not including 1e21 a block
// is stored and can start a sweep, from 1e21 up it is stored without starting one, and below 1e20
// nothing is stored. Starting rows in the list and the sweep table are counted in the data left
// after the removal, so two blocks with no data row between them share one row number.
const store_case store_cases[] = {
    {"nsd 0: the marker row alone", 2, 0,
     {{1, 10}, {1.00321e20f, 5}, {2, 20}}, {{1, 10}, {2, 20}}, {1, 2},
     "1\t 21  1.00321e+020  \n", 1, 1},
    {"five items in three columns: three rows, the sixth slot not taken", 3, 5,
     {{0, 1, 2}, {1.5e20f, 11, 12}, {0, 13, 14}, {0, 15, 99}, {3, 4, 5}}, {{0, 1, 2}, {3, 4, 5}}, {1, 2},
     "1\t 20  1.5e+020  11 12 13 14 15 \n", 1, 1},
    {"two blocks in a row: the same starting row, one sweep", 2, 1,
     {{1, 1}, {1.5e20f, 7}, {1.6e20f, 8}, {2, 2}}, {{1, 1}, {2, 2}}, {1, 2},
     "1\t 20  1.5e+020  7 \n1\t 20  1.6e+020  8 \n", 2, 2},
    {"a block at the very end", 2, 1,
     {{1, 1}, {2, 2}, {1.5e20f, 5}}, {{1, 1}, {2, 2}}, {2, 2},
     "2\t 20  1.5e+020  5 \n", 1, 1},
    {"a block cut short by the end of the data", 2, 3,
     {{1, 1}, {1.5e20f, 7}, {0, 8}}, {{1, 1}}, {1, 1},
     "1\t 20  1.5e+020  7 8 0 \n", 1, 1},
    {"a marker of exactly 1e20 cannot be decoded", 2, 1,
     {{1, 1}, {1e20f, 7}, {2, 2}}, {{1, 1}, {2, 2}}, {1, 2},
     "1\t\t7 \n", 1, 1},
    {"markers below 1e20 are counted, not stored, and stay", 2, 1,
     {{1e15f, 3}, {1, 1}, {1e10f, 4}}, {{1e15f, 3}, {1, 1}, {1e10f, 4}}, {3},
     "", 2, 0},
    {"a block of 1e21 or more is stored but starts no sweep", 2, 1,
     {{1.5e20f, 1}, {1, 1}, {2.5e21f, 2}, {2, 2}, {1.7e20f, 3}, {3, 3}}, {{1, 1}, {2, 2}, {3, 3}}, {0, 2, 3},
     "0\t 20  1.5e+020  1 \n1\t 21  2.5e+021  2 \n2\t 20  1.7e+020  3 \n", 3, 3},
    {"a data row between two sweep starts makes two sweeps", 2, 1,
     {{1.5e20f, 1}, {5, 5}, {1.6e20f, 2}, {6, 6}}, {{5, 5}, {6, 6}}, {0, 1, 2},
     "0\t 20  1.5e+020  1 \n1\t 20  1.6e+020  2 \n", 2, 2},
    {"NaN is a data row", 2, 1,
     {{1.5e20f, 1}, {NaN, 5}, {1.6e20f, 2}}, {{NaN, 5}}, {0, 1, 1},
     "0\t 20  1.5e+020  1 \n1\t 20  1.6e+020  2 \n", 2, 2},
    {"rows before the first sweep belong to none", 2, 1,
     {{1, 1}, {2, 2}, {3, 3}, {1.5e20f, 9}, {4, 4}}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {3, 4},
     "3\t 20  1.5e+020  9 \n", 1, 1},
    {"file columns 1 and 3 of 3: items of column 2 are 0, rows by the file", 2, 4,
     {{1, 10}, {1.5e20f, 21}, {0, 23}, {2, 20}}, {{1, 10}, {2, 20}}, {1, 2},
     "1\t 20  1.5e+020  0 21 0 23 \n", 1, 1, 3, {1, 3}},
    {"a one-column file: each block is its marker row, its items 0", 1, 2,
     {{1}, {1.5e20f}, {2}}, {{1}, {2}}, {1, 2},
     "1\t 20  1.5e+020  0 0 \n", 1, 1},
    {"no marker rows: one data block, no sweeps", 2, 2,
     {{1, 1}, {2, 2}}, {{1, 1}, {2, 2}}, {2},
     "", 0, 0},
};

TEST_F(SdStoreTest, BlocksSweepsAndListLines)
{
    for (const store_case &c : store_cases) {
        SCOPED_TRACE(c.what);
        // TearDown runs once for the whole table of cases, so the store has to be emptied here for
        // each one.
        sd_reset();
        memrec m(c.rows, c.ncol, c.nsd, c.ncol_file, c.filecol);
        std::string list;
        run_result res = store(m, &list);
        EXPECT_EQ(res.status, 0) << res.log;
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(sd_count, c.count);
        EXPECT_EQ(sd_stored, c.stored);
        EXPECT_EQ(sweeps(*m.fi), c.swp);
        rowtab left = m.table();
        // Stops at a wrong row count, because the loop below indexes both tables by the same row.
        ASSERT_EQ(left.size(), c.left.size());
        for (size_t r = 0; r < left.size(); r++)
            for (int col = 0; col < c.ncol; col++)
                EXPECT_TRUE(same(left[r][col], c.left[r][col])) << "row " << r << " col " << col;
    }
}

// A record is nsd + 3 floats: the starting row, the number decoded from the marker, the marker,
// then the items. With three items in two columns a block takes three rows. The first marker,
// 1e20, cannot be decoded and leaves element 1 at 0. The second block has two rows left in the
// data, so its third item is 0. Indexes past the last record give a null pointer and row -1.
TEST_F(SdStoreTest, RecordsZeroFilledWithExactFields)
{
    // A cut-short block and an undecodable one: x column 0 and the marker as read.
    memrec m({{1, 1}, {1e20f, 7}, {0, 8}, {0, 9}, {2, 2}, {1.00321e21f, 4}, {0, 5}}, 2, 3);
    std::string list;
    store(m, &list);
    ASSERT_EQ(sd_stored, 2);
    const float want0[] = {1, 0, 1e20f, 7, 8, 9};
    const float want1[] = {2, 21, 1.00321e21f, 4, 5, 0};
    for (int e = 0; e < 6; e++) {
        EXPECT_EQ(sd_record(0)[e], want0[e]) << "element " << e;
        EXPECT_EQ(sd_record(1)[e], want1[e]) << "element " << e;
    }
    EXPECT_EQ(sd_row(0), 1);
    EXPECT_EQ(sd_row(1), 2);
    EXPECT_EQ(sd_record(2), nullptr);
    EXPECT_EQ(sd_row(2), -1);
}

// The sweep is entered in the table before its marker is decoded. The second block therefore
// reports S[2], and its row 2 lies 0 rows after its own sweep's start, also row 2. The first
// "sdrow=1" belongs to the first block.
TEST_F(SdStoreTest, MessagesOfTheRemoval)
{
    // The undecodable marker's report is left open and completed by the block's row count.
    memrec m({{1, 1}, {1.5e20f, 7}, {2, 2}, {1e20f, 8}, {3, 3}}, 2, 1);
    std::string list;
    run_result res = store(m, &list);
    EXPECT_EQ(res.log, "Storing and removing Status Data....\n"
                       "sdrow=1\n"
                       "Possibly corrupted status data at S[2]: row[2 (0)]: sdrow=1\n");

    // Level 3: the figures of the block-by-block move (4 rows, block at row 1 of 2 columns).
    sd_reset();
    // The first move takes the 2 rows left of column 0 and all 4 of column 1, 6 floats or 24
    // bytes. Column 1 then starts one row earlier, and the second move takes its last 2 rows, 8
    // bytes.
    memrec t({{1, 1}, {1.5e20f, 7}, {2, 2}, {3, 3}}, 2, 1);
    res = store(t, &list, 3);
    EXPECT_EQ(mask_addresses(res.log), "Storing and removing Status Data....\n"
                                       "sdrow=1\n"
                                       "status data stored, now removing from memory space\n"
                                       "At row 1 : rows_to_delete = 1\n"
                                       "source=# : dest=# : blocksize=24 : memmove returned #\n"
                                       "FileInfo->col[1].colptr changed from # to #\n"
                                       "source=# : dest=# : blocksize=8 : memmove returned #\n");
}

// An nsd of -1 means the record has no status data. Even a row that looks like a marker stays,
// nothing is logged at level 3, and the sweep table holds just the row count, 2.
TEST_F(SdStoreTest, NoStatusDataLeavesEverythingAlone)
{
    memrec m({{1.5e20f, 1}, {2, 2}}, 2, -1);
    std::string list;
    run_result res = store(m, &list, 3);
    EXPECT_EQ(res.log, "");
    EXPECT_EQ(list, "");
    EXPECT_EQ(sd_count, 0);
    EXPECT_EQ(sweeps(*m.fi), std::vector<int32_t>({2}));
    EXPECT_EQ(m.table(), rowtab({{1.5e20f, 1}, {2, 2}}));
}

// A marker value alone does not make a block. Row 0 of both records holds 1.5e20, but the marks
// were taken from the other one, so the removal must leave this record's two rows in place.
TEST_F(SdStoreTest, OnlyMarkedRowsAreBlocks)
{
    // The rows come from another data block than the one marked: nothing is a block.
    memrec m({{1.5e20f, 1}, {2, 2}}, 2, 1);
    memrec other({{1.5e20f, 1}}, 2, 1);
    std::string list;
    FILE *fp = tmpfile();
    run_result res = capture_run([&] {
        sd_mark_rows(other.fi.get());
        sd_alloc(1);
        sd_store_and_remove(m.fi.get(), fp);
    });
    EXPECT_EQ(stream_text(fp), "");
    fclose(fp);
    EXPECT_EQ(m.fi->nrow, 2);
    EXPECT_EQ(m.fi->nsweeps, 0);

    // The first loaded column is not file column 1: no marker rows at all.
    sd_reset();
    // The large value sits in the first loaded column, but that is file column 2, and markers are
    // looked for in file column 1.
    memrec sel({{1.5e20f, 1}, {2, 2}}, 2, 1, 3, {2, 3});
    EXPECT_EQ(sd_mark_rows(sel.fi.get()), 0);
    EXPECT_EQ(sd_count, 0);
}

// sd_find_sweeps fills the sweep table without removing anything, so starts are rows of the full
// data. This also changes what counts as adjacent: the second row of a two-row block still lies
// between two markers here and separates them into two sweeps, where the removal would have taken
// it out and found one.
TEST_F(SdStoreTest, FindSweepsKeepsTheData)
{
    struct {
        const char *what;
        int32_t nsd;
        rowtab rows;
        std::vector<int32_t> swp;
    } cases[] = {
        {"each sweep starts at its marker row", 1,
         {{1, 1}, {1.5e20f, 7}, {0, 8}, {1.6e20f, 9}, {2, 2}}, {1, 3, 5}},
        {"adjacent sweep starts of one row make one sweep", 1,
         {{1.5e20f, 7}, {1.6e20f, 9}, {2, 2}}, {0, 3}},
        {"the second row of a block separates two starts", 2,
         {{1.5e20f, 1}, {0, 2}, {1.6e20f, 3}, {0, 4}}, {0, 2, 4}},
        {"blocks of 1e21 and markers below 1e20 start none", 1,
         {{2.5e21f, 1}, {1e15f, 2}, {1.5e20f, 3}}, {2, 3}},
        {"nsd below 0: no sweeps", -1, {{1.5e20f, 1}, {2, 2}}, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sd_reset();
        memrec m(c.rows, 2, c.nsd);
        run_result res = capture_run([&] {
            sd_mark_rows(m.fi.get());
            sd_find_sweeps(m.fi.get());
        });
        EXPECT_EQ(res.log, "");
        EXPECT_EQ(sweeps(*m.fi), c.swp);
        EXPECT_EQ(m.table(), c.rows);
    }
}

// The limit is 999 sweeps, and both ways of building the table must keep it. Each sweep is a
// marker row and one data row. With the markers removed sweep i starts at row i, so the last one
// starts at 998; with them kept it starts at row 2 * 998 = 1996. Entry 999 is then the end row,
// and a 1000th start ends the run with status 1.
TEST_F(SdStoreTest, AThousandthSweepEndsTheRun)
{
    for (int starts : {999, 1000}) {
        SCOPED_TRACE(starts);
        sd_reset();
        rowtab rows;
        for (int i = 0; i < starts; i++) {
            rows.push_back({1.5e20f});
            rows.push_back({(float)i});
        }
        for (int remove = 0; remove < 2; remove++) {
            sd_reset();
            memrec m(rows, 1, 0);
            run_result res = capture_run([&] {
                debug_level = 0;
                sd_mark_rows(m.fi.get());
                sd_alloc(0);
                if (remove)
                    sd_store_and_remove(m.fi.get(), nullptr);
                else
                    sd_find_sweeps(m.fi.get());
            });
            if (starts == 999) {
                EXPECT_EQ(res.status, 0);
                EXPECT_EQ(m.fi->nsweeps, 999);
                EXPECT_EQ(m.fi->swpstart[999], m.fi->nrow);
                EXPECT_EQ(m.fi->swpstart[998], remove ? 998 : 1996);
            } else {
                EXPECT_EQ(res.status, 1);
                EXPECT_EQ(res.log, "Too many sweeps (more than 999) in file mem.rl\n");
            }
        }
    }
}

// A row belongs to the last block that starts at or before it. Rows before the first block,
// negative ones too, take the first block, and rows past the data take the last. Item -1 is the
// marker and -2 the number decoded from it; anything lower, or not below nsd, gives 0.
TEST_F(SdStoreTest, LookupByRow)
{
    // Blocks starting at rows 3 and 5 (the data rows 0-2 and 3-4 before them).
    memrec m({{0, 0}, {1, 1}, {2, 2}, {1.5e20f, 10}, {0, 11}, {3, 3}, {4, 4}, {2.5e21f, 20}, {0, 21}, {5, 5}},
             2, 2);
    std::string list;
    store(m, &list);
    ASSERT_EQ(sd_stored, 2);
    EXPECT_EQ(list, "3\t 20  1.5e+020  10 11 \n5\t 21  2.5e+021  20 21 \n");
    struct {
        int32_t row, item;
        float want;
    } cases[] = {
        {0, 0, 10},  {2, 1, 11},  {3, 0, 10},        {4, 1, 11},       {5, 0, 20},  {9, 1, 21},
        {100, 0, 20}, {3, 2, 0},  {3, -1, 1.5e20f},  {7, -1, 2.5e21f}, {4, -2, 20}, {6, -2, 21},
        {4, -3, 0},  {-5, 0, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sd_value_at(c.row, c.item, 2), c.want) << "row " << c.row << " item " << c.item;
    EXPECT_EQ(sd_value_at(5, 1, 1), 0.0f); // item not below the nsd asked with

    // With nothing stored the lookup gives 0 instead of reading a record.
    sd_reset();
    EXPECT_EQ(sd_value_at(0, 0, 2), 0.0f);
}

TEST_F(SdStoreTest, StartingRowsStayExactBeyondBinary32)
{
    // Compacted starting rows 2^24 + 1 and 2^24 + 3: as binary32 they would read 2^24 and
    // 2^24 + 4, and row 2^24 + 3 would look up the first block.
    const int32_t base = 1 << 24;
    // The second marker is put at row 2^24 + 4. Removing the first one moves it up to 2^24 + 3,
    // which is also the row count left, so this block starts at the very end of the data.
    memrec m(1, base + 5, 0);
    m.fi->dataptr[base + 1] = 1.5e20f;
    m.fi->dataptr[base + 4] = 2.5e21f;
    std::string list;
    store(m, &list);
    EXPECT_EQ(list, "16777217\t 20  1.5e+020  \n16777219\t 21  2.5e+021  \n");
    EXPECT_EQ(sd_row(1), base + 3);
    EXPECT_EQ(sd_value_at(base + 3, -1, 0), 2.5e21f);
    EXPECT_EQ(sd_value_at(base + 2, -1, 0), 1.5e20f);
    EXPECT_EQ(m.fi->nrow, base + 3);
}

// The removal as one move per block and column, kept here to check the one-pass removal:
// the same records, list lines, sweep table, data and traces (addresses aside).
struct reference {
    // The data is packed by column with the final nrow as the distance between columns, the layout
    // the store must leave. The log still holds real addresses, so both sides have to be masked
    // before they are compared.
    std::vector<float> data;
    int32_t nrow = 0;
    std::vector<int32_t> swp;
    std::vector<std::vector<float>> recs;
    std::string list, log;
};

// Works on a copy of the record, so it has to run before the store changes the original. The marks
// are row numbers in the full data, and filecol gives the file column, counted from 1, of each
// loaded column.
reference block_by_block(const FileInfo &src, const std::vector<int32_t> &marks, int ncol_file,
                         const std::vector<int> &filecol)
{
    reference ref;
    const int ncol = src.ncol;
    const int32_t nsd = src.nsd;
    int32_t n = src.nrow;
    std::vector<float> buf(src.dataptr, src.dataptr + (size_t)ncol * n + 1);
    std::vector<float *> colptr(ncol);
    for (int c = 0; c < ncol; c++)
        colptr[c] = buf.data() + (size_t)c * n;
    // The extra element keeps &marked[r + R] within the vector when a block reaches the end of the
    // data and r + R equals n.
    std::vector<char> marked(n + 1, 0);
    for (int32_t r : marks)
        marked[r] = 1;
    // Room for 999 sweep starts and the end row.
    std::vector<int32_t> swpstart(1000, 0);
    char text[64];
    run_result res = capture_run([&] {
        debug_level = 3;
        msgf(1, "Storing and removing Status Data....\n");
        int32_t k = 0;
        bool flag = true;
        // After a removal r stays where it is, because the next row has moved into its place, and
        // n shrinks instead. With markers at rows 1 and 2 of four, both are handled at r = 1: the
        // first enters a sweep and clears the flag, the second finds it still cleared and enters
        // none, and the table ends as 1, 2.
        for (int32_t r = 0; r < n;) {
            float v = colptr[0][r];
            bool mk = marked[r];
            if (mk && v >= 1e20f && v < 1e21f) {
                if (flag)
                    swpstart[k++] = r;
                flag = false;
            } else {
                // Everything else lets the next marker start a new sweep: data rows, NaN (it fails
                // both comparisons), markers below 1e20 and blocks of 1e21 or more.
                flag = true;
            }
            if (!(mk && v >= 1e20f)) {
                r++;
                continue;
            }
            std::vector<float> rec(nsd + 3, 0.0f);
            rec[0] = (float)r;
            ref.list += std::to_string(r) + "\t";
            fmt_g(v, text);
            const char *p = strchr(text, '.');
            if (p) {
                // The number is read from the text, starting after the third decimal. 1.00321e+020
                // leaves "21e+020" and gives 21, while 1.5e+020 leaves "020" and gives 20. Text
                // without a point, such as 1e+020 or 3e+025, has no such digits and takes the
                // other branch.
                int x = 0;
                const char *q = strlen(p) >= 4 ? p + 4 : "";
                x = atoi(q); // 1.12e+020 reads "+020"
                rec[1] = (float)x;
                rec[2] = v;
                ref.list += " " + std::to_string(x) + "  " + text + "  ";
            } else {
                rec[2] = v;
                ref.list += "\t";
                // The message has no line end. The calc_sdrow call below prints the rest of the
                // line, so the two must stay in this order for the log to match.
                msgf(1, "Possibly corrupted status data at S[%d]: row[%li (%li)]: ", k, r,
                     k > 0 ? r - swpstart[k - 1] : r);
            }
            int32_t R = calc_sdrow(ncol_file, nsd);
            if (R < 1)
                R = 1;
            // A block cut short by the end of the data takes just the rows that are there. The m <
            // R test below then leaves its other items at 0.
            if (R > n - r)
                R = n - r;
            // Items fill the file's columns from the second on, row by row. With three file
            // columns item 3 lies in column 3 % 2 + 2 = 3 of the block's row 3 / 2 = 1. An item
            // whose file column was not loaded stays 0. A one-column file has no item columns, and
            // the test on ncol_file also avoids dividing by 0.
            for (int32_t q = 0; q < nsd; q++) {
                float val = 0;
                if (ncol_file >= 2) {
                    int fc = q % (ncol_file - 1) + 2, m = q / (ncol_file - 1);
                    for (int c = 0; c < ncol; c++)
                        if (filecol[c] == fc && m < R)
                            val = colptr[c][r + m];
                }
                rec[3 + q] = val;
                fmt_g(val, text);
                ref.list += std::string(text) + " ";
            }
            ref.list += "\n";
            ref.recs.push_back(rec);
            msgf(3, "status data stored, now removing from memory space\n");
            msgf(3, "At row %li : rows_to_delete = %d\n", r, R);
            // Each pass closes the gap in one column and carries all later columns along. Those
            // columns still have their full n rows at that point, which is why the count uses the
            // old n; it may drop by R only after the last column.
            for (int c = 0; c < ncol; c++) {
                size_t count = (size_t)(ncol - c - 1) * n + (n - r - R);
                float *from = colptr[c] + r + R, *to = colptr[c] + r;
                memmove(to, from, count * sizeof(float));
                msgf(3, "source=%x : dest=%x : blocksize=%li : memmove returned %x\n", (const void *)from,
                     (const void *)to, (int64_t)(count * sizeof(float)), (const void *)to);
                for (int c2 = c + 1; c2 < ncol; c2++) {
                    msgf(3, "FileInfo->col[%d].colptr changed from %x ", c2, (const void *)colptr[c2]);
                    // Column c2 moves once for each column before it, c2 * R floats in all, which
                    // is what packs the columns at the new distance n - R.
                    colptr[c2] -= R;
                    msgf(3, "to %x\n", (const void *)colptr[c2]);
                }
            }
            // The marks are kept by row and have to move with the data. Left behind, they would no
            // longer line up with the marker rows that follow.
            memmove(&marked[r], &marked[r + R], (size_t)(n - r - R));
            n -= R;
        }
        swpstart[k] = n;
        ref.swp.assign(swpstart.begin(), swpstart.begin() + k + 1);
    });
    ref.log = res.log;
    ref.nrow = n;
    ref.data.assign(buf.begin(), buf.begin() + (size_t)ncol * n);
    return ref;
}

TEST_F(SdStoreTest, OnePassRemovalMatchesBlockByBlock)
{
    // A fixed seed gives the same records on every run. The numbers are cut down with % because
    // the library's distributions may differ between implementations, while the generator's
    // sequence is set by the standard.
    std::mt19937 rng(20240611);
    // The list mixes sweep starts, blocks that start none, values whose text has no point (1e20,
    // 3e25) and markers that are counted but stay (1e15, 1e10).
    const float markers[] = {1.00321e20f, 1.5e20f, 1e20f, 1.12e20f, 2.5e21f, 3e25f, 1e15f, 1e10f, 7.25e20f};
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        sd_reset();
        int ncol_file = 1 + (int)(rng() % 6);
        // File column 1 is loaded in every round because the markers are in it. Each other column
        // is left out about one time in three, so items without a loaded column come up too.
        std::vector<int> filecol{1};
        for (int fc = 2; fc <= ncol_file; fc++)
            if (rng() % 3)
                filecol.push_back(fc);
        int ncol = (int)filecol.size();
        int32_t nsd = (int32_t)(rng() % 13);
        int32_t nrow = (int32_t)(rng() % (round < 50 ? 300 : 3000));
        rowtab rows(nrow, std::vector<float>(ncol));
        // Eighths between -100 and 149.875 are exact in binary32, have at most six digits and lie
        // far below any marker.
        for (auto &row : rows)
            for (float &v : row)
                v = (float)(int)(rng() % 2000) / 8.0f - 100.0f;
        // About three rows in ten get a marker and one in ten NaN. With blocks of several rows a
        // marker can fall inside an earlier block, and it must then go with that block instead of
        // starting one.
        for (int32_t r = 0; r < nrow; r++) {
            unsigned pick = rng() % 10;
            if (pick < 3)
                rows[r][0] = markers[rng() % (sizeof markers / sizeof markers[0])];
            else if (pick == 3)
                rows[r][0] = NaN;
        }
        memrec m(rows, ncol, nsd, ncol_file, filecol);
        std::vector<int32_t> marks;
        run_result markrun = capture_run([&] {
            debug_level = 0;
            sd_mark_rows(m.fi.get());
        });
        int32_t n;
        // The marks are copied out and the reference is run before the store, which compacts the
        // record in place.
        const int32_t *mk = sd_marks(m.fi.get(), &n);
        marks.assign(mk, mk + n);
        reference ref = block_by_block(*m.fi, marks, ncol_file, filecol);

        FILE *fp = tmpfile();
        run_result res = capture_run([&] {
            debug_level = 3;
            sd_alloc(nsd);
            sd_store_and_remove(m.fi.get(), fp);
        });
        ASSERT_EQ(res.status, 0) << res.log;
        EXPECT_EQ(stream_text(fp), ref.list);
        fclose(fp);
        EXPECT_EQ(mask_addresses(res.log), mask_addresses(ref.log));
        ASSERT_EQ(m.fi->nrow, ref.nrow);
        EXPECT_EQ(sweeps(*m.fi), ref.swp);
        ASSERT_EQ(sd_stored, (int32_t)ref.recs.size());
        for (int32_t b = 0; b < sd_stored; b++)
            for (int e = 0; e < nsd + 3; e++)
                EXPECT_TRUE(same(sd_record(b)[e], ref.recs[b][e])) << "record " << b << " element " << e;
        for (int c = 0; c < ncol; c++) {
            EXPECT_EQ(m.fi->col[c].colptr, m.fi->dataptr + (size_t)c * ref.nrow);
            for (int32_t r = 0; r < ref.nrow; r++)
                ASSERT_TRUE(same(m.fi->col[c].colptr[r], ref.data[(size_t)c * ref.nrow + r]))
                    << "col " << c << " row " << r;
        }
    }
}

} // namespace
