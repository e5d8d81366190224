// threads_e2e_test.cc -- the number of worker threads never shows in what a run leaves: the
// text and RL cases are run with RLLOAD_THREADS of 1, 2 and 7 on files large enough for the
// text export to make many jobs of lines (999 sweeps of 23 columns: a few lines a job; a
// plain table of 23 columns: a few thousand rows a job), and every file of each run's folder
// (outputs, log, host dumps) must have the same bytes as with one thread, for a run that ends
// half way too. So must a run in which no thread can be started at all (a limit on the
// processes of the user): it goes on with fewer workers, down to none, and never ends for it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/platform_run.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

const double SWEEP = 1.00102e20;  // a status-data block that starts a sweep
const double CHANGE = 1.00321e21; // a status-data block within a sweep
const double COUNTED = 5e15;      // a marker row that is no block: it stays, and no line shows it

// 23 columns by turns five-byte and two-byte (with factors), three items (one row a block).
// With status data: 999 sweeps of 25 to 45 data rows, some with a block inside or a counted
// marker among their rows, some ending in such a row. Without: the same columns, nsd -1.
fx_file big_file(bool status_data, bool bad_value = false)
{
    fx_file f;
    f.title = "many sweeps";
    for (int c = 0; c < 23; c++) {
        fx_column col;
        col.name = "c" + std::to_string(c + 1);
        if (c % 2 == 1) {
            col.type = 0x22;
            col.f2 = 1.0f / 3276.8f;
            col.o2 = (float)c;
        }
        f.cols.push_back(col);
    }
    if (!status_data) {
        f.nsd_given = true;
        f.nsd = -1;
    } else {
        f.items = {fx_item{1, 1, 0, 1, 0, "temp"}, fx_item{2, 1, 0, 0.5f, 3, "gain"}, fx_item{3, 1, 0, 1, 0, "stim"}};
    }
    uint32_t x = 17;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    auto data_row = [&](int s, int r) {
        std::vector<double> row;
        row.push_back(r * 0.001);
        for (int c = 1; c < 23; c++)
            row.push_back(c % 2 == 1 ? (double)(int)(next() % 65536) - 32768 : (next() % 2000000) * 1e-3 - 1e3 + s);
        return row;
    };
    if (bad_value)
        f.cols[20].f2 = 1e30f; // column 21: a value of 1e10 stored becomes one with no five-byte form
    const int sweeps = status_data ? 999 : 1300; // without status data: some 45,000 rows
    for (int s = 0; s < sweeps; s++) {
        if (status_data)
            for (auto &row : fx_block(23, SWEEP, {20.0 + s, 1.0 * (s % 5), -s * 0.5}))
                f.rows.push_back(row);
        int rows = 25 + (int)(next() % 21);
        for (int r = 0; r < rows; r++) {
            if (status_data && r == 10 && s % 7 == 0)
                for (auto &row : fx_block(23, CHANGE, {30.0 + s, 2, 1}))
                    f.rows.push_back(row);
            std::vector<double> row = data_row(s, r);
            if (bad_value && s == 900 && r == 5)
                row[20] = 1e10;
            if (status_data && ((s % 11 == 0 && r == 3) || (s % 13 == 0 && r == rows - 1)))
                row[0] = COUNTED;
            f.rows.push_back(row);
        }
    }
    return f;
}

// Three columns, a few sweeps: small enough for the level-3 traces.
fx_file small_file()
{
    fx_file f;
    f.cols.resize(3);
    f.cols[1].type = 0x22;
    f.items = {fx_item{1, 1, 0, 1, 0, "a"}, fx_item{2, 1, 0, 1, 0, "b"}};
    for (int s = 0; s < 6; s++) {
        for (auto &row : fx_block(3, SWEEP, {1.0 + s, 2}))
            f.rows.push_back(row);
        for (int r = 0; r < 5 + s; r++)
            f.rows.push_back({r * 0.25, (double)(r * 7 - 20), s + r * 0.125});
    }
    return f;
}

struct threads_case {
    const char *what;
    const char *file; // big.rl, table.rl, small.rl or bad.rl
    std::vector<std::string> args;
    const char *status = "0";
};

void PrintTo(const threads_case &c, std::ostream *os)
{
    *os << c.what;
}

class ThreadsE2E : public TempDirTest, public ::testing::WithParamInterface<threads_case> {
protected:
    void TearDown() override
    {
        unsetenv("RLLOAD_THREADS");
        TempDirTest::TearDown();
    }
};

// Runs the case in a folder of its own with RLLOAD_THREADS=n (0: not set, and no thread can
// be started); what the folder holds after the run, the log masked of memory addresses, with
// the exit status and standard error. Empty when no run without threads can be arranged.
std::map<std::string, std::string> run_with(const threads_case &c, const char *n)
{
    const bool none = std::string(n) == "0";
    std::string sub = std::string("t") + n;
    EXPECT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(chdir(sub.c_str()), 0);
    if (none)
        unsetenv("RLLOAD_THREADS");
    else
        setenv("RLLOAD_THREADS", n, 1);
    std::vector<std::string> args = {"--host-dir", ".", std::string("../") + c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-logfile", "run.log"});
    driver_result r;
    bool ran = true;
    if (none)
        ran = run_driver_without_threads(args, &r);
    else
        r = run_driver(args);
    EXPECT_EQ(chdir(".."), 0);
    if (!ran)
        return {};
    std::map<std::string, std::string> files = folder_files(sub);
    files["run.log"] = mask_addresses(log_text(files["run.log"]));
    files["(status)"] = std::to_string(r.status);
    files["(stderr)"] = log_text(r.err);
    return files;
}

TEST_P(ThreadsE2E, SameBytesForAnyNumberOfThreads)
{
    const threads_case &c = GetParam();
    write_file("big.rl", fx_bytes(big_file(true)));
    write_file("table.rl", fx_bytes(big_file(false)));
    write_file("small.rl", fx_bytes(small_file()));
    write_file("bad.rl", fx_bytes(big_file(true, true)));

    std::map<std::string, std::string> one = run_with(c, "1");
    ASSERT_EQ(one["(status)"], c.status) << one["(stderr)"] << one["run.log"];
    if (one["(status)"] == "0")
        ASSERT_GT(one.size(), 3u); // outputs beside the log
    else
        ASSERT_NE(one["run.log"].find("in column 21, row 31"), std::string::npos) << one["run.log"];
    // The folders above the runs' own let the run without threads through as another user.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    for (const char *n : {"2", "7", "0"}) {
        std::map<std::string, std::string> got = run_with(c, n);
        if (got.empty())
            continue; // no run without threads here (under wine)
        ASSERT_EQ(got.size(), one.size()) << "RLLOAD_THREADS=" << n << got["(stderr)"];
        for (const auto &f : one) {
            const std::string &g = got[f.first];
            EXPECT_TRUE(g == f.second) << "RLLOAD_THREADS=" << n << ": " << f.first << " differs ("
                                       << g.size() << " bytes against " << f.second.size() << ")";
        }
    }
}

const threads_case threads_cases[] = {
    {"999 sweeps side by side with the item column", "big.rl", {"-textfile", "out.txt", "-sditem", "2", "-sep", ","}},
    {"chosen sweeps and columns, a separator of several characters",
     "big.rl",
     {"-textfile", "out.txt", "-oswp", "1,2,5,300,301,998,999", "-ocol", "1,4,23", "-sep", "<->"}},
    {"the plain table with a delimiter line", "table.rl", {"-textfile", "out.txt", "-del", "x y z", "-sep", ", "}},
    {"the RL file and the status-data list", "big.rl", {"-ofile", "out", "-sdfile", "out.sd"}},
    {"the level-3 traces of the text export", "small.rl", {"-textfile", "out.txt", "-sditem", "1", "-debug", "3"}},
    {"the level-3 traces of the RL road", "small.rl", {"-ofile", "out", "-debug", "3"}},
    // The host's worksheet and its dump, formed in pieces side by side, and the RL file from the
    // data block, whose pieces are made on the workers too.
    {"the host's worksheet, its dump and the RL file from the data block",
     "big.rl",
     {"-origin", "-wks", "data", "-ocol", "1,2,23", "-ofile", "out"}},
    // Column 21's pieces are made on the workers while the first columns are still written;
    // the run ends after the same output and messages as on one thread.
    {"a value with no five-byte form in the 21st of 23 columns", "bad.rl", {"-ofile", "out"}, "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThreadsE2E, ::testing::ValuesIn(threads_cases));

} // namespace
