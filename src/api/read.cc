// read.cc -- the reading API's reads of values: data rows mapped to the file rows around them
// (the rows of stored status-data blocks skipped), each column read with its own rule through
// colread, rows laid out one after another in the caller's array; large reads spread over
// threads, each with the file opened on its own.
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "api/impl.h"
#include "core/textfmt.h"
#include "platform/platform.h"

using rlload::recording;

int64_t rlload_api::thread_values = rlload_api::THREAD_VALUES;

namespace {

// Rows per piece of a read: every column's values of a piece are read before the next piece,
// so that the piece of the caller's array they land in stays in the cache.
const int64_t PIECE_ROWS = 16384;

// Data rows [first, first + count) of every asked column into out (ncols values a row), from
// fp, a piece at a time. Returns a colread status.
int read_range(const recording::impl &p, const std::vector<col_rule> &rules, FILE *fp, int64_t first,
               int64_t count, float *out)
{
    const ptrdiff_t stride = (ptrdiff_t)rules.size();
    for (int64_t at = 0; at < count; at += PIECE_ROWS) {
        int64_t n = std::min(PIECE_ROWS, count - at);
        int64_t f0 = p.file_row(first + at);
        int64_t f1 = p.file_row(first + at + n - 1) + 1;
        for (size_t j = 0; j < rules.size(); j++) {
            int rc = col_read(fp, p.in.get(), rules[j], (int32_t)f0, (int32_t)(f1 - f0), p.cuts.data(),
                              (int32_t)p.cuts.size(), out + at * stride + (ptrdiff_t)j, stride);
            if (rc != COLREAD_OK)
                return rc;
        }
    }
    return COLREAD_OK;
}

// The same file as the one opened: a read on another stream must not see another file that
// has taken its name since.
bool same_file(FILE *a, FILE *b)
{
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A file that no longer holds the rows its header promised when it was opened.
void fail(const recording::impl &p, int rc)
{
    if (rc == COLREAD_SEEK_FAILED)
        throw rlload::error(strfmt("Problem seeking data for file %s!", p.path), rlload::error_kind::damaged);
    throw rlload::error(strfmt("Unexpected end of file %s", p.path), rlload::error_kind::damaged);
}

void read_data(recording::impl &p, const std::vector<int> &cols, int64_t first, int64_t count, float *out)
{
    std::vector<col_rule> rules;
    for (int c : cols)
        rules.push_back(col_rule_for(p.in.get(), p.perm[(size_t)c - 1] - 1, p.sd, p.marks.data(),
                                     (int32_t)p.marks.size()));
    int64_t values = count * (int64_t)rules.size();
    unsigned hw = std::thread::hardware_concurrency();
    int nthreads = (int)std::min<int64_t>(hw ? hw : 1, values / rlload_api::thread_values);
    nthreads = std::min<int64_t>(nthreads, count / PIECE_ROWS);

    // Whole pieces per thread; each thread its own stream of the same file, opened while the
    // recording cannot be closed.
    std::vector<FILE *> streams;
    struct closer {
        std::vector<FILE *> &s;
        ~closer()
        {
            for (FILE *fp : s)
                fclose(fp);
        }
    } cl{streams};
    {
        std::lock_guard<std::mutex> lock(p.read_lock);
        rlload_api::check_open(p);
        if (count <= 0 || rules.empty())
            return;
        for (int t = 0; nthreads > 1 && t < nthreads; t++) {
            FILE *fp = platform_fopen(p.path.c_str(), "rb");
            if (fp == nullptr || !same_file(fp, p.fp)) {
                if (fp)
                    fclose(fp);
                break;
            }
            streams.push_back(fp);
        }
        if (nthreads <= 1 || (int)streams.size() < nthreads) {
            int rc = read_range(p, rules, p.fp, first, count, out);
            if (rc != COLREAD_OK)
                fail(p, rc);
            return;
        }
    }

    int64_t pieces = (count + PIECE_ROWS - 1) / PIECE_ROWS;
    std::vector<int> status((size_t)nthreads, COLREAD_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; t++) {
        int64_t a = pieces * t / nthreads * PIECE_ROWS;
        int64_t b = std::min(count, pieces * (t + 1) / nthreads * PIECE_ROWS);
        threads.emplace_back([&, t, a, b] {
            status[(size_t)t] = read_range(p, rules, streams[(size_t)t], first + a, b - a,
                                           out + a * (int64_t)rules.size());
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (int rc : status)
        if (rc != COLREAD_OK)
            fail(p, rc);
}

// A read of an open recording, of columns it has.
void check_read(recording::impl &p, const std::vector<int> &cols)
{
    rlload_api::check_open_now(p);
    for (int c : cols)
        if (c < 1 || c > (int)p.perm.size())
            throw rlload::error(strfmt("No such column %d, number of columns=%d.", c, (int)p.perm.size()));
}

// Sweep s (from 1): its first row and the row after its last.
void sweep_span(const recording::impl &p, int s, int64_t *a, int64_t *b)
{
    int n = (int)p.sweeps.size();
    if (s < 1 || s > n)
        throw rlload::error(strfmt("No such sweep %d, number of sweeps=%d.", s, n));
    *a = p.sweeps[(size_t)s - 1];
    *b = s < n ? p.sweeps[(size_t)s] : p.nrow;
}

} // namespace

void recording::read_rows(const std::vector<int> &cols, int64_t first, int64_t count, float *out) const
{
    check_read(*p_, cols);
    if (first < 0 || count < 0 || first > p_->nrow || count > p_->nrow - first)
        throw rlload::error(strfmt("No such rows %li to %li, number of rows=%li.", first, first + count - 1,
                                   p_->nrow));
    read_data(*p_, cols, first, count, out);
}

std::vector<float> recording::read_rows(const std::vector<int> &cols, int64_t first, int64_t count) const
{
    check_read(*p_, cols);
    std::vector<float> v((size_t)(count > 0 ? count : 0) * cols.size());
    read_rows(cols, first, count, v.data());
    return v;
}

int64_t recording::sweep_rows(const std::vector<int> &sweeps) const
{
    int64_t n = 0;
    for (int s : sweeps) {
        int64_t a, b;
        sweep_span(*p_, s, &a, &b);
        n += b - a;
    }
    return n;
}

void recording::read_sweeps(const std::vector<int> &cols, const std::vector<int> &sweeps, float *out) const
{
    check_read(*p_, cols);
    sweep_rows(sweeps); // every sweep checked before anything is read
    for (int s : sweeps) {
        int64_t a, b;
        sweep_span(*p_, s, &a, &b);
        read_data(*p_, cols, a, b - a, out);
        out += (b - a) * (int64_t)cols.size();
    }
}

std::vector<float> recording::read_sweeps(const std::vector<int> &cols, const std::vector<int> &sweeps) const
{
    check_read(*p_, cols);
    std::vector<float> v((size_t)sweep_rows(sweeps) * cols.size());
    read_sweeps(cols, sweeps, v.data());
    return v;
}
