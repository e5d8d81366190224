// sdlist_test.cc -- the status-data list file: the overwrite rule and its messages, and an
// existing list that stays as it was until the new one is committed.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/msg.h"
#include "output/sdlist.h"
#include "support/testutil.h"

namespace {

// Drives the status-data list through its open and close, capturing the exit status and log of
// each. The outfile and its stream are fixture members because the list stays open between the two
// captured runs, while a test writes lines and looks at the target.
class SdListTest : public TempDirTest {
protected:
    outfile of;
    FILE *fp = nullptr;
    void TearDown() override
    {
        // Runs after each test, even one that closed the list or was refused, and before the base
        // fixture's own teardown.
        outfile_drop(&of);
        TempDirTest::TearDown();
    }
    run_result open(const char *name, int over)
    {
        return capture_run([&] {
            reset_channel(1);
            // A fatal end skips this assignment, so fp stays null after a refusal.
            fp = open_sdlist(&of, name, over);
        });
    }
    run_result close()
    {
        return capture_run([&] { close_sdlist(&of); });
    }
};

TEST_F(SdListTest, NoNameNoFile)
{
    run_result r = open(nullptr, 1);
    // With over set to 1, a null name still yields success, a null stream and no message.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(r.log, "");
}

TEST_F(SdListTest, NewFileOpensEmptyForBinaryWriting)
{
    run_result r = open("sd.txt", 0);
    ASSERT_EQ(r.status, 0);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(r.log, "Writing sd list file...\n");
    fputs("1\t\n", fp);
    EXPECT_FALSE(file_present("sd.txt")); // only once it is whole
    EXPECT_EQ(close().status, 0);
    // The bare \n must come back without a \r.
    EXPECT_EQ(read_file("sd.txt"), "1\t\n");
}

TEST_F(SdListTest, ExistingFileWithoutOverIsLeftAlone)
{
    write_file("sd.txt", "keep me\r\n");
    run_result r = open("sd.txt", 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "A file of the same name (sd.txt) already exists, and you did not specify OVER or -over, "
                     "so file not saved!\n");
    EXPECT_EQ(read_file("sd.txt"), "keep me\r\n");
}

TEST_F(SdListTest, ExistingFileWithOverIsReplacedAtTheClose)
{
    write_file("sd.txt", "old lines\n");
    run_result r = open("sd.txt", 1);
    ASSERT_EQ(r.status, 0);
    // The overwrite notice has no newline, so both messages share one line.
    EXPECT_EQ(r.log, "Overwriting existing SD list file.Writing sd list file...\n");
    fputs("2\t\n", fp);
    EXPECT_EQ(read_file("sd.txt"), "old lines\n");
    EXPECT_EQ(close().status, 0);
    EXPECT_EQ(read_file("sd.txt"), "2\t\n");
}

TEST_F(SdListTest, FileThatCannotBeOpened)
{
    run_result r = open("nofolder/sd.txt", 0);
    EXPECT_EQ(r.status, 1);
    // The "Writing sd list file..." line is absent, as it is logged only for a list that opened.
    EXPECT_EQ(r.log, "Could not open file nofolder/sd.txt for output.\n");
}

} // namespace
