// textexport.cc -- the -textfile export: a delimited text for the host to import. With status
// data the selected sweeps stand side by side, so that the n-th usable row of every sweep is
// on the n-th line; without status data it is a plain table of every row.
#include "output/textexport.h"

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
};

// One job: lines in, text out.
struct text_job {
    int32_t first_row, rows; // the plain table: rows first_row to first_row + rows - 1
    int lines;               // the sweeps: lines, and what each sweep shows on each
    int32_t *shown;          // line j, sweep k at [k * stride + j]: a row or SHOW_*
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
    for (int32_t r = job->first_row; r < job->first_row + job->rows; r++) {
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

void format_job(void *arg, void *job, int worker)
{
    const text_layout &t = *(const text_layout *)arg;
    if (t.sweeps)
        format_sweeps(t, (text_job *)job, t.stage[worker]);
    else
        format_table(t, (text_job *)job);
}

// The sweep cursors, advanced line by line on the calling thread: what each listed sweep
// shows on the next lines, at most max_lines of them, into job. Line n holds, for each
// listed sweep, its n-th usable row (a row whose first column is below 1e10), or a blank
// block once the sweep has ended, or nothing when the sweep ran out of usable rows on that
// very line. Returns false once the job holds the last line: the one that ends with no sweep
// left active.
bool next_lines(const text_layout &t, text_job *job, int max_lines, int32_t *cursor, const int32_t *last,
                bool *active)
{
    const float *test = t.fi->col[0].colptr;
    // The lines after which some sweep is still active are the first `keep` lines: the
    // export ends with the line after them, or goes on past this job.
    int keep = 0;
    for (int k = 0; k < t.nswp; k++) {
        int32_t *sh = job->shown + (size_t)k * job->stride;
        int j = 0;
        if (active[k]) {
            // The cursor in a register: the stores into shown could otherwise be its own.
            int32_t c = cursor[k];
            const int32_t L = last[k];
            bool on = true;
            for (; j < max_lines && on; j++) {
                int32_t show = SHOW_EMPTY;
                while (c <= L) {
                    int32_t r = c++;
                    if (test[r] < ROW_LIMIT) {
                        show = r;
                        break;
                    }
                }
                sh[j] = show;
                on = c <= L;
            }
            cursor[k] = c;
            active[k] = on;
            // Active after each of its lines but the one on which it ended.
            int stays = on ? j : j - 1;
            keep = stays > keep ? stays : keep;
        }
        for (; j < max_lines; j++)
            sh[j] = SHOW_BLANK;
    }
    if (keep >= max_lines) {
        job->lines = max_lines;
        return true;
    }
    job->lines = keep + 1;
    return false;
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

// Every line of the export, in jobs of job_lines lines (or rows), formatted side by side by
// worker threads when the export is large enough to give each of them work, and written in
// order on this thread. The bytes are those of one thread formatting every job in turn,
// which is what happens with RLLOAD_THREADS=1.
void write_jobs(outbuf *ob, text_layout &t, int32_t job_lines, int64_t total_lines, size_t line_max,
                int32_t *cursor, const int32_t *last, bool *active)
{
    int threads = crew_threads();
    int64_t jobs_wanted = (total_lines + job_lines - 1) / job_lines;
    if (jobs_wanted < threads)
        threads = (int)(jobs_wanted > 1 ? jobs_wanted : 1);
    // One huge line per job (a long separator times many sweeps): one formatter, one buffer.
    if ((size_t)job_lines * line_max > (size_t)JOB_BYTES * 2)
        threads = 1;

    const int nslots = threads > 1 ? threads + 2 : 1;
    job_store store;
    store.jobs.resize((size_t)nslots);
    for (text_job &j : store.jobs) {
        j.out = (char *)store.take((size_t)job_lines * line_max + FIELD_ROOM);
        j.shown = t.sweeps ? (int32_t *)store.take((size_t)job_lines * t.nswp * sizeof(int32_t)) : nullptr;
        j.stride = job_lines;
    }
    if (t.sweeps)
        for (int i = 0; i < threads; i++)
            store.stages.push_back((float *)store.take(STAGE_VALUES * sizeof(float)));
    t.stage = store.stages.data();

    crew_guard g;
    if (threads > 1)
        g.c = crew_start(threads, nslots, format_job, &t);
    const int slots = g.c ? nslots : 1;

    int32_t row = 0;
    bool more = true;
    long long handed = 0, taken = 0;
    while (more || taken < handed) {
        if (more && handed - taken < slots) {
            text_job *job = &store.jobs[(size_t)(handed % slots)];
            if (t.sweeps) {
                more = next_lines(t, job, job_lines, cursor, last, active);
            } else {
                job->first_row = row;
                job->rows = t.fi->nrow - row < job_lines ? t.fi->nrow - row : job_lines;
                row += job->rows;
                more = row < t.fi->nrow;
            }
            handed++;
            if (g.c) {
                crew_submit(g.c, job);
                continue;
            }
            format_job(&t, job, 0);
        }
        text_job *done = g.c ? (text_job *)crew_collect(g.c) : &store.jobs[(size_t)(taken % slots)];
        taken++;
        outbuf_write(ob, done->out, done->len);
    }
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
        int32_t job_lines = (int32_t)(JOB_BYTES / line_max);
        job_lines = job_lines < 1 ? 1 : job_lines;
        if (fi->nrow > 0)
            write_jobs(&ob, t, job_lines, fi->nrow, line_max, nullptr, nullptr, nullptr);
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

    // At most 999 sweeps: the working state lives on the stack and cannot fail to allocate.
    int32_t cursor[SWP_LIST_CAP], last[SWP_LIST_CAP];
    bool active[SWP_LIST_CAP];
    int64_t longest = 0;
    for (int k = 0; k < nswp; k++) {
        int32_t s = os_list->entries[k];
        cursor[k] = fi->swpstart[s - 1];
        last[k] = fi->swpstart[s] - 1;
        active[k] = true;
        if ((int64_t)last[k] - cursor[k] + 1 > longest)
            longest = (int64_t)last[k] - cursor[k] + 1;
        msgf(3, "%d\t%li\t%li\n", s, cursor[k], last[k]);
    }

    t.sweeps = true;
    t.nswp = nswp;
    t.sditem = sditem;
    t.nf = ncols + (sditem >= 0 ? 1 : 0);
    const size_t line_max = (size_t)nswp * (size_t)t.nf * field_max + 2;
    int32_t job_lines = (int32_t)(JOB_BYTES / line_max);
    job_lines = job_lines < 1 ? 1 : job_lines;
    // A sweep shows a row on each line until its rows run out, and the line after its last
    // row ends it: the longest sweep bounds the lines.
    write_jobs(&ob, t, job_lines, longest + 1, line_max, cursor, last, active);

    msgf(1, "Done.\n");
}
