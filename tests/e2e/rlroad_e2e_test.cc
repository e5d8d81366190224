// rlroad_e2e_test.cc -- the streamed RL road against the data-block road. A run that writes an
// RL file into a new name (and no host worksheet) streams each column from the input to the
// output; one that replaces a file reads the input into a data block first. Each case runs
// both ways and must leave the same bytes: the RL file, the status-data list, the log with its
// level-3 traces (memory addresses masked, the two overwrite notices left out) and the exit
// status, on files long enough for the columns to be read in several stretches, with blocks at
// the stretches' edges, markers that are counted but stay, and a block cut short at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/platform_run.h"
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
    const char *file;
    std::vector<std::string> args;
};

void PrintTo(const road_case &c, std::ostream *os)
{
    *os << c.what;
}

class RlRoadE2E : public TempDirTest, public ::testing::WithParamInterface<road_case> {};

std::string without(std::string text, const std::string &part)
{
    for (size_t at; (at = text.find(part)) != std::string::npos;)
        text.erase(at, part.size());
    return text;
}

// Runs the case in folder sub; with replace, out,510 (and out.sd, when the case asks for
// it) are there first, so that the run replaces them. What the folder holds afterwards, with the exit status.
std::map<std::string, std::string> run_in(const road_case &c, const std::string &sub, bool replace)
{
    EXPECT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(chdir(sub.c_str()), 0);
    if (replace) {
        write_file("out,510", "old");
        for (const std::string &a : c.args)
            if (a == "-sdfile")
                write_file("out.sd", "old");
    }
    std::vector<std::string> args = {std::string("../") + c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-ofile", "out", "-over", "-logfile", "run.log"});
    driver_result r = run_driver(args);
    EXPECT_EQ(chdir(".."), 0);
    std::map<std::string, std::string> files = folder_files(sub);
    std::string log = mask_addresses(log_text(files["run.log"]));
    log = without(without(log, "Overwriting existing file."), "Overwriting existing SD list file.");
    files["run.log"] = log;
    files["(status)"] = std::to_string(r.status);
    files["(stderr)"] = log_text(r.err);
    return files;
}

TEST_P(RlRoadE2E, StreamedAndDataBlockRoadsAgree)
{
    const road_case &c = GetParam();
    write_file("long.rl", fx_bytes(long_file()));
    write_file("nosd.rl", fx_bytes(long_file(-1)));
    write_file("huge.rl", fx_bytes(long_file(0, true)));

    std::map<std::string, std::string> streamed = run_in(c, "streamed", false);
    std::map<std::string, std::string> block = run_in(c, "block", true);
    ASSERT_EQ(streamed.size(), block.size());
    for (const auto &f : block) {
        const std::string &s = streamed[f.first];
        EXPECT_TRUE(s == f.second) << f.first << " differs (" << s.size() << " bytes streamed, "
                                   << f.second.size() << " from the data block)";
    }
    EXPECT_GT(streamed["out,510"].size(), 300000u);
}

const road_case road_cases[] = {
    {"every column, the list and the level-3 traces", "long.rl", {"-sdfile", "out.sd", "-debug", "3"}},
    {"columns 1 and 4: the items by file column", "long.rl", {"-col", "1,4", "-sdfile", "out.sd"}},
    {"columns 2 to 4: the plain conversion", "long.rl", {"-col", "2,3,4", "-debug", "3"}},
    {"output columns in another order", "long.rl", {"-ocol", "3,1,2"}},
    {"no status data", "nosd.rl", {"-debug", "3"}},
    {"a value with no five-byte form ends the run half way", "huge.rl", {"-sdfile", "out.sd"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RlRoadE2E, ::testing::ValuesIn(road_cases));

} // namespace
