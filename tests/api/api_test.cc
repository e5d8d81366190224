// api_test.cc -- the reading API against the engine's own load: for files from the fixture
// writer and column selections, the values of every read (whole, by sweep, by row range, spread
// over threads) equal the rows of the data block the run loads, and the status data and sweeps
// equal the store's; every refusal carries the message the run ends with, nothing is written to
// standard error, and the entry point afterwards runs as it did before.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/impl.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "core/msg.h"
#include "output/exists.h"
#include "platform/threads.h"
#include "rlfile/reader.h"
#include "rlload/rlload.hpp"
#include "statusdata/sdstore.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

typedef std::vector<std::vector<double>> rows_t;

void add(rows_t &rows, const rows_t &more)
{
    rows.insert(rows.end(), more.begin(), more.end());
}

// Three columns (a scaled five-byte one, a two-byte one), three items, status-data blocks of
// every kind: sweep starts, a marker of exactly 1e20 (not decodable), one of 2.5e15 (counted,
// not stored: its rows stay data), one that starts no sweep, one cut short at the end.
fx_file kinds()
{
    fx_file f;
    fx_column t, v, a;
    t.name = "time";
    v.name = "volt";
    v.f2 = 2;
    v.o2 = 1;
    a.name = "amp";
    a.type = 0x22;
    a.f2 = 0.5;
    f.cols = {t, v, a};
    fx_item i1, i2, i3;
    i1.name = "temp";
    i1.f2 = 2;
    i1.o2 = 1;
    i2.name = "press";
    i3.name = "flow";
    f.items = {i1, i2, i3};
    f.rows = {{1, 2, 3}, {2, 3, 4}};
    add(f.rows, fx_block(3, 1.00321e20, {10, 20, 30}));
    f.rows.push_back({3, 4, 5});
    add(f.rows, fx_block(3, 1e20, {1, 2, 3}));
    f.rows.push_back({5, 6, 7});
    add(f.rows, fx_block(3, 2.5e15, {7, 8, 9}));
    add(f.rows, fx_block(3, 1.00321e21, {4, 5, 6}));
    f.rows.push_back({7, 8, 9});
    add(f.rows, fx_block(3, 1.00102e20, {11, 12, 13}));
    f.rows.push_back({9, 10, 11});
    f.rows.push_back(fx_block(3, 1.00102e20, {1, 2, 3})[0]);
    return f;
}

// Long enough for reads in pieces and on threads, and for the reader's chunks: blocks that
// straddle a chunk's end and a piece's end, seven items over three rows of four columns.
fx_file long_one()
{
    fx_file f;
    fx_column t, p, q, r;
    t.name = "t";
    p.name = "p";
    p.f2 = 0.1f;
    q.name = "q";
    q.type = 0x22;
    q.f2 = 1.000001f; // within the identity tolerance of the plain conversion
    r.name = "r";
    r.o2 = -2;
    f.cols = {t, p, q, r};
    for (int k = 0; k < 7; k++) {
        fx_item it;
        it.name = "i" + std::to_string(k);
        it.f2 = 1 + k / 8.0f;
        f.items.push_back(it);
    }
    const int n = 2 * READ_CHUNK + 40000;
    for (int i = 0; i < n;) {
        bool chunk_edge = i == READ_CHUNK - 1 || i == 2 * READ_CHUNK - 2;
        bool piece_edge = i == 16384 - 1 || i == 3 * 16384;
        if (i % 997 == 0 || chunk_edge || piece_edge) {
            double marker = (i / 997) % 5 == 0 ? 1.00102e20 : 1.00302e21;
            add(f.rows, fx_block(4, marker, {1.5 + i, 2, 3, 4, 5, 6, 7.25}));
            i += 3;
        } else {
            f.rows.push_back({0.001 * i, (double)(i % 1000), (double)((i * 7) % 30000 - 15000), -0.5 * i});
            i++;
        }
    }
    return f;
}

// What the run holds after a load with the column list and the store's removal: the data block
// row by row, the store's records and the sweep table.
struct engine_load {
    int ncol = 0;
    int64_t nrow = 0;
    std::vector<float> rows;
    std::vector<rlload::status_block> status;
    std::vector<int64_t> sweeps;
};

engine_load load_with_engine(const std::string &path, const std::vector<int> &cols)
{
    engine_load e;
    reset_channel(-1);
    std::unique_ptr<FileInfo> fi(new FileInfo);
    clear_fileinfo(fi.get());
    // The list as the command line's -col gives it: sorted, repeats dropped.
    std::string text;
    for (int k : cols)
        text += (text.empty() ? "" : ",") + std::to_string(k);
    IndexList c;
    init_list(&c, COL_LIST_CAP);
    parse_list(cols.empty() ? nullptr : text.c_str(), COL_LIST_CAP, &c);
    run_result r = capture_run([&] {
        load_file(path.c_str(), fi.get(), &c);
        sd_alloc(fi->nsd);
        sd_store_and_remove(fi.get(), nullptr);
    });
    EXPECT_EQ(r.status, 0) << r.log;
    e.ncol = fi->ncol;
    e.nrow = fi->nrow;
    for (int64_t row = 0; row < fi->nrow; row++)
        for (int j = 0; j < fi->ncol; j++)
            e.rows.push_back(fi->col[j].colptr[row]);
    for (int32_t i = 0; i < sd_stored; i++) {
        rlload::status_block b;
        b.row = sd_row(i);
        b.xcol = (int32_t)sd_record(i)[1];
        b.marker = sd_record(i)[2];
        for (int32_t q = 0; q < fi->nsd; q++)
            b.items.push_back(sd_record(i)[3 + q]);
        e.status.push_back(b);
    }
    for (int32_t k = 0; k < fi->nsweeps; k++)
        e.sweeps.push_back(fi->swpstart[k]);
    free_fileinfo(fi.get());
    reset_channel();
    return e;
}

// Bit patterns, so that -0 and 0 or two NaNs are told apart.
std::vector<uint32_t> bits(const std::vector<float> &v)
{
    std::vector<uint32_t> b(v.size());
    if (!v.empty())
        memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

std::vector<float> rows_of(const engine_load &e, const std::vector<int> &cols, int64_t a, int64_t b)
{
    std::vector<float> out;
    for (int64_t r = a; r < b; r++)
        for (int c : cols)
            out.push_back(e.rows[(size_t)r * (size_t)e.ncol + (size_t)c - 1]);
    return out;
}

struct api_case {
    const char *name;
    fx_file (*file)();
    std::vector<int> cols; // -col; empty: all
};

class ReadingApi : public TempDirTest, public ::testing::WithParamInterface<api_case> {};

// Whatever columns a recording is opened with, its values are those of the same file columns
// in the engine's load of every column, and its status-data blocks (every item) and sweeps are
// that load's: the marker rows always come from file column 1.
TEST_P(ReadingApi, ReadsWhatTheEngineLoads)
{
    const api_case &c = GetParam();
    write_file("f.rl", fx_bytes(c.file()));
    engine_load e = load_with_engine("f.rl", {});
    rlload::recording rec = rlload::recording::open("f.rl", c.cols);
    std::vector<int> want_cols = c.cols;
    std::sort(want_cols.begin(), want_cols.end());
    if (want_cols.empty())
        for (int j = 1; j <= e.ncol; j++)
            want_cols.push_back(j);
    ASSERT_EQ(rec.file_columns(), want_cols);
    ASSERT_EQ(rec.nrow(), e.nrow);
    // The engine's columns of the recording's columns cols.
    auto in_file = [&](const std::vector<int> &cols) {
        std::vector<int> f;
        for (int j : cols)
            f.push_back(rec.file_columns()[(size_t)j - 1]);
        return f;
    };

    std::vector<int> all;
    for (int j = 1; j <= rec.ncol(); j++)
        all.push_back(j);
    EXPECT_EQ(bits(rec.read_rows(all, 0, rec.nrow())), bits(rows_of(e, in_file(all), 0, e.nrow)));

    ASSERT_EQ(rec.sweeps(), e.sweeps);
    ASSERT_EQ(rec.status().size(), e.status.size());
    for (size_t i = 0; i < e.status.size(); i++) {
        EXPECT_EQ(rec.status()[i].row, e.status[i].row) << i;
        EXPECT_EQ(rec.status()[i].xcol, e.status[i].xcol) << i;
        EXPECT_EQ(rec.status()[i].marker, e.status[i].marker) << i;
        EXPECT_EQ(bits(rec.status()[i].items), bits(e.status[i].items)) << i;
    }

    // Each sweep, one column of it, and ranges around every block and every piece of a read.
    for (int s = 1; s <= rec.nsweeps(); s++) {
        int64_t a = rec.sweeps()[(size_t)s - 1], b = s < rec.nsweeps() ? rec.sweeps()[(size_t)s] : rec.nrow();
        EXPECT_EQ(rec.sweep_rows({s}), b - a);
        EXPECT_EQ(bits(rec.read_sweeps(all, {s})), bits(rows_of(e, in_file(all), a, b))) << s;
        EXPECT_EQ(bits(rec.read_sweeps({rec.ncol()}, {s})), bits(rows_of(e, in_file({rec.ncol()}), a, b))) << s;
    }
    std::vector<int64_t> edges = {0, rec.nrow(), 16383, 16384, 16385, 32768};
    for (const rlload::status_block &b : rec.status())
        for (int d = -1; d <= 1; d++)
            edges.push_back(b.row + d);
    std::vector<int> back(all.rbegin(), all.rend());
    back.push_back(1);
    for (int64_t a : edges)
        for (int64_t b : {a + 1, a + 2, a + 5000, rec.nrow()})
            if (a >= 0 && a <= b && b <= rec.nrow()) {
                ASSERT_EQ(bits(rec.read_rows(back, a, b - a)), bits(rows_of(e, in_file(back), a, b))) << a << " " << b;
            }
    EXPECT_EQ(rlload::recording::count_sweeps("f.rl"), rec.nsweeps());
}

INSTANTIATE_TEST_SUITE_P(Files, ReadingApi,
                         ::testing::Values(api_case{"kinds", kinds, {}}, api_case{"kinds_1_3", kinds, {1, 3}},
                                           api_case{"kinds_2_3", kinds, {2, 3}}, api_case{"kinds_3", kinds, {3}},
                                           api_case{"long", long_one, {}}, api_case{"long_4", long_one, {4}},
                                           api_case{"long_1_3_4", long_one, {1, 3, 4}},
                                           api_case{"long_2_3", long_one, {3, 2}}),
                         [](const ::testing::TestParamInfo<api_case> &i) { return std::string(i.param.name); });

class ReadingApiRuns : public TempDirTest {};

// The sweeps counted from the first column alone, in full or only as far as asked: the first
// sweep far past the scan's first stretch, and a file whose blocks start none.
TEST_F(ReadingApiRuns, CountsSweepsAsFarAsAsked)
{
    fx_file f;
    f.cols.resize(2);
    fx_item it;
    it.name = "temp";
    f.items = {it};
    const int n = 700000;
    for (int i = 0; i < n; i++) {
        if (i == 10)
            add(f.rows, fx_block(2, 1.00321e21, {1}));
        else if (i == 500000 || i == 650000)
            add(f.rows, fx_block(2, 1.00101e20, {2}));
        else
            f.rows.push_back({(double)(i % 100), 1});
    }
    write_file("far.rl", fx_bytes(f));
    f.rows.resize(400000);
    write_file("none.rl", fx_bytes(f));
    ASSERT_EQ(rlload::recording::open("far.rl").nsweeps(), 2);
    EXPECT_EQ(rlload::recording::count_sweeps("far.rl"), 2);
    EXPECT_EQ(rlload::recording::count_sweeps("far.rl", 1), 1);
    EXPECT_EQ(rlload::recording::count_sweeps("far.rl", 2), 2);
    EXPECT_EQ(rlload::recording::count_sweeps("far.rl", 5), 2);
    EXPECT_EQ(rlload::recording::count_sweeps("none.rl", 1), 0);
    EXPECT_EQ(rlload::recording::count_sweeps("none.rl"), 0);
}

TEST_F(ReadingApiRuns, ReadsOnThreadsAsOnOne)
{
    write_file("f.rl", fx_bytes(long_one()));
    rlload::recording rec = rlload::recording::open("f.rl");
    std::vector<int> all = {1, 2, 3, 4};
    std::vector<float> one = rec.read_rows(all, 5, rec.nrow() - 7);
    rlload_api::thread_values = 1000; // every large read now spread over threads
    std::vector<float> many = rec.read_rows(all, 5, rec.nrow() - 7);
    EXPECT_EQ(bits(one), bits(many));
    // As many threads as RLLOAD_THREADS allows, and fewer, down to none, when starts fail: the
    // calling thread reads what no worker could.
    struct threads_case {
        const char *env;
        int starts; // thread starts that succeed; -1: all
    } cases[] = {{"1", -1}, {"3", -1}, {"7", 0}, {"7", 1}, {nullptr, 0}};
    for (const threads_case &c : cases) {
        if (c.env)
            setenv("RLLOAD_THREADS", c.env, 1);
        else
            unsetenv("RLLOAD_THREADS");
        platform_fail_thread_starts(c.starts);
        std::vector<float> got = rec.read_rows(all, 5, rec.nrow() - 7);
        platform_fail_thread_starts(-1);
        EXPECT_EQ(bits(got), bits(one)) << (c.env ? c.env : "(default)") << ", " << c.starts << " starts";
    }
    unsetenv("RLLOAD_THREADS");
    rlload_api::thread_values = rlload_api::THREAD_VALUES;
}

int open_descriptors()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

TEST_F(ReadingApiRuns, CloseReleasesTheFileForEveryCopyAndKeepsWhatWasRead)
{
    write_file("f.rl", fx_bytes(kinds()));
    rlload::recording::open("f.rl"); // the engine's own streams, opened once
    const int before = open_descriptors();
    rlload::recording rec = rlload::recording::open("f.rl");
    EXPECT_EQ(open_descriptors(), before + 1);
    std::vector<float> whole = rec.read_rows({1, 2, 3}, 0, rec.nrow());
    rlload::recording copy = rec;
    copy.close();
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(rec.closed());
    copy.close(); // again: nothing to do
    EXPECT_EQ(rec.nsweeps(), 4);
    EXPECT_EQ(rec.status().size(), 5u);
    EXPECT_EQ((size_t)rec.nrow() * 3, whole.size());
    std::vector<std::function<void()>> reads = {
        [&] { rec.read_rows({1}, 0, 1); },
        [&] { rec.read_sweeps({1}, {}); },
        [&] { rec.write_text("t.txt"); },
        [&] { rec.write_header("h.txt"); },
    };
    for (auto &read : reads) {
        try {
            read();
            ADD_FAILURE() << "a closed recording was read";
        } catch (const rlload::error &e) {
            EXPECT_STREQ(e.what(), "recording is closed");
            EXPECT_EQ(e.kind(), rlload::error_kind::closed);
        }
    }
    EXPECT_FALSE(file_present("t.txt"));
    EXPECT_FALSE(file_present("h.txt"));
}

TEST_F(ReadingApiRuns, RefusalsCarryTheRunsMessageAndLeaveNothingBehind)
{
    fx_file f = kinds();
    std::string good = fx_bytes(f);
    write_file("good.rl", good);
    write_file("cut.rl", good.substr(0, good.size() - 3));
    write_file("notrl.rl", fx_patch(good, 5, "x"));
    run_result before = run_plugin("good.rl -textfile out.txt");
    std::string before_text = read_file("out.txt");

    mkdir("folder.rl", 0755);
    struct refusal {
        std::function<void()> call;
        std::string message;
        rlload::error_kind kind;
        int os_error;
    };
    const rlload::error_kind other = rlload::error_kind::other, damaged = rlload::error_kind::damaged;
    std::vector<refusal> table = {
        {[] { rlload::recording::open("cut.rl"); }, "Unexpected end of file cut.rl", damaged, 0},
        {[] { rlload::recording::open("notrl.rl"); }, "This is not a Run Ledger file!", damaged, 0},
        {[] { rlload::recording::open("none.rl"); }, "Could not open input file none.rl for reading",
         rlload::error_kind::not_found, ENOENT},
        {[] { rlload::recording::open("folder.rl"); }, "Could not open input file folder.rl for reading", other,
         EISDIR},
        {[] { rlload::recording::open("good.rl", {1, 4}); }, "No such column 4, number of columns=3.", other, 0},
        {[] { rlload::recording::open(std::string(300, 'n')); }, "Name too long: " + std::string(300, 'n'), other, 0},
        {[] { rlload::recording::open("good.rl").read_rows({4}, 0, 1); }, "No such column 4, number of columns=3.",
         other, 0},
        {[] { rlload::recording::open("good.rl").sweep_rows({5}); }, "No such sweep 5, number of sweeps=4.", other, 0},
        {[] {
             rlload::text_options o;
             o.columns = {0};
             rlload::recording::open("good.rl").write_text("t.txt", o);
         },
         "No such column 0, number of columns=3.", other, 0},
        // As many numbers as sweeps (four), but not the sweeps: never taken for all of them.
        {[] {
             rlload::text_options o;
             o.sweeps = {1, 2, 3, 9};
             rlload::recording::open("good.rl").write_text("t.txt", o);
         },
         "No such sweep 9, number of sweeps=4.", other, 0},
        {[] { rlload::recording::open("good.rl").write_text("nowhere/t.txt"); },
         "Error in opening outputfile nowhere/t.txt  :  Exiting.", rlload::error_kind::not_found, ENOENT},
        {[] {
             rlload::recording rec = rlload::recording::open("good.rl");
             rec.close();
             rec.read_rows({1}, 0, 0);
         },
         "recording is closed", rlload::error_kind::closed, 0},
        {[] { rlload::recording::open("good.rl").write_rl("good.rl", {}); }, "", rlload::error_kind::exists, 0},
    };
    write_file("good.rl,510", "x");
    std::string exists = strfmt(file_exists_text, "good.rl,510");
    table.back().message = exists.substr(0, exists.size() - 1);

    fatal_hook_fn mine = [] { throw fatal_thrown{}; };
    for (const refusal &r : table) {
        std::string what;
        rlload::error_kind kind = other;
        int os_error = -1;
        fatal_hook_fn after = nullptr;
        run_result run = capture_run([&] {
            set_fatal_hook(mine);
            try {
                r.call();
            } catch (const rlload::error &e) {
                what = e.what();
                kind = e.kind();
                os_error = e.os_error();
            }
            after = set_fatal_hook(mine);
        });
        EXPECT_EQ(what, r.message);
        EXPECT_EQ(kind, r.kind) << r.message;
        EXPECT_EQ(os_error, r.os_error) << r.message;
        EXPECT_EQ(run.log, "");  // nothing on standard error
        EXPECT_EQ(run.status, 0); // the run's end came back as the exception, not through the hook
        EXPECT_EQ(after, mine);   // the caller's hook given back
        EXPECT_EQ(sd_count, 0);
        EXPECT_EQ(log_stream, stderr);
        EXPECT_EQ(debug_level, 0);
    }
    EXPECT_EQ(read_file("good.rl,510"), "x");

    run_result after = run_plugin("good.rl -textfile out.txt");
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.log, before.log);
    EXPECT_EQ(read_file("out.txt"), before_text);
}

} // namespace
