// textexport_test.cc -- the -textfile export on records built in memory: the sweeps laid side
// by side (cursors, skipped rows, empty and blank blocks, the status item column), the plain
// table without status data, the lists completed or refused, and where each report goes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/memrecord.h"
#include "output/textexport.h"
#include "statusdata/sdstore.h"
#include "support/testutil.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

struct export_result {
    run_result run;
    std::string text;
};

// Runs the export on m into a fresh stream; the lists are the caller's, so their completion
// can be checked afterwards.
export_result run_export(mem_record &m, IndexList &oc, IndexList &os, const char *delim,
                         const char *sep, int32_t sditem)
{
    FILE *fp = tmpfile();
    export_result r;
    r.run = capture_run([&] { write_textfile(fp, &m.fi, &oc, &os, delim, sep, sditem); });
    r.text = stream_text(fp);
    fclose(fp);
    return r;
}

class TextExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_channel(1);
    }
    void TearDown() override { reset_channel(0); }
};

// The example of the format's description, byte for byte: two sweeps of unequal length, the
// shorter one padded with blank fields, a separator after every block.
TEST_F(TextExportTest, SweepsSideBySideByteForByte)
{
    mem_record m({{0, 0.1f, 0.2f, 0, 0.1f}, {0.25f, 0.5f, 0.75f, 1.5f, -2e-05f}}, 0, {0, 3});
    IndexList oc = make_list({}, COL_LIST_CAP, false), os = make_list({}, SWP_LIST_CAP, false);
    export_result r = run_export(m, oc, os, nullptr, ",", -1);
    ASSERT_EQ(r.run.status, 0) << r.run.log;
    EXPECT_EQ(r.text, "        0,     0.25,        0,      1.5,\r\n"
                      "      0.1,      0.5,      0.1,  -2e-005,\r\n"
                      "      0.2,     0.75,         ,         ,\r\n");
}

struct layout_case {
    const char *what;
    std::vector<std::vector<float>> cols;
    std::vector<int32_t> sweeps;
    int32_t nsd;
    std::vector<int32_t> oc, os; // empty: not given
    int32_t sditem;
    const char *sep;
    const char *text;
};

void PrintTo(const layout_case &c, std::ostream *os)
{
    *os << c.what;
}

class SweepLayout : public TextExportTest, public ::testing::WithParamInterface<layout_case> {};

TEST_P(SweepLayout, Lines)
{
    const layout_case &c = GetParam();
    mem_record m(c.cols, c.nsd, c.sweeps);
    IndexList oc = make_list(c.oc, COL_LIST_CAP, !c.oc.empty());
    IndexList os = make_list(c.os, SWP_LIST_CAP, !c.os.empty());
    export_result r = run_export(m, oc, os, nullptr, c.sep, c.sditem);
    ASSERT_EQ(r.run.status, 0) << r.run.log;
    EXPECT_EQ(r.text, c.text);
}

const layout_case layout_cases[] = {
    {"a skipped row gives its line to the next usable row; a rest of skipped rows gives an "
     "empty block",
     {{1, 1e10f, 2, 5, 1e15f, 1e10f}}, {0, 3}, 0, {}, {}, -1, ",",
     "        1,        5,\r\n"
     "        2,,\r\n"},
    {"a sweep without rows: an empty block first, blank blocks after",
     {{7, 8}}, {0, 0}, 0, {}, {}, -1, ",",
     ",        7,\r\n"
     "         ,        8,\r\n"},
    {"rows before the first sweep are never written; not a number is no data row",
     {{9, 9, NaN, 3}}, {2}, 0, {}, {}, -1, ",",
     "        3,\r\n"},
    {"chosen sweeps and columns only, in list order",
     {{1, 2, 3, 4}, {10, 20, 30, 40}, {-1, -2, -3, -4}}, {0, 2}, 0, {1, 3}, {2}, -1, ",",
     "        3,       -3,\r\n"
     "        4,       -4,\r\n"},
    {"an item at or beyond nsd gives zeros; a blank block has the status field too",
     {{1, 2, 3}, {10, 20, 30}}, {0, 2}, 2, {}, {}, 2, ",",
     "        0,        1,       10,        0,        3,       30,\r\n"
     "        0,        2,       20,         ,         ,         ,\r\n"},
    {"1e10 in a listed column is a number; a wider number is written whole",
     {{0, 0}, {1e10f, 1234567}}, {0}, 0, {}, {}, -1, "\t",
     "        0\t   1e+010\t\r\n"
     "        0\t1.23457e+006\t\r\n"},
    {"a separator of several characters",
     {{1, 2}}, {0}, 0, {}, {}, -1, " ; ",
     "        1 ; \r\n"
     "        2 ; \r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SweepLayout, ::testing::ValuesIn(layout_cases));

TEST_F(TextExportTest, ListsAreCompletedInPlace)
{
    mem_record m({{1, 2, 3}, {4, 5, 6}}, 0, {0, 1, 2});
    IndexList oc = make_list({}, COL_LIST_CAP, false);
    IndexList os = make_list({}, SWP_LIST_CAP, false);
    ASSERT_EQ(run_export(m, oc, os, nullptr, ",", -1).run.status, 0);
    ASSERT_EQ(oc.count, 2);
    EXPECT_EQ(oc.entries[1], 2);
    ASSERT_EQ(os.count, 3);
    EXPECT_EQ(os.entries[2], 3);
}

struct table_case {
    const char *what;
    int32_t nsd;
    std::vector<int32_t> sweeps;
    const char *delim;
    std::vector<int32_t> oc, os;
    const char *text;
};

void PrintTo(const table_case &c, std::ostream *os)
{
    *os << c.what;
}

class PlainTable : public TextExportTest, public ::testing::WithParamInterface<table_case> {};

// Without status data every row is written with "%g", markers included, one line each.
TEST_P(PlainTable, Rows)
{
    const table_case &c = GetParam();
    mem_record m({{1, 1e20f, 1e10f}, {0.5f, 3, -1}}, c.nsd, c.sweeps);
    IndexList oc = make_list(c.oc, COL_LIST_CAP, !c.oc.empty());
    IndexList os = make_list(c.os, SWP_LIST_CAP, !c.os.empty());
    export_result r = run_export(m, oc, os, c.delim, ",", 0);
    ASSERT_EQ(r.run.status, 0) << r.run.log;
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(os.count, c.os.empty() ? -1 : (int32_t)c.os.size()) << "the sweep list is not used";
}

const table_case table_cases[] = {
    {"status data off", -1, {0}, nullptr, {}, {},
     "1,0.5\r\n1e+020,3\r\n1e+010,-1\r\n"},
    {"no sweeps; a sweep list that is neither checked nor used", 0, {}, nullptr, {2}, {7},
     "0.5\r\n3\r\n-1\r\n"},
    {"a delimiter line first", -1, {}, "abc", {}, {},
     "abc\r\n1,0.5\r\n1e+020,3\r\n1e+010,-1\r\n"},
    {"an empty delimiter line", -1, {}, "", {2, 1}, {},
     "\r\n0.5,1\r\n3,1e+020\r\n-1,1e+010\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlainTable, ::testing::ValuesIn(table_cases));

// With status data the delimiter line is not written (it still shows in the log).
TEST_F(TextExportTest, DelimiterOnlyWithoutStatusData)
{
    mem_record m({{1}}, 0, {0});
    IndexList oc = make_list({}, COL_LIST_CAP, false), os = make_list({}, SWP_LIST_CAP, false);
    export_result r = run_export(m, oc, os, "abc", ",", -1);
    EXPECT_EQ(r.text, "        1,\r\n");
    EXPECT_NE(r.run.log.find("delim=abc\n"), std::string::npos);
}

struct refusal_case {
    std::vector<int32_t> oc, os;
    const char *message;
};

void PrintTo(const refusal_case &c, std::ostream *os)
{
    *os << c.message;
}

class TextRefusal : public TextExportTest, public ::testing::WithParamInterface<refusal_case> {};

// A number the record does not have ends the run at level 0 before anything is written.
TEST_P(TextRefusal, NothingWritten)
{
    const refusal_case &c = GetParam();
    reset_channel(0);
    mem_record m({{1, 2, 3}, {4, 5, 6}}, 0, {0, 1, 2});
    IndexList oc = make_list(c.oc, COL_LIST_CAP, !c.oc.empty());
    IndexList os = make_list(c.os, SWP_LIST_CAP, !c.os.empty());
    export_result r = run_export(m, oc, os, nullptr, ",", -1);
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.run.log, c.message);
    EXPECT_EQ(r.text, "");
}

const refusal_case refusal_cases[] = {
    {{0}, {}, "No such column 0, number of columns=2.\n"},
    {{1, 3}, {}, "No such column 3, number of columns=2.\n"},
    {{}, {4}, "No such sweep 4, number of sweeps=3.\n"},
    {{}, {0, 1}, "No such sweep 0, number of sweeps=3.\n"},
    // As many entries as sweeps, but not the sweeps: never taken for all of them.
    {{}, {1, 2, 5}, "No such sweep 5, number of sweeps=3.\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextRefusal, ::testing::ValuesIn(refusal_cases));

// The whole log of an export at the trace level, and the part of it that bypasses the level
// and the host: with -origin and no host to show them, only the direct writes remain.
TEST_F(TextExportTest, Reports)
{
    mem_record m({{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}}, 0, {0, 3});
    const char *trace = "Permutation of columns:\n"
                        "perm[0]=1 perm[1]=2 \n"
                        "delim=;;\n"
                        "Sweeps asked for: [1][2]\n"
                        "Locating data to write output-file ...."
                        "\nswp(#)\tstart\tend\n"
                        "1\t0\t2\n"
                        "2\t3\t4\n"
                        "Done.\n";
    struct {
        int level, origin;
        const char *log;
    } cases[] = {
        {3, 0, trace},
        {1, 1, "perm[0]=1 perm[1]=2 \ndelim=;;\n"},
        {0, 0, ""},
    };
    for (const auto &c : cases) {
        reset_channel(c.level);
        origin_mode = c.origin;
        IndexList oc = make_list({}, COL_LIST_CAP, false), os = make_list({}, SWP_LIST_CAP, false);
        export_result r = run_export(m, oc, os, ";;", ",", -1);
        origin_mode = 0;
        EXPECT_EQ(r.run.log, c.log) << "level " << c.level << ", origin " << c.origin;
    }
}

} // namespace
