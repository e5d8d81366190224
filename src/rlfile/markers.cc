// markers.cc -- marker rows: the rows a block occupies, their recognition in a loaded record,
// and the texts a marker names.
#include "rlfile/markers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ends.h"
#include "core/intval.h"
#include "core/msg.h"
#include "core/numfmt.h"

int32_t sd_count = 0;

void kept_rows_of(const std::vector<row_cut> &cuts, kept_rows *k)
{
    k->at.clear();
    k->before.clear();
    int64_t before = 0;
    for (const row_cut &c : cuts) {
        k->at.push_back(c.start - before);
        k->before.push_back(before);
        before += c.len;
    }
    k->before.push_back(before);
}

int64_t kept_file_row(const kept_rows &k, int64_t d)
{
    // Past every cut that stands at or before it.
    size_t j = (size_t)(std::upper_bound(k.at.begin(), k.at.end(), d) - k.at.begin());
    return d + k.before[j];
}

int32_t calc_sdrow(int32_t ncol, int32_t nsd)
{
    int32_t sdrow;
    if (ncol < 2 || nsd < 0)
        sdrow = 0;
    else if (nsd == 0)
        sdrow = 1;
    else
        sdrow = (int32_t)(((int64_t)nsd + ncol - 2) / (ncol - 1));
    msgf(1, "sdrow=%i\n", sdrow);
    return sdrow;
}

int32_t sd_block_rows(int32_t sdrow, int32_t r, int32_t n)
{
    int32_t c = sdrow < 1 ? 1 : sdrow;
    return c < n - r ? c : n - r;
}

int32_t file_column(const FileInfo *fi, int i)
{
    return fi->ncol_file > 0 ? fi->filecol[i] : i + 1;
}

void clear_marks(FileInfo *fi)
{
    free(fi->marks);
    fi->marks = nullptr;
    fi->nmarks = 0;
}

namespace {

// The first row from r on whose value is a marker's, or n. Nearly every row is data: those are
// passed over sixteen at a time, in a loop the compiler makes a vector compare.
int32_t next_mark(const float *x, int32_t r, int32_t n)
{
    // In binary32, which holds the limit exactly: the same test as the one in double.
    const float mark = (float)SD_MARK;
    for (; n - r >= 16; r += 16) {
        int any = 0;
        for (int i = 0; i < 16; i++)
            any |= x[r + i] >= mark;
        if (any)
            break;
    }
    while (r < n && !(x[r] >= mark))
        r++;
    return r;
}

} // namespace

int32_t sd_mark_rows(FileInfo *fi)
{
    clear_marks(fi);
    if (fi->nsd < 0 || fi->ncol < 1 || file_column(fi, 0) != 1)
        return 0;
    const float *x = fi->col[0].colptr;
    const int32_t n = fi->nrow;
    std::vector<int32_t> rows;
    for (int32_t r = next_mark(x, 0, n); r < n; r = next_mark(x, r, n)) {
        rows.push_back(r);
        r += sd_block_rows(fi->sdrow, r, n);
    }
    const int32_t count = (int32_t)rows.size();
    if (count == 0)
        return 0;
    // Exactly the room they need, in memory the record frees.
    fi->marks = (int32_t *)malloc((size_t)count * sizeof(int32_t));
    if (fi->marks == nullptr)
        no_memory_for_status_data();
    memcpy(fi->marks, rows.data(), (size_t)count * sizeof(int32_t));
    fi->nmarks = count;
    sd_count += count;
    return count;
}

void sd_set_marks(FileInfo *fi, const int32_t *rows, int32_t n)
{
    clear_marks(fi);
    if (n <= 0)
        return;
    fi->marks = (int32_t *)malloc((size_t)n * sizeof(int32_t));
    if (fi->marks == nullptr)
        no_memory_for_status_data();
    memcpy(fi->marks, rows, (size_t)n * sizeof(int32_t));
    fi->nmarks = n;
    sd_count += n;
}

const int32_t *sd_marks(const FileInfo *fi, int32_t *n)
{
    *n = fi->marks ? fi->nmarks : 0;
    return fi->marks;
}

namespace {

// The first c in the marker's "%g" text (formed in text, NUMFMT_MAX bytes), or 0.
const char *find_in_text(float marker, char c, char *text)
{
    fmt_g32(marker, text);
    return strchr(text, c);
}

} // namespace

bool marker_xcol(float marker, int32_t *xcol)
{
    char text[NUMFMT_MAX];
    const char *p = find_in_text(marker, '.', text);
    if (p == nullptr)
        return false;
    // Past the point and the three digits behind it, as far as the text goes.
    const char *q = p;
    for (int i = 0; i < 4 && *q; i++)
        q++;
    *xcol = int_value(q);
    return true;
}

int32_t marker_sweep(float marker)
{
    char text[NUMFMT_MAX];
    const char *p = find_in_text(marker, '.', text);
    if (p == nullptr)
        return 0;
    int32_t v = 0;
    for (int k = 1; k <= 3 && p[k] >= '0' && p[k] <= '9'; k++)
        v = v * 10 + (p[k] - '0');
    return v;
}

bool marker_type(float marker, int32_t *type)
{
    char text[NUMFMT_MAX];
    const char *e = find_in_text(marker, 'e', text);
    if (e == nullptr)
        return false;
    *type = int_value(e + 1);
    return true;
}
