// textexport.cc -- the -textfile export: a delimited text for the host to import. With status
// data the selected sweeps stand side by side, so that the n-th usable row of every sweep is
// on the n-th line; without status data it is a plain table of every row.
#include "output/textexport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crew.h"
#include "core/ends.h"
#include "core/msg.h"
#include "core/numfmt.h"
#include "core/outbuf.h"
#include "rlfile/markers.h"
#include "statusdata/sdstore.h"

namespace {

// The host's text line end, written on every platform (the stream is binary).
const char EOL[] = "\r\n";

// A row whose row-test value is a marker's or more (or not a number) is no data row. In
// binary32, which holds the limit exactly, so that the test of every row stays a float one.
const float ROW_LIMIT = (float)SD_MARK;

// Width of a "%9g" field; a blank field is this many spaces.
enum { FIELD_WIDTH = 9 };
const char BLANK_FIELD[] = "         ";

// The text is made in jobs of whole lines, each formatted into a buffer of its own and
// written in order; with worker threads the jobs are formatted side by side (see
// write_jobs). A job holds about JOB_BYTES of text. Inside a job the sweeps side by side are
// formatted a tile of lines at a time, staging at most STAGE_VALUES values per formatter.
enum { JOB_BYTES = 1 << 21, STAGE_VALUES = 1 << 18 };

// The longest text of a field ("-1.23457e+038", wider than the padding), separator aside,
// and the room that the stores of the last field reach beyond it (see fmt_g32_row).
enum { FIELD_MAX = 13, FIELD_ROOM = NUMFMT_MAX + FIELD_WIDTH };

// How many sweeps ahead of the one being gathered its rows are fetched.
enum { PREFETCH_SWEEPS = 2 };

// A hint that the line holding p is wanted soon.
inline void prefetch(const void *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// What a listed sweep shows on a line, beside the row of a data block: an empty block (no
// usable row was left) or a blank block (the sweep ended on an earlier line).
const int32_t SHOW_EMPTY = -1, SHOW_BLANK = -2;

// A text as the host's text file holds it: every line feed written CR LF.
std::string host_text(const char *s)
{
    std::string out;
    for (; *s; s++) {
        if (*s == '\n')
            out += EOL;
        else
            out += *s;
    }
    return out;
}

// Completes an empty column list to every column, or checks each entry (1-based) against ncol.
void settle_columns(IndexList *oc, int32_t ncol)
{
    int32_t bad;
    if (!complete_list(oc, ncol, &bad))
        no_such_column(bad, ncol, false);
}

// A listed sweep: its rows, the lines it takes part in (the last of them the one on which it
// ends), and where its cursor stands at the start of every job's first line among them.
struct sweep_plan {
    int32_t first, last;
    int64_t lines;
    std::vector<int32_t> cursor; // at line n * job_lines, n from 0
};

// What every job reads and none changes while the jobs run.
struct text_layout {
    const FileInfo *fi;
    const float *const *cols;
    int ncols;
    const char *sep;
    size_t seplen;
    bool sweeps;    // the sweeps side by side (else the plain table)
    int nswp;       // listed sweeps
    int nf;         // fields of a data block
    int32_t sditem; // the status item in front of each data block, or -1
    float **stage;  // one stage of STAGE_VALUES values per formatter
    int32_t job_lines;    // lines (or rows) a job
    int64_t total;        // lines (or rows) of the export
    sweep_plan *plan;     // the sweeps, nswp of them
};

// One job: which lines, and their text. A planning job follows the sweeps plan_from to
// plan_to - 1 instead.
struct text_job {
    bool planning;
    int plan_from, plan_to;
    int64_t n;               // the job's number: lines n * job_lines on
    int lines;               // lines (rows) it holds
    int32_t *shown;          // the sweeps: line j, sweep k at [k * stride + j]: a row or SHOW_*
    int stride;              // lines a job can hold
    char *out;               // the text, len bytes
    size_t len;
};

inline char *put_bytes(char *p, const char *s, size_t n)
{
    if (n == 1)
        *p = *s;
    else
        std::memcpy(p, s, n);
    return p + n;
}

// The plain table: one line per row, "%g" fields joined by the separator.
void format_table(const text_layout &t, text_job *job)
{
    char *p = job->out;
    float v[MAX_COLS];
    const int32_t first = (int32_t)(job->n * t.job_lines);
    for (int32_t r = first; r < first + job->lines; r++) {
        for (int c = 0; c < t.ncols; c++)
            v[c] = t.cols[c][r];
        p += fmt_g32_row(v, 1, t.ncols - 1, 0, t.sep, t.seplen, p);
        p += fmt_g32_row(v + t.ncols - 1, 1, 1, 0, EOL, 2, p);
    }
    job->len = (size_t)(p - job->out);
}

// The lines of the sweeps side by side that the job's shown rows name. Every block is
// followed by the separator: a data block is its fields in "%9g" joined by the separator; a
// blank block as many blank fields; an empty block nothing.
//
// The sweeps lie far apart in the data block, so a line read value by value touches as many
// distant places as there are sweeps times columns, for every line: each value a cache miss
// and, with hundreds of sweeps, a TLB miss, which cost more than the formatting. So the
// lines are made a tile at a time: each field of each sweep is gathered for the tile's lines
// into a stage, sweep by sweep and field by field, which reads the neighbouring rows of each
// column in one run and writes the stage in order; the lines are then formatted from the
// stage, whose few hundred kilobytes stay in the cache.
void format_sweeps(const text_layout &t, text_job *job, float *stage)
{
    const int nswp = t.nswp, nf = t.nf, ncols = t.ncols;
    const int per_line = nswp * nf;
    const int stride = job->stride;
    int tile = STAGE_VALUES / per_line;
    tile = tile < 1 ? 1 : tile > job->lines ? job->lines : tile;
    char *p = job->out;

    for (int j0 = 0; j0 < job->lines; j0 += tile) {
        const int lines = job->lines - j0 < tile ? job->lines - j0 : tile;
        // Field f of sweep k on line j at stage[(k * nf + f) * lines + j].
        for (int k = 0; k < nswp; k++) {
            const int32_t *sh = job->shown + (size_t)k * stride + j0;
            // The rows of a sweep further on are fetched while this one is gathered, so that
            // its runs of rows arrive together rather than one miss after the other.
            if (k + PREFETCH_SWEEPS < nswp) {
                const int32_t *ah = job->shown + (size_t)(k + PREFETCH_SWEEPS) * stride + j0;
                int32_t from = -1, to = -1;
                for (int j = 0; j < lines; j++)
                    if (ah[j] >= 0) {
                        from = from < 0 ? ah[j] : from;
                        to = ah[j];
                    }
                for (int c = 0; c < ncols && from >= 0; c++) {
                    for (int32_t r = from; r <= to; r += 16)
                        prefetch(t.cols[c] + r);
                    prefetch(t.cols[c] + to);
                }
            }
            float *dst = stage + (size_t)k * nf * lines;
            if (t.sditem >= 0) {
                for (int j = 0; j < lines; j++)
                    if (sh[j] >= 0)
                        dst[j] = sd_value_at(sh[j], t.sditem, t.fi->nsd);
                dst += lines;
            }
            for (int c = 0; c < ncols; c++, dst += lines) {
                const float *col = t.cols[c];
                for (int j = 0; j < lines; j++)
                    if (sh[j] >= 0)
                        dst[j] = col[sh[j]];
            }
        }

        for (int j = 0; j < lines; j++) {
            for (int k = 0; k < nswp; k++) {
                // The fields within a block are joined by the separator and the block is
                // followed by it: every field with its separator.
                int32_t show = job->shown[(size_t)k * stride + j0 + j];
                if (show >= 0) {
                    p += fmt_g32_row(stage + (size_t)k * nf * lines + j, (size_t)lines, nf, FIELD_WIDTH, t.sep,
                                     t.seplen, p);
                } else if (show == SHOW_BLANK) {
                    // A blank block has the fields of a data block, all blank.
                    for (int f = 0; f < nf; f++) {
                        p = put_bytes(p, BLANK_FIELD, FIELD_WIDTH);
                        p = put_bytes(p, t.sep, t.seplen);
                    }
                } else {
                    p = put_bytes(p, t.sep, t.seplen);
                }
            }
            p = put_bytes(p, EOL, 2);
        }
    }
    job->len = (size_t)(p - job->out);
}

// Follows a sweep from its cursor *c (L its last row) for at most max lines, the export's
// rule: each line shows the sweep's next usable row (a row whose first column is below 1e10),
// or nothing when it has none left (an empty block), and the sweep ends on the line on which
// its cursor passes its last row; from the next line on it shows a blank block. Returns the
// lines it took part in. sh, when given, receives what each of them shows; cp, when given,
// the cursor at the start of each line that is the first of a job (every `every` lines).
int64_t follow_sweep(const float *test, int32_t *c, int32_t L, int64_t max, int32_t *sh, std::vector<int32_t> *cp,
                     int32_t every)
{
    // The cursor in a register: the stores into shown could otherwise be its own.
    int32_t r = *c;
    int64_t j = 0;
    for (int32_t to_cp = 0; j < max; j++) {
        if (cp && to_cp-- == 0) {
            cp->push_back(r);
            to_cp = every - 1;
        }
        int32_t show = SHOW_EMPTY;
        while (r <= L) {
            int32_t at = r++;
            if (test[at] < ROW_LIMIT) {
                show = at;
                break;
            }
        }
        if (sh)
            sh[j] = show;
        if (r > L) {
            j++;
            break;
        }
    }
    *c = r;
    return j;
}

// A planning job: each of its sweeps followed to its end, so that any job can then find its
// own lines without the ones before it.
void plan_sweeps(const text_layout &t, const text_job *job)
{
    const float *test = t.fi->col[0].colptr;
    for (int k = job->plan_from; k < job->plan_to; k++) {
        sweep_plan &sp = t.plan[k];
        int32_t c = sp.first;
        sp.lines = follow_sweep(test, &c, sp.last, INT64_MAX, nullptr, &sp.cursor, t.job_lines);
    }
}

// What each listed sweep shows on the job's lines: its rows from the cursor the plan holds for
// the job's first line, blank blocks once it has ended.
void job_lines(const text_layout &t, text_job *job)
{
    const int64_t j0 = job->n * t.job_lines;
    const float *test = t.fi->col[0].colptr;
    for (int k = 0; k < t.nswp; k++) {
        const sweep_plan &sp = t.plan[k];
        int32_t *sh = job->shown + (size_t)k * job->stride;
        int64_t j = 0;
        if (j0 < sp.lines) {
            int32_t c = sp.cursor[(size_t)job->n];
            j = follow_sweep(test, &c, sp.last, job->lines, sh, nullptr, 0);
        }
        for (; j < job->lines; j++)
            sh[j] = SHOW_BLANK;
    }
}

void format_job(void *arg, void *j, int worker)
{
    const text_layout &t = *(const text_layout *)arg;
    text_job *job = (text_job *)j;
    if (job->planning) {
        plan_sweeps(t, job);
    } else if (t.sweeps) {
        job_lines(t, job);
        format_sweeps(t, job, t.stage[worker]);
    } else {
        format_table(t, job);
    }
}

// What a job needs, allocated once for the whole export: the jobs' buffers and the stages.
struct job_store {
    std::vector<text_job> jobs;
    std::vector<char *> blocks;
    std::vector<float *> stages; // taken from blocks too
    ~job_store()
    {
        for (char *b : blocks)
            free(b);
    }
    void *take(size_t bytes)
    {
        void *b = malloc(bytes);
        if (b == nullptr)
            no_memory_for_buffer();
        blocks.push_back((char *)b);
        return b;
    }
};

// Rows of the sweeps that one planning job follows, about.
enum { PLAN_ROWS = 1 << 18 };

// Runs jobs 0 to n - 1 that set(job, i) describes, on the crew when there is one, else on
// this thread; each finished job goes to done(job), in order.
template <class Set, class Done>
void run_jobs(crew *c, text_layout &t, job_store &store, int64_t n, Set set, Done done)
{
    const int64_t slots = (int64_t)store.jobs.size();
    for (int64_t handed = 0, taken = 0; taken < n;) {
        text_job *job;
        if (c) {
            for (; handed < n && handed - taken < slots; handed++) {
                text_job *j = &store.jobs[(size_t)(handed % slots)];
                set(j, handed);
                crew_submit(c, j);
            }
            job = (text_job *)crew_collect(c);
        } else {
            job = &store.jobs[0];
            set(job, taken);
            format_job(&t, job, 0);
        }
        taken++;
        done(job);
    }
}

// Every line of the export, in jobs of job_lines lines (or rows), formatted side by side by
// worker threads when the export is large enough to give each of them work, and written in
// order on this thread. The workers also find the lines of each job: the sweeps are first
// followed to their ends a few at a time (planning jobs), which tells the lines of the export
// and where every sweep stands at the start of every job. The bytes are those of one thread
// doing every job in turn, which is what happens with RLLOAD_THREADS=1.
void write_jobs(outbuf *ob, text_layout &t, size_t line_max)
{
    int threads = crew_threads();
    // The lines of the sweeps are not known before they are followed: the longest sweep bounds them.
    int64_t jobs_wanted = (t.total + t.job_lines - 1) / t.job_lines;
    if (jobs_wanted < threads)
        threads = (int)(jobs_wanted > 1 ? jobs_wanted : 1);
    // One huge line per job (a long separator times many sweeps): one formatter, one buffer.
    if ((size_t)t.job_lines * line_max > (size_t)JOB_BYTES * 2)
        threads = 1;

    const int nslots = threads > 1 ? threads + 2 : 1;
    job_store store;
    store.jobs.resize((size_t)nslots);
    for (text_job &j : store.jobs) {
        j.out = (char *)store.take((size_t)t.job_lines * line_max + FIELD_ROOM);
        j.shown = t.sweeps ? (int32_t *)store.take((size_t)t.job_lines * t.nswp * sizeof(int32_t)) : nullptr;
        j.stride = t.job_lines;
    }
    if (t.sweeps)
        for (int i = 0; i < threads; i++)
            store.stages.push_back((float *)store.take(STAGE_VALUES * sizeof(float)));
    t.stage = store.stages.data();

    crew_guard g;
    if (threads > 1)
        g.c = crew_start(threads, nslots, format_job, &t);

    if (t.sweeps) {
        // Planning jobs of about PLAN_ROWS rows of whole sweeps each, in list order.
        std::vector<int> from(1, 0);
        int64_t in_job = 0;
        for (int k = 0; k < t.nswp; k++) {
            in_job += (int64_t)t.plan[k].last - t.plan[k].first + 1;
            if (in_job >= PLAN_ROWS && k + 1 < t.nswp) {
                from.push_back(k + 1);
                in_job = 0;
            }
        }
        from.push_back(t.nswp);
        run_jobs(
            g.c, t, store, (int64_t)from.size() - 1,
            [&](text_job *j, int64_t i) {
                j->planning = true;
                j->plan_from = from[(size_t)i];
                j->plan_to = from[(size_t)i + 1];
            },
            [](text_job *) {});
        t.total = 0;
        for (int k = 0; k < t.nswp; k++)
            t.total = t.plan[k].lines > t.total ? t.plan[k].lines : t.total;
    }

    run_jobs(
        g.c, t, store, (t.total + t.job_lines - 1) / t.job_lines,
        [&](text_job *j, int64_t i) {
            j->planning = false;
            j->n = i;
            j->lines = (int)std::min<int64_t>(t.job_lines, t.total - i * t.job_lines);
        },
        [&](text_job *j) { outbuf_write(ob, j->out, j->len); });
}

} // namespace

void write_textfile(FILE *fp, FileInfo *fi, IndexList *oc_list, IndexList *os_list,
                    const char *delim, const char *sep, int32_t sditem)
{
    settle_columns(oc_list, fi->ncol);

    if (debug_level >= 1) {
        msgf(1, "Permutation of columns:\n");
        for (int32_t i = 0; i < oc_list->count; i++)
            log_direct("perm[%li]=%d ", i, oc_list->entries[i]);
        log_direct("\n");
        if (delim)
            log_direct("delim=%s\n", delim);
    }

    const float *cols[MAX_COLS];
    int ncols = oc_list->count;
    for (int c = 0; c < ncols; c++)
        cols[c] = fi->col[oc_list->entries[c] - 1].colptr;

    // The file is the host's text file: a line feed that the separator or the delimiter line
    // carries ends a line like any other, so it is written CR LF too.
    std::string host_sep = host_text(sep);
    std::string host_delim = delim ? host_text(delim) : std::string();
    if (delim)
        delim = host_delim.c_str();

    outbuf ob(fp);
    text_layout t;
    t.fi = fi;
    t.cols = cols;
    t.ncols = ncols;
    t.sep = host_sep.data();
    t.seplen = host_sep.size();
    t.sweeps = false;
    t.nswp = 0;
    t.nf = ncols;
    t.sditem = -1;
    t.stage = nullptr;
    t.plan = nullptr;
    // A field and its separator; what one line can take at most.
    const size_t field_max = FIELD_MAX + t.seplen;

    // Once the sweeps were looked for nsweeps is never below 0; a record never looked at
    // has no sweeps to lay side by side either.
    if (fi->nsd < 0 || fi->nsweeps <= 0) {
        // One line per row, every row, whatever its row-test value: without status data
        // nothing marks a row as anything but data.
        msgf(1, "No status data, writing all rows\n");
        if (delim) {
            outbuf_puts(&ob, delim);
            outbuf_puts(&ob, EOL);
        }
        const size_t line_max = (size_t)ncols * field_max + 2;
        t.job_lines = (int32_t)(JOB_BYTES / line_max);
        t.job_lines = t.job_lines < 1 ? 1 : t.job_lines;
        t.total = fi->nrow;
        if (fi->nrow > 0)
            write_jobs(&ob, t, line_max);
        return;
    }

    settle_sweeps(os_list, fi->nsweeps);
    int nswp = os_list->count;
    if (debug_level >= 1) {
        msgf(1, "Sweeps asked for: ");
        for (int k = 0; k < nswp; k++)
            msgf(1, "[%d]", os_list->entries[k]);
        msgf(1, "\n");
    }
    msgf(1, "Locating data to write output-file ....");
    msgf(3, "\nswp(#)\tstart\tend\n");

    std::vector<sweep_plan> plan((size_t)nswp);
    int64_t longest = 0;
    for (int k = 0; k < nswp; k++) {
        int32_t s = os_list->entries[k];
        plan[(size_t)k].first = fi->swpstart[s - 1];
        plan[(size_t)k].last = fi->swpstart[s] - 1;
        longest = std::max(longest, (int64_t)plan[(size_t)k].last - plan[(size_t)k].first + 1);
        msgf(3, "%d\t%li\t%li\n", s, plan[(size_t)k].first, plan[(size_t)k].last);
    }

    t.sweeps = true;
    t.nswp = nswp;
    t.sditem = sditem;
    t.nf = ncols + (sditem >= 0 ? 1 : 0);
    t.plan = plan.data();
    const size_t line_max = (size_t)nswp * (size_t)t.nf * field_max + 2;
    t.job_lines = (int32_t)(JOB_BYTES / line_max);
    t.job_lines = t.job_lines < 1 ? 1 : t.job_lines;
    // A sweep shows a row on each line until its rows run out, and the line after its last
    // row ends it: the longest sweep bounds the lines, which the planning settles. The room
    // for each sweep's cursors is taken here, so that the workers allocate nothing.
    t.total = longest + 1;
    for (sweep_plan &sp : plan)
        sp.cursor.reserve((size_t)(((int64_t)sp.last - sp.first + 1) / t.job_lines + 2));
    write_jobs(&ob, t, line_max);

    msgf(1, "Done.\n");
}
