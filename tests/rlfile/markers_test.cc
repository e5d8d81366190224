// markers_test.cc -- marker rows: the rows a block occupies, the rows recognised and held by
// their own record, and the three texts a marker names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "rlfile/markers.h"
#include "support/testutil.h"

namespace {

// A loaded record of one or two columns holding the given first-column values, its buffers
// its own (free_fileinfo).
struct marked_record {
    FileInfo fi;
    marked_record(const std::vector<float> &first, int32_t nsd, int32_t sdrow)
    {
        clear_fileinfo(&fi);
        fi.ncol = 2;
        fi.nrow = (int32_t)first.size();
        fi.nsd = nsd;
        fi.sdrow = sdrow;
        fi.dataptr = (float *)calloc(2 * first.size() + 1, sizeof(float));
        fi.col[0].colptr = fi.dataptr;
        fi.col[1].colptr = fi.dataptr + first.size();
        for (size_t r = 0; r < first.size(); r++)
            fi.dataptr[r] = first[r];
    }
    ~marked_record() { free_fileinfo(&fi); }
    std::vector<int32_t> marks() const
    {
        int32_t n;
        const int32_t *mk = sd_marks(&fi, &n);
        return std::vector<int32_t>(mk, mk + n);
    }
};

class MarkersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_channel(1);
        sd_count = 0;
    }
    void TearDown() override
    {
        reset_channel(0);
        sd_count = 0;
    }
};

TEST_F(MarkersTest, RowsPerBlock)
{
    struct {
        int32_t ncol, nsd, sdrow;
    } cases[] = {
        {1, 5, 0}, {0, 0, 0}, {2, -1, 0}, {3, 0, 1}, {1, 0, 0}, {2, 1, 1},  {3, 5, 3},
        {4, 7, 3}, {3, 4, 2}, {23, 60, 3}, {2, 60, 60}, {24, 1, 1}, {23, 22, 1}, {23, 23, 2},
    };
    for (const auto &c : cases) {
        run_result r = capture_run([&] { EXPECT_EQ(calc_sdrow(c.ncol, c.nsd), c.sdrow) << c.ncol << "," << c.nsd; });
        EXPECT_EQ(r.log, "sdrow=" + std::to_string(c.sdrow) + "\n");
    }
}

// Two records marked one after the other keep their own rows: the rows index one data block
// and go with it, so that marking (or storing) another record never changes them.
TEST_F(MarkersTest, MarkerRowsStayWithTheirRecord)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    // Blocks of two rows: the row after a marker is inside its block, even when it reads as
    // a marker; the last block is cut short by the end of the data.
    marked_record a({1, 1.5e20f, 2e20f, 3, 1e10f, 9.99e9f, NaN, 5e25f}, 2, 2);
    marked_record b({1.6e20f, 4}, 0, 1);
    EXPECT_EQ(sd_mark_rows(&a.fi), 3);
    EXPECT_EQ(sd_mark_rows(&b.fi), 1);
    EXPECT_EQ(a.marks(), std::vector<int32_t>({1, 4, 7}));
    EXPECT_EQ(b.marks(), std::vector<int32_t>({0}));
    EXPECT_EQ(sd_count, 4);

    // Marked again: the rows replace the old ones (nothing is counted twice in the record).
    EXPECT_EQ(sd_mark_rows(&a.fi), 3);
    EXPECT_EQ(a.marks(), std::vector<int32_t>({1, 4, 7}));

    // Without status data, or with another file column first, no row is a marker.
    a.fi.nsd = -1;
    EXPECT_EQ(sd_mark_rows(&a.fi), 0);
    EXPECT_TRUE(a.marks().empty());
    a.fi.nsd = 2;
    a.fi.ncol_file = 3;
    a.fi.filecol[0] = 2;
    a.fi.filecol[1] = 3;
    EXPECT_EQ(sd_mark_rows(&a.fi), 0);

    clear_marks(&b.fi);
    EXPECT_TRUE(b.marks().empty());
}

// The three texts a marker names, from its "%g" text. A record never filled holds a marker
// of 0, which names none of them.
TEST_F(MarkersTest, TextsAMarkerNames)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        float marker;
        const char *text; // for the reader of a failure
        bool has_x;
        int32_t x, sweep;
        bool has_type;
        int32_t type;
    } cases[] = {
        {1.00321e21f, "1.00321e+021", true, 21, 3, true, 21},
        {1.5e20f, "1.5e+020", true, 20, 5, true, 20},
        {1.001e21f, "1.001e+021", true, 0, 1, true, 21},
        {1.12345e20f, "1.12345e+020", true, 45, 123, true, 20},
        {1e20f, "1e+020", false, -7, 0, true, 20},
        {1e10f, "1e+010", false, -7, 0, true, 10},
        {0.0f, "0", false, -7, 0, false, -7},
        {inf, "inf", false, -7, 0, false, -7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t x = -7, type = -7;
        EXPECT_EQ(marker_xcol(c.marker, &x), c.has_x);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(marker_sweep(c.marker), c.sweep);
        EXPECT_EQ(marker_type(c.marker, &type), c.has_type);
        EXPECT_EQ(type, c.type);
    }
}

} // namespace
