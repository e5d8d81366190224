// read.cc -- the reading API's reads of values: data rows mapped to the file rows around them
// (the rows of stored status-data blocks skipped), each column read with its own rule through
// colread, rows laid out one after another in the caller's array; large reads spread over the
// crew's threads.
#include <algorithm>

#include "api/impl.h"
#include "core/crew.h"
#include "core/msgfmt.h"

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

// A file that no longer holds the rows its header promised when it was opened.
void fail(const recording::impl &p, int rc)
{
    if (rc == COLREAD_SEEK_FAILED)
        throw rlload::error(strfmt("Problem seeking data for file %s!", p.path), rlload::error_kind::damaged);
    throw rlload::error(strfmt("Unexpected end of file %s", p.path), rlload::error_kind::damaged);
}

// One worker's share of a read: whole pieces of rows, their values at out.
struct read_job {
    int64_t first, count;
    float *out;
    int rc;
};

struct read_plan {
    const recording::impl *p;
    const std::vector<col_rule> *rules;
};

void read_work(void *arg, void *job, int)
{
    const read_plan *r = (const read_plan *)arg;
    read_job *j = (read_job *)job;
    j->rc = read_range(*r->p, *r->rules, r->p->fp, j->first, j->count, j->out);
}

void read_data(recording::impl &p, const std::vector<int> &cols, int64_t first, int64_t count, float *out)
{
    std::vector<col_rule> rules;
    for (int c : cols)
        rules.push_back(col_rule_for(p.in.get(), p.perm[(size_t)c - 1] - 1, p.sd, p.marks.data(),
                                     (int32_t)p.marks.size()));
    // The recording stays open while it is read: reads share its lock, which close takes
    // alone. Every thread reads the one open file at its own places, so the reads need no
    // other lock and no other stream.
    std::shared_lock<std::shared_mutex> lock(p.read_lock);
    rlload_api::check_open(p);
    if (count <= 0 || rules.empty())
        return;
    int64_t values = count * (int64_t)rules.size();
    int64_t nthreads = std::min<int64_t>(crew_threads(), values / rlload_api::thread_values);
    nthreads = std::min<int64_t>(nthreads, count / PIECE_ROWS);
    read_plan plan{&p, &rules};
    std::vector<read_job> jobs;
    crew_guard g;
    if (nthreads > 1) {
        int64_t pieces = (count + PIECE_ROWS - 1) / PIECE_ROWS;
        for (int64_t t = 0; t < nthreads; t++) {
            int64_t a = pieces * t / nthreads * PIECE_ROWS;
            int64_t b = std::min(count, pieces * (t + 1) / nthreads * PIECE_ROWS);
            jobs.push_back(read_job{first + a, b - a, out + a * (int64_t)rules.size(), COLREAD_OK});
        }
        g.c = crew_start_apart((int)nthreads, (int)nthreads, read_work, &plan);
    }
    // No worker (a small read, or none could be started): the calling thread reads it all.
    if (g.c == nullptr) {
        jobs.assign(1, read_job{first, count, out, COLREAD_OK});
        read_work(&plan, &jobs[0], 0);
    } else {
        for (read_job &j : jobs)
            crew_submit(g.c, &j);
        for (size_t i = 0; i < jobs.size(); i++)
            crew_collect(g.c);
    }
    for (const read_job &j : jobs)
        if (j.rc != COLREAD_OK)
            fail(p, j.rc);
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
