// rlroad_e2e_test.cc -- the streamed RL road through the driver where it meets the file
// system: an RL file converted into itself (the new file written beside the input, which is
// closed once its last column is read, before the new file takes its name) holds what a
// conversion into a new name holds, on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

class RlRoadE2E : public TempDirTest {};

TEST_F(RlRoadE2E, ConvertingAFileIntoItself)
{
    fx_file f;
    f.cols.resize(3);
    f.cols[1].type = 0x22;
    f.cols[1].f2 = 0.5f;
    f.items = {fx_item{1, 1, 0, 1, 0, "a"}, fx_item{2, 1, 0, 1, 0, "b"}};
    for (int s = 0; s < 50; s++) {
        for (auto &row : fx_block(3, 1.00102e20, {1.0 + s, 2}))
            f.rows.push_back(row);
        for (int r = 0; r < 2000; r++)
            f.rows.push_back({r * 0.25, (double)(r % 200 - 100), s + r * 0.125});
    }
    write_file("copy,510", fx_bytes(f));
    driver_result fresh = run_driver({"copy,510", "-ofile", "fresh"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    driver_result self = run_driver({"copy,510", "-ofile", "copy", "-over"});
    ASSERT_EQ(self.status, 0) << self.err;
    EXPECT_EQ(read_file("copy,510").size(), read_file("fresh,510").size());
    EXPECT_TRUE(read_file("copy,510") == read_file("fresh,510"));
    // And once more: the converted file holds no status-data rows, so it stays as it is.
    driver_result again = run_driver({"copy,510", "-ofile", "copy", "-over"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(read_file("copy,510") == read_file("fresh,510"));
}

} // namespace
