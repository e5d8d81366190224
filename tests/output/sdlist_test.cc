// sdlist_test.cc -- opening the status-data list file: the overwrite rule and its messages.
#include <gtest/gtest.h>

#include <cstdio>

#include "entry/msg.h"
#include "output/sdlist.h"
#include "support/testutil.h"

namespace {

class SdListTest : public TempDirTest {
protected:
    FILE *fp = nullptr;
    void TearDown() override
    {
        if (fp)
            fclose(fp);
        TempDirTest::TearDown();
    }
    run_result open(const char *name, int over)
    {
        return capture_run([&] {
            reset_channel(1);
            fp = open_sdlist(name, over);
        });
    }
};

TEST_F(SdListTest, NoNameNoFile)
{
    run_result r = open(nullptr, 1);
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
    fclose(fp);
    fp = nullptr;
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

TEST_F(SdListTest, ExistingFileWithOverIsEmptied)
{
    write_file("sd.txt", "old lines\n");
    run_result r = open("sd.txt", 1);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.log, "Overwriting existing SD list file.Writing sd list file...\n");
    fclose(fp);
    fp = nullptr;
    EXPECT_EQ(read_file("sd.txt"), "");
}

TEST_F(SdListTest, FileThatCannotBeOpened)
{
    run_result r = open("nofolder/sd.txt", 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, "Could not open file nofolder/sd.txt for output.\n");
}

} // namespace
