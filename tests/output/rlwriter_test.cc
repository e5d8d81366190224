// rlwriter_test.cc -- the RL file writer on records built in memory: the whole file against
// the tests' own fixture writer, the ",510" name, the overwrite rule, the refusals and the
// data writer's error paths, and the reports of a save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "output/memrecord.h"
#include "output/rlwriter.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

const float INF = std::numeric_limits<float>::infinity();

// A three-column record with everything the header carries set to something of its own.
struct sample_record {
    mem_record m;
    std::string hdr;

    explicit sample_record(int32_t nsd = 2)
        : m({{1, 2, -3}, {0.5f, 0.25f, 1e10f}, {100, -2.5f, 0}}, nsd, {0}),
          hdr(std::string("first line\0second\r\0", 20))
    {
        FileInfo &fi = m.fi;
        strcpy(fi.title, "a title");
        strcpy(fi.label, "lbl");
        fi.param1 = 1.5f;
        fi.param2 = -7;
        for (int c = 0; c < 3; c++) {
            ColumnInfo &ci = fi.col[c];
            snprintf(ci.name, sizeof ci.name, "col %d", c + 1);
            ci.f1 = 2.0f * (c + 1); // as loaded: f2 folded into f1
            ci.o1 = 0.125f * c;
            ci.f2 = 1;
            ci.o2 = 0;
            ci.extra1 = 10.0f + c;
            ci.extra2 = -10.0f - c;
        }
        fi.hdrtext = &hdr[0];
        fi.hdrlen = (int32_t)hdr.size();
        fi.hdrlines = 2;
        for (int k = 0; k < 2; k++) {
            SDItemInfo &it = fi.sdinfo[k];
            it.code = 7 + k;
            it.f1 = 3;
            it.o1 = -1;
            it.f2 = 0.5f;
            it.o2 = 4;
            snprintf(it.name, sizeof it.name, "item%d", k);
        }
    }

    // The file the writer must produce for the loaded columns cols (1-based), built by the
    // fixture writer, which shares no code with the system's writer.
    fx_file expected(const std::vector<int> &cols) const
    {
        const FileInfo &fi = m.fi;
        fx_file f;
        f.title = fi.title;
        f.label = fi.label;
        f.param1 = fi.param1;
        f.param2 = fi.param2;
        for (int c : cols) {
            const ColumnInfo &ci = fi.col[c - 1];
            fx_column fc;
            fc.name = ci.name;
            fc.type = 0x95;
            fc.f1 = ci.f1;
            fc.o1 = ci.o1;
            fc.f2 = 1;
            fc.o2 = 0;
            fc.extra1 = ci.extra1;
            fc.extra2 = ci.extra2;
            f.cols.push_back(fc);
        }
        f.header = {"first line", "second\r"};
        f.version = 4;
        f.nsd_given = true;
        f.nsd = fi.nsd;
        for (int k = 0; k < fi.nsd; k++) {
            const SDItemInfo &it = fi.sdinfo[k];
            f.items.push_back({it.code, it.f1, it.o1, it.f2, it.o2, it.name});
        }
        for (int32_t r = 0; r < fi.nrow; r++) {
            std::vector<double> row;
            for (int c : cols)
                row.push_back(fi.col[c - 1].colptr[r]);
            f.rows.push_back(row);
        }
        return f;
    }
};

class RLWriterTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // With -origin and no host to show them, the messages of every level vanish and
        // only what goes straight to the log stream remains.
        reset_channel(0);
        origin_mode = 1;
    }
    void TearDown() override
    {
        reset_channel(0);
        TempDirTest::TearDown();
    }

    run_result save(char *name, FileInfo *fi, IndexList *oc, int over)
    {
        return capture_run([&] { save_rlfile(name, fi, oc, over); });
    }
};

struct layout_case {
    const char *what;
    std::vector<int> ocol;  // the -ocol list, empty: not given
    std::vector<int> cols;  // the loaded columns the file must hold
    int32_t nsd;
};

void PrintTo(const layout_case &c, std::ostream *os)
{
    *os << c.what;
}

class SavedFile : public RLWriterTest, public ::testing::WithParamInterface<layout_case> {};

TEST_P(SavedFile, BytesOfTheFixtureWriter)
{
    const layout_case &c = GetParam();
    sample_record s(c.nsd);
    char name[256] = "out";
    IndexList oc = make_list(std::vector<int32_t>(c.ocol.begin(), c.ocol.end()), COL_LIST_CAP,
                             !c.ocol.empty());
    run_result r = save(name, &s.m.fi, &oc, 0);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_STREQ(name, "out,510");
    std::string want = fx_bytes(s.expected(c.cols));
    std::string got = read_file("out,510");
    EXPECT_EQ(fx_to_hex(got), fx_to_hex(want));
    ASSERT_EQ(oc.count, (int32_t)c.cols.size());
    for (size_t i = 0; i < c.cols.size(); i++)
        EXPECT_EQ(oc.entries[i], c.cols[i]);
}

const layout_case layout_cases[] = {
    {"every column when no list is given", {}, {1, 2, 3}, 2},
    {"the listed columns with their own descriptors", {2, 3}, {2, 3}, 2},
    {"a negative nsd as it is, with no item table", {1}, {1}, -1},
    {"no items", {3}, {3}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SavedFile, ::testing::ValuesIn(layout_cases));

// The record is left as it was: the output record is a copy that shares the buffers.
TEST_F(RLWriterTest, LoadedRecordUnchanged)
{
    sample_record s;
    FileInfo before;
    memcpy(&before, &s.m.fi, sizeof before);
    char name[256] = "out";
    IndexList oc = make_list({3}, COL_LIST_CAP);
    ASSERT_EQ(save(name, &s.m.fi, &oc, 0).status, 0);
    EXPECT_EQ(memcmp(&before, &s.m.fi, sizeof before), 0);
    EXPECT_EQ(std::string(s.m.fi.hdrtext, s.m.fi.hdrlen), s.hdr);
}

// The suffix needs four characters of the 255 the buffer holds.
TEST_F(RLWriterTest, NameWithNoRoomForTheSuffix)
{
    sample_record s;
    IndexList oc = make_list({}, COL_LIST_CAP, false);
    char name[256];
    std::string fits(251, 'a');
    strcpy(name, fits.c_str());
    ASSERT_EQ(save(name, &s.m.fi, &oc, 0).status, 0);
    EXPECT_TRUE(file_present(fits + ",510"));

    reset_channel(0);
    std::string too_long(252, 'b');
    strcpy(name, too_long.c_str());
    run_result r = save(name, &s.m.fi, &oc, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Name too long: " + too_long + "\n");
    EXPECT_FALSE(file_present(too_long + ",510"));
}

TEST_F(RLWriterTest, OverwriteRule)
{
    sample_record s;
    IndexList oc = make_list({}, COL_LIST_CAP, false);
    write_file("out,510", "precious");

    char name[256] = "out";
    run_result r = save(name, &s.m.fi, &oc, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "A file of the same name (out,510) already exists, and you did not specify "
                     "OVER or -over, so file not saved!\n");
    EXPECT_EQ(read_file("out,510"), "precious");

    strcpy(name, "out");
    r = save(name, &s.m.fi, &oc, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, "Overwriting existing file.");
    EXPECT_EQ(read_file("out,510"), fx_bytes(s.expected({1, 2, 3})));
}

struct refusal_case {
    const char *what;
    std::vector<int32_t> ocol;
    int col, row;   // a value put in the record (column and row from 0), or -1
    float value;
    bool header;    // put the value into a header factor instead
    const char *log;
};

void PrintTo(const refusal_case &c, std::ostream *os)
{
    *os << c.what;
}

class SaveRefusal : public RLWriterTest, public ::testing::WithParamInterface<refusal_case> {};

// Each refusal goes straight to the log stream and ends the run; a value is never invented.
TEST_P(SaveRefusal, EndsTheRun)
{
    const refusal_case &c = GetParam();
    sample_record s;
    if (c.header)
        s.m.fi.col[c.col].f1 = c.value;
    else if (c.col >= 0)
        s.m.fi.col[c.col].colptr[c.row] = c.value;
    char name[256] = "out";
    IndexList oc = make_list(c.ocol, COL_LIST_CAP, !c.ocol.empty());
    run_result r = save(name, &s.m.fi, &oc, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, c.log);
    // The refused file is never made: no file, and no temporary one beside it.
    EXPECT_FALSE(file_present("out,510"));
    EXPECT_EQ(temp_files(), std::vector<std::string>());
}

const refusal_case refusal_cases[] = {
    {"a column the record does not have", {1, 4}, -1, 0, 0, false,
     "No such column 4, number of columns=3.\n"},
    {"column 0", {0, 2}, -1, 0, 0, false, "No such column 0, number of columns=3.\n"},
    {"infinity in the data", {}, 1, 1, INF, false,
     "Value inf in column 2, row 1 has no 5 byte form.\n"},
    {"2^127 and more in the data, counted in output columns", {3}, 2, 2, 3e38f, false,
     "Value 3e+038 in column 1, row 2 has no 5 byte form.\n"},
    {"not a number in the data", {}, 0, 0, std::nanf(""), false,
     "Value nan in column 1, row 0 has no 5 byte form.\n"},
    {"a header factor with no five-byte form", {}, 1, 0, -INF, true,
     "Value -inf in the header has no 5 byte form.\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SaveRefusal, ::testing::ValuesIn(refusal_cases));

// A bad column refuses the save after the file was made: the file it would have replaced
// stays as it was.
TEST_F(RLWriterTest, BadColumnKeepsTheOldFile)
{
    sample_record s;
    write_file("out,510", "old");
    char name[256] = "out";
    IndexList oc = make_list({9}, COL_LIST_CAP);
    EXPECT_EQ(save(name, &s.m.fi, &oc, 1).status, 1);
    EXPECT_EQ(read_file("out,510"), "old");
    EXPECT_EQ(temp_files(), std::vector<std::string>());
}

// The whole log of a save, every report in its order; the per-column report shows 0 for a
// row the column does not have.
TEST_F(RLWriterTest, Reports)
{
    mem_record m({{1, 2}, {3, 4}}, 0, {0});
    reset_channel(1);
    char name[256] = "out";
    IndexList oc = make_list({}, COL_LIST_CAP, false);
    run_result r = save(name, &m.fi, &oc, 0);
    ASSERT_EQ(r.status, 0);
    int32_t d = (int32_t)fx_doffset([] {
        fx_file f;
        f.title = "";
        f.cols.resize(2);
        f.cols[0].name = "c1";
        f.cols[1].name = "c2";
        return f;
    }());
    std::string D = std::to_string(d), D10 = std::to_string(d + 10);
    EXPECT_EQ(mask_addresses(r.log), "Writing data....\n"
                                     "Writing header:\n"
                                     "Header save OK\n"
                                     "PTR=" + D + "\n"
                                     "perm[0]=1 perm[1]=2 \n"
                                     "col 0 mempos=#,file pos =" + D + ",val(0)=1,val(2)=0\n"
                                     "col 1 mempos=#,file pos =" + D10 + ",val(0)=3,val(2)=0\n"
                                     "Data save OK\n");
}

// The data writer's own refusals, on an output record made by hand.
TEST_F(RLWriterTest, DataWriterErrors)
{
    reset_channel(0);
    mem_record m({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 0, {0});
    FileInfo out = m.fi;
    out.DOffset = 0;
    out.col[0].type = out.col[1].type = TYPE_FLOAT5;

    // A column number the loaded record does not have.
    {
        FILE *fp = tmpfile();
        int32_t perm[2] = {1, 3};
        run_result r = capture_run([&] { write_data(fp, &out, &m.fi, perm); });
        fclose(fp);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.log, "No such column (3)!\n");
    }
    // A stream that cannot seek to the start of the data.
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        FILE *fp = fdopen(fds[1], "w");
        int32_t perm[2] = {1, 2};
        run_result r = capture_run([&] { write_data(fp, &out, &m.fi, perm); });
        fclose(fp);
        close(fds[0]);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.log, "Problem seeking start of data (error code=-1)!\n");
    }
    // A column whose place lies beyond what the stream can reach (a record whose first
    // column is 15 bytes a value, so the second does not follow where the first ended).
    {
        char mem[64];
        FILE *fp = fmemopen(mem, sizeof mem, "w+");
        FileInfo odd = out;
        odd.col[0].type = 0x9F;
        int32_t perm[2] = {1, 2};
        run_result r = capture_run([&] { write_data(fp, &odd, &m.fi, perm); });
        fclose(fp);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.log, "Problem seeking data for file's column 1!\n");
    }
}

} // namespace
