// comtext_test.cc -- the command files' text export on a record built in memory: sweeps one
// after another, one delimiter line per run of status rows, KEEPSD, the shape without status
// data, the lists completed or refused, the overwrite rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/msg.h"
#include "output/comtext.h"
#include "rlfile/fileinfo.h"
#include "support/testutil.h"

namespace {

const float NaN = std::nanf("");

// Two columns, two sweeps. Row 0 stands before the first sweep; sweep 1 holds a block with a
// continuation row (2e10), data, a block marker of 1e21 or more straight after data and a
// status row below 1e21 in the same run; sweep 2 a status row that is not a number.
const std::vector<std::vector<float>> rows = {
    {5, 0},          // 0: before sweep 1
    {1.5e20f, 7},    // 1: sweep 1 starts
    {2e10f, 8},      // 2: continuation row of the block
    {1, 10},         // 3
    {2, 20},         // 4
    {1.00321e21f, 3}, // 5: a block that starts no sweep
    {5e20f, 0},      // 6: same run of status rows, below 1e21
    {3, 30},         // 7
    {1.2e20f, 0},    // 8: sweep 2 starts
    {4, 40},         // 9
    {NaN, 0},        // 10
    {5, 50},         // 11
};

class ComTextTest : public TempDirTest {
protected:
    FileInfo fi;
    std::vector<float> data;
    IndexList c_list, s_list;

    void SetUp() override
    {
        TempDirTest::SetUp();
        reset_channel(1);
        clear_fileinfo(&fi);
        fi.ncol = 2;
        fi.nrow = (int32_t)rows.size();
        data.resize(rows.size() * 2);
        for (size_t r = 0; r < rows.size(); r++)
            for (size_t c = 0; c < 2; c++)
                data[c * rows.size() + r] = rows[r][c];
        fi.dataptr = data.data();
        fi.col[0].colptr = data.data();
        fi.col[1].colptr = data.data() + rows.size();
        fi.nsd = 2;
        fi.nsweeps = 2;
        fi.swpstart[0] = 1;
        fi.swpstart[1] = 8;
        fi.swpstart[2] = 12;
        init_list(&c_list, COL_LIST_CAP);
        init_list(&s_list, SWP_LIST_CAP);
    }

    run_result save(const char *delim, int over = 0, const char *name = "out.txt")
    {
        return capture_run([&] { save_textfile(name, &fi, &c_list, &s_list, over, delim, " "); });
    }
};

TEST_F(ComTextTest, SweepsOneAfterAnotherWithOneDelimiterLinePerRunOfStatusRows)
{
    struct scase {
        const char *what;
        const char *delim;
        const char *cols;  // 0: no list
        const char *swps;
        std::string text;
    };
    const scase cases[] = {
        {"the initial empty delimiter", "", nullptr, nullptr,
         "\n1 10\n2 20\n\n3 30\n"
         "\n4 40\n5 50\n"},
        {"a delimiter text", "---", nullptr, nullptr,
         "---\n1 10\n2 20\n---\n3 30\n"
         "---\n4 40\n5 50\n"},
        {"KEEPSD: status rows as data", nullptr, nullptr, nullptr,
         "1.5e+020 7\n2e+010 8\n1 10\n2 20\n1.00321e+021 3\n5e+020 0\n3 30\n"
         "1.2e+020 0\n4 40\nnan 0\n5 50\n"},
        {"one sweep", "-", nullptr, "2", "-\n4 40\n5 50\n"},
        {"the rows are told by column 1 even when it is not written", "-", "2", nullptr,
         "-\n10\n20\n-\n30\n-\n40\n50\n"},
        {"the first sweep", "", nullptr, "1", "\n1 10\n2 20\n\n3 30\n"},
    };
    for (const scase &c : cases) {
        SCOPED_TRACE(c.what);
        debug_level = 0;
        parse_list(c.cols, COL_LIST_CAP, &c_list);
        parse_list(c.swps, SWP_LIST_CAP, &s_list);
        run_result r = save(c.delim, 1);
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(read_file("out.txt"), c.text);
    }
}

TEST_F(ComTextTest, ReportsAndCompletesTheListsInPlace)
{
    run_result r = save("---");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log, "Writing data....\n"
                     "Permutations of columns:\n"
                     "perm[0]=1 perm[1]=2 \n"
                     "delim=---\n"
                     "Processing sweep [1] [2] \n");
    EXPECT_EQ(c_list.count, 2);
    EXPECT_EQ(c_list.entries[1], 2);
    EXPECT_EQ(s_list.count, 2);
    EXPECT_EQ(s_list.entries[1], 2);

    // Below level 1 only the direct writes of the sweep walk remain.
    debug_level = 0;
    r = save(nullptr, 1);
    EXPECT_EQ(r.log, "Processing sweep [1] [2] \n");
}

TEST_F(ComTextTest, WithoutStatusDataEveryRowFollowsTheDelimiterLine)
{
    const std::string all = "5 0\n1.5e+020 7\n2e+010 8\n1 10\n2 20\n1.00321e+021 3\n5e+020 0\n"
                            "3 30\n1.2e+020 0\n4 40\nnan 0\n5 50\n";
    debug_level = 0;
    for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(variant == 0 ? "nsd below 0" : "no sweeps");
        fi.nsd = variant == 0 ? -1 : 2;
        fi.nsweeps = variant == 0 ? 2 : 0;
        // The sweep list is not looked at in this shape.
        parse_list("7", SWP_LIST_CAP, &s_list);
        run_result r = save("==", 1);
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.log, "No status data, writing all rows\n");
        EXPECT_EQ(read_file("out.txt"), "==\n" + all);
        r = save(nullptr, 1);
        EXPECT_EQ(read_file("out.txt"), all);
    }
}

TEST_F(ComTextTest, ColumnsAndSweepsNotInTheRecordEndTheRun)
{
    struct ecase {
        const char *cols, *swps;
        std::string msg;
    };
    const ecase cases[] = {
        {"3", nullptr, "No such column 3, number of columns=2.\n"},
        {"0,1", nullptr, "No such column 0, number of columns=2.\n"},
        {"-1,5", nullptr, "No such column -1, number of columns=2.\n"},
        {nullptr, "3", "No such sweep 3, number of sweeps=2.\n"},
        {nullptr, "0", "No such sweep 0, number of sweeps=2.\n"},
        // A list of as many entries as there are sweeps is checked like any other.
        {nullptr, "1,3", "No such sweep 3, number of sweeps=2.\n"},
    };
    debug_level = 0;
    for (const ecase &c : cases) {
        SCOPED_TRACE(c.msg);
        parse_list(c.cols, COL_LIST_CAP, &c_list);
        parse_list(c.swps, SWP_LIST_CAP, &s_list);
        write_file("out.txt", "old");
        run_result r = save("", 1);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.log.find(c.msg), std::string::npos) << r.log;
        // The new file was made before the lists were checked; the old one stays as it was.
        EXPECT_EQ(read_file("out.txt"), "old");
        EXPECT_EQ(temp_files(), std::vector<std::string>());
    }
}

TEST_F(ComTextTest, AnExistingFileIsReplacedOnlyWithOver)
{
    write_file("out.txt", "keep me");
    run_result r = save("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "A file of the same name (out.txt) already exists, and you did not specify "
                     "OVER or -over, so file not saved!\n");
    EXPECT_EQ(read_file("out.txt"), "keep me");

    r = save("", 1);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log.rfind("Overwriting existing file.Writing data....\n", 0), 0u) << r.log;
    EXPECT_EQ(read_file("out.txt"), "\n1 10\n2 20\n\n3 30\n\n4 40\n5 50\n");

    r = capture_run([&] { save_textfile("no/such/folder", &fi, &c_list, &s_list, 0, "", " "); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Could not open file no/such/folder for output.\n");
}

} // namespace
