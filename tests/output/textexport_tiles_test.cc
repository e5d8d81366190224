// textexport_tiles_test.cc -- the sweeps side by side on records with many sweeps and many
// lines, so that the export's tiles of lines start and end at every kind of place: inside a
// sweep, where a sweep ends, where a sweep runs out of usable rows, on the last line. The
// records go through the status-data removal first, as in a run, and the text is compared
// with a straightforward line-by-line export kept here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "entry/numfmt.h"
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
    IndexList ocl = make_list(oc, COL_LIST_CAP, !oc.empty());
    IndexList osl = make_list(os, SWP_LIST_CAP, !os.empty());

    FILE *fp = tmpfile();
    rr = capture_run([&] { write_textfile(fp, &m.fi, &ocl, &osl, nullptr, "\t", c.sditem); });
    std::string text = stream_text(fp);
    fclose(fp);
    ASSERT_EQ(rr.status, 0) << rr.log;

    if (oc.empty())
        for (int k = 1; k <= c.ncol; k++)
            oc.push_back(k);
    if (os.empty())
        for (int s = 1; s <= c.sweeps; s++)
            os.push_back(s);
    std::string want = line_by_line(&m.fi, oc, os, "\t", c.sditem);
    ASSERT_EQ(text.size(), want.size());
    EXPECT_TRUE(text == want) << "first difference at byte " << std::mismatch(text.begin(), text.end(), want.begin()).first - text.begin();
}

const tile_case tile_cases[] = {
    {"forty sweeps: full tiles of 64 lines", 40, 300, 3, -1, 1, false},
    {"three hundred sweeps with the item column: tiles of a few dozen lines", 300, 150, 3, 1, 1, false},
    {"every third of them, one column", 300, 200, 3, 0, 3, true},
    {"a thousand lines of one sweep", 1, 1000, 2, -1, 1, false},
    {"nine hundred sweeps of eight columns and the item: tiles of eight lines", 900, 12, 8, 0, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextTiles, ::testing::ValuesIn(tile_cases));

} // namespace
