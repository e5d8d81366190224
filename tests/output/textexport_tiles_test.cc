// textexport_tiles_test.cc -- the sweeps side by side on records with many sweeps and many
// lines, so that the export's tiles and jobs of lines start and end at every kind of place:
// inside a sweep, where a sweep ends, where a sweep runs out of usable rows, on the last line.
// The records go through the status-data removal first, as in a run, and the text, made by
// one thread and by several, is compared with a straightforward line-by-line export kept
// here; so is the plain table, in jobs of rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/numfmt.h"
#include "output/memrecord.h"
#include "output/textexport.h"
#include "statusdata/sdstore.h"
#include "support/testutil.h"

namespace {

// The export as its description reads: one line at a time, every listed sweep's next usable
// row or a blank block, a separator after each block, until a line leaves no sweep active.
std::string line_by_line(const FileInfo *fi, const std::vector<int32_t> &oc, const std::vector<int32_t> &os,
                         const std::string &sep, int32_t sditem)
{
    std::string out;
    auto field = [&](float v) {
        char b[NUMFMT_MAX + 16];
        fmt_gw((double)v, 9, b);
        out += b;
    };
    size_t n = os.size();
    std::vector<int32_t> cursor(n), last(n);
    std::vector<bool> active(n, true);
    for (size_t k = 0; k < n; k++) {
        cursor[k] = fi->swpstart[os[k] - 1];
        last[k] = fi->swpstart[os[k]] - 1;
    }
    const float *test = fi->col[0].colptr;
    size_t nf = oc.size() + (sditem >= 0 ? 1 : 0);
    int nactive;
    do {
        nactive = 0;
        for (size_t k = 0; k < n; k++) {
            if (!active[k]) {
                for (size_t f = 0; f < nf; f++)
                    out += (f ? sep : "") + std::string(9, ' ');
            } else {
                while (cursor[k] <= last[k]) {
                    int32_t r = cursor[k]++;
                    if (test[r] < 1e10f) {
                        if (sditem >= 0) {
                            field(sd_value_at(r, sditem, fi->nsd));
                            out += sep;
                        }
                        for (size_t c = 0; c < oc.size(); c++) {
                            if (c)
                                out += sep;
                            field(fi->col[oc[c] - 1].colptr[r]);
                        }
                        break;
                    }
                }
                if (cursor[k] > last[k])
                    active[k] = false;
                else
                    nactive++;
            }
            out += sep;
        }
        out += "\r\n";
    } while (nactive > 0);
    return out;
}

// RLLOAD_THREADS set for as long as it lives.
struct thread_count {
    explicit thread_count(const char *n) { setenv("RLLOAD_THREADS", n, 1); }
    ~thread_count() { unsetenv("RLLOAD_THREADS"); }
};

// The export of fi's columns oc and sweeps os (each empty: not given) is the text want.
void expect_export(FileInfo *fi, const std::vector<int32_t> &oc, const std::vector<int32_t> &os,
                   const std::string &sep, int32_t sditem, const std::string &want)
{
    IndexList ocl = make_list(oc, COL_LIST_CAP, !oc.empty());
    IndexList osl = make_list(os, SWP_LIST_CAP, !os.empty());
    FILE *fp = tmpfile();
    run_result rr = capture_run([&] { write_textfile(fp, fi, &ocl, &osl, nullptr, sep.c_str(), sditem); });
    std::string text = stream_text(fp);
    fclose(fp);
    ASSERT_EQ(rr.status, 0) << rr.log;
    ASSERT_EQ(text.size(), want.size());
    EXPECT_TRUE(text == want) << "first difference at byte "
                              << std::mismatch(text.begin(), text.end(), want.begin()).first - text.begin();
}

struct tile_case {
    const char *what;
    int sweeps;      // sweeps in the record
    int max_rows;    // data rows of a sweep: 0 to this many
    int ncol;
    int32_t sditem;  // -1: no item column
    int sweep_step;  // list every sweep_step-th sweep (1: no list given)
    bool one_column; // list the second column alone
};

void PrintTo(const tile_case &c, std::ostream *os)
{
    *os << c.what;
}

class TextTiles : public ::testing::TestWithParam<tile_case> {
protected:
    void SetUp() override { reset_channel(0); }
    void TearDown() override { sd_reset(); }
};

TEST_P(TextTiles, SameTextAsLineByLine)
{
    const tile_case &c = GetParam();
    const int32_t nsd = c.ncol > 2 ? 2 : 1; // one row a block
    std::mt19937 rng(c.sweeps * 131 + c.max_rows);

    // Each sweep: its marker row with the items, then its rows. A few rows carry a marker
    // below 1e20 or NaN in the first column (they stay in the data, and no line shows them),
    // and some sweeps end in a run of such rows, so that they run out on a line of their own.
    // A sweep of no rows needs a block of another kind after its marker, or the next sweep's
    // marker would continue it.
    std::vector<std::vector<float>> cols(c.ncol);
    auto block = [&](float marker, int s) {
        cols[0].push_back(marker);
        for (int k = 1; k < c.ncol; k++)
            cols[k].push_back(k <= nsd ? (float)(s * 10 + k) : 0.0f);
    };
    for (int s = 0; s < c.sweeps; s++) {
        block(1.00102e20f, s);
        int rows = (int)(rng() % (unsigned)(c.max_rows + 1));
        if (rows == 0)
            block(1.00102e21f, s);
        bool bad_tail = rng() % 4 == 0;
        for (int r = 0; r < rows; r++) {
            float t = r * 0.001f;
            unsigned roll = rng() % 16;
            if (roll == 0 || (bad_tail && r >= rows - 5))
                t = 5e15f;
            else if (roll == 1)
                t = std::numeric_limits<float>::quiet_NaN();
            cols[0].push_back(t);
            for (int k = 1; k < c.ncol; k++)
                cols[k].push_back(s * 1000.0f + r + k * 0.25f);
        }
    }
    mem_record m(cols, nsd);
    m.fi.sdrow = 1;
    sd_mark_rows(&m.fi);
    sd_alloc(nsd);
    run_result rr = capture_run([&] { sd_store_and_remove(&m.fi, nullptr); });
    ASSERT_EQ(rr.status, 0) << rr.log;
    ASSERT_EQ(m.fi.nsweeps, c.sweeps);

    std::vector<int32_t> oc, os;
    if (c.one_column)
        oc = {2};
    if (c.sweep_step > 1)
        for (int s = 1; s <= c.sweeps; s += c.sweep_step)
            os.push_back(s);

    std::vector<int32_t> oc_all = oc, os_all = os;
    if (oc_all.empty())
        for (int k = 1; k <= c.ncol; k++)
            oc_all.push_back(k);
    if (os_all.empty())
        for (int s = 1; s <= c.sweeps; s++)
            os_all.push_back(s);
    std::string want = line_by_line(&m.fi, oc_all, os_all, "\t", c.sditem);

    // One thread formats every job in turn; four format them side by side.
    for (const char *threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("RLLOAD_THREADS=") + threads);
        thread_count tc(threads);
        expect_export(&m.fi, oc, os, "\t", c.sditem, want);
    }
}

const tile_case tile_cases[] = {
    {"forty sweeps of three columns: one job", 40, 300, 3, -1, 1, false},
    {"three hundred sweeps with the item column: jobs of a few dozen lines", 300, 150, 3, 1, 1, false},
    {"every third of them, one column", 300, 200, 3, 0, 3, true},
    {"a thousand lines of one sweep", 1, 1000, 2, -1, 1, false},
    {"nine hundred sweeps of eight columns and the item: jobs of 18 lines", 900, 12, 8, 0, 1, false},
    {"999 sweeps of 23 columns and the item: jobs of six lines", 999, 60, 23, 1, 1, false},
    {"every other of 999 sweeps, one column: jobs of a few hundred lines", 999, 1200, 2, -1, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextTiles, ::testing::ValuesIn(tile_cases));

// Without status data every row is a line of "%g" fields: a table long enough for several
// jobs of rows, with a separator of several characters, by one thread and by several.
TEST_F(TextTiles, PlainTableInJobsOfRows)
{
    const int ncol = 23, nrow = 40000;
    std::vector<std::vector<float>> cols(ncol);
    std::mt19937 rng(5);
    for (int c = 0; c < ncol; c++)
        for (int r = 0; r < nrow; r++) {
            uint32_t bits = rng();
            float v;
            memcpy(&v, &bits, 4); // any pattern: NaN, infinities and subnormals too
            cols[c].push_back(r % 7 == 0 ? v : (float)(r * 0.5 - c));
        }
    mem_record m(cols);
    m.fi.nsweeps = 0;
    const std::string sep = "; ";
    std::string want;
    for (int r = 0; r < nrow; r++)
        for (int c = 0; c < ncol; c++) {
            char b[NUMFMT_MAX];
            fmt_g((double)cols[c][r], b);
            want += b;
            want += c + 1 < ncol ? sep : "\r\n";
        }
    for (const char *threads : {"1", "3"}) {
        SCOPED_TRACE(std::string("RLLOAD_THREADS=") + threads);
        thread_count tc(threads);
        expect_export(&m.fi, {}, {}, sep, -1, want);
    }
}

} // namespace
