// rlstream_test.cc -- the streamed RL road against the data-block road, in-process: the same
// file loaded, its status data stored and removed and saved both ways (load_file, the removal
// from the data block and the writer; load_file_streamed, the store from the blocks' cells and
// the writer reading the columns from the file) must give the same RL file, the same
// status-data list and the same log, level-3 traces included (memory addresses masked), or
// end the same way. The files are long enough for the columns to be read in several pieces,
// with blocks at the pieces' edges, markers that are counted but stay, and a block cut short
// at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/lists.h"
#include "core/msg.h"
#include "output/memrecord.h"
#include "output/rlwriter.h"
#include "rlfile/reader.h"
#include "rlfile/rlstream.h"
#include "statusdata/sdstore.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

const double SWEEP = 1.00102e20;  // a status-data block that starts a sweep
const double CHANGE = 1.00321e21; // a status-data block within a sweep
const double COUNTED = 5e15;      // a marker row that is no block: its rows stay as data

// Four columns (a two-byte one with factors, one whose factors are within the plain
// conversion's tolerance of the identity), five items (two rows a block), some 70,000 rows.
fx_file long_file(int32_t nsd_override = 0, bool huge_factor = false)
{
    fx_file f;
    f.title = "long";
    f.cols.resize(4);
    f.cols[0].name = "t";
    f.cols[1] = fx_column{"i", 0x22, 1, 0, 1.0f / 3276.8f, 0.5f, 0, 0};
    f.cols[2] = fx_column{"v", 0x95, 1, 0, 1.000001f, 0, 0, 0};
    f.cols[3] = fx_column{"w", 0x95, 2, 1, huge_factor ? 1e30f : -3, 7, 0, 0};
    for (int q = 0; q < 5; q++)
        f.items.push_back(fx_item{q, 1, 0, q + 0.5f, (float)q, "item" + std::to_string(q)});
    if (nsd_override != 0) {
        f.items.clear();
        f.nsd_given = true;
        f.nsd = nsd_override;
    }
    uint32_t x = 3;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    int32_t r = 0;
    auto block = [&](double marker) {
        for (auto &row : fx_block(4, marker, {1.0 * r, 2, 3, 4, 5}))
            f.rows.push_back(row);
        r += 2;
    };
    // Blocks at the rows where the stretches of the streamed reads meet (every 32768 rows),
    // just before and just after them, and every 997 rows in between.
    while (r < 70000) {
        if (r % 32768 == 32767 || r % 32768 == 0 || r % 997 == 0)
            block(r % 9 == 0 ? CHANGE : SWEEP);
        else if (r % 1499 == 0)
            block(COUNTED);
        std::vector<double> row = {(r % 1000) * 0.001, (double)(int)(next() % 60000) - 30000,
                                   (next() % 100000) * 0.01, (next() % 1000) * 0.5 - 250};
        if (huge_factor && r == 40000)
            row[3] = 1e10; // times 1e30: no five-byte form
        f.rows.push_back(row);
        r++;
    }
    block(SWEEP); // cut short: one of its two rows lies past the end
    f.rows.pop_back();
    return f;
}

struct road_case {
    const char *what;
    int variant;              // 0: the long file; 1: without status data; 2: a value too large
    std::vector<int32_t> col; // -col (empty: all)
    std::vector<int32_t> ocol;
    int debug;
};

void PrintTo(const road_case &c, std::ostream *os)
{
    *os << c.what;
}

class RlStream : public TempDirTest, public ::testing::WithParamInterface<road_case> {
protected:
    void TearDown() override
    {
        reset_channel(0);
        TempDirTest::TearDown();
    }
};

struct road_result {
    run_result run;
    std::string file, list;
};

// One road: load in.rl, store and remove its status data (the list written to a file of its
// own), save the record as name,510.
road_result run_road(const road_case &c, bool streamed, const char *name)
{
    reset_channel(c.debug);
    road_result out;
    FileInfo fi;
    clear_fileinfo(&fi);
    rl_stream st;
    IndexList cl = make_list(c.col, COL_LIST_CAP, !c.col.empty());
    IndexList ocl = make_list(c.ocol, COL_LIST_CAP, !c.ocol.empty());
    FILE *list = tmpfile();
    char target[256];
    snprintf(target, sizeof target, "%s", name);
    out.run = capture_run([&] {
        if (streamed)
            load_file_streamed("in.rl", &fi, &cl, &st, true);
        else
            load_file("in.rl", &fi, &cl);
        sd_alloc(fi.nsd);
        sd_store_and_remove(&fi, list);
        save_rlfile(target, &fi, &ocl, 0);
    });
    free_fileinfo(&fi);
    out.run.log = mask_addresses(out.run.log);
    out.list = stream_text(list);
    fclose(list);
    out.file = file_present(target) ? read_file(target) : "(none)";
    return out;
}

TEST_P(RlStream, SameAsTheDataBlockRoad)
{
    const road_case &c = GetParam();
    write_file("in.rl", fx_bytes(c.variant == 1 ? long_file(-1) : long_file(0, c.variant == 2)));
    road_result block = run_road(c, false, "block");
    road_result streamed = run_road(c, true, "streamed");
    EXPECT_EQ(streamed.run.status, block.run.status);
    EXPECT_TRUE(streamed.run.log == block.run.log) << "the logs differ";
    EXPECT_TRUE(streamed.list == block.list) << "the lists differ";
    EXPECT_TRUE(streamed.file == block.file) << "the files differ (" << streamed.file.size() << " bytes streamed, "
                                             << block.file.size() << " from the data block)";
    if (c.variant != 2) {
        EXPECT_EQ(block.run.status, 0) << block.run.log;
        EXPECT_GT(block.file.size(), 300000u);
    } else {
        EXPECT_EQ(block.run.status, 1);
    }
}

const road_case road_cases[] = {
    {"every column with the level-3 traces", 0, {}, {}, 3},
    {"columns 1 and 4: the items by file column", 0, {1, 4}, {}, 1},
    {"columns 2 to 4: the plain conversion", 0, {2, 3, 4}, {}, 3},
    {"output columns in another order", 0, {}, {3, 1, 2}, 1},
    {"no status data", 1, {}, {}, 3},
    {"a value with no five-byte form ends the run half way", 2, {}, {}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, RlStream, ::testing::ValuesIn(road_cases));

// The input cut short after the load, in the third of four columns: the pieces ahead are read
// by worker threads while the calling thread still writes the first columns, and the end of
// the file must be reported where one thread reports it, after the same messages.
TEST_F(RlStream, FileCutShortUnderTheRunEndsAsOnOneThread)
{
    fx_file f = long_file();
    const std::string bytes = fx_bytes(f);
    const size_t nrow = f.rows.size();
    std::vector<run_result> got;
    for (const char *threads : {"1", "2", "7"}) {
        setenv("RLLOAD_THREADS", threads, 1);
        write_file("in.rl", bytes);
        reset_channel(1);
        FileInfo fi;
        clear_fileinfo(&fi);
        rl_stream st;
        IndexList cl = make_list({}, COL_LIST_CAP, false);
        IndexList ocl = make_list({}, COL_LIST_CAP, false);
        char target[256] = "cut";
        run_result r = capture_run([&] {
            load_file_streamed("in.rl", &fi, &cl, &st, false);
            sd_alloc(fi.nsd);
            sd_store_and_remove(&fi, nullptr);
            // Half of column 3 and all of column 4 go.
            ASSERT_EQ(truncate("in.rl", (off_t)(bytes.size() - nrow * 5 - nrow * 5 / 2)), 0);
            save_rlfile(target, &fi, &ocl, 0);
        });
        free_fileinfo(&fi);
        r.log = mask_addresses(r.log);
        EXPECT_EQ(r.status, 1) << "RLLOAD_THREADS=" << threads;
        EXPECT_FALSE(file_present("cut,510"));
        got.push_back(r);
    }
    unsetenv("RLLOAD_THREADS");
    // The third column's report, then the end: the first two columns written whole.
    const std::string &log = got[0].log;
    size_t col3 = log.rfind("col 2 mempos=");
    ASSERT_NE(col3, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.find('\n', col3) + 1), "Unexpected end of file in.rl\n") << log;
    for (size_t i = 1; i < got.size(); i++)
        EXPECT_TRUE(got[i].log == got[0].log) << "the logs differ:\n" << got[i].log << "\nagainst\n" << got[0].log;
}

} // namespace
