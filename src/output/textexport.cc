// textexport.cc -- the -textfile export: a delimited text for the host to import. With status
// data the selected sweeps stand side by side, so that the n-th usable row of every sweep is
// on the n-th line; without status data it is a plain table of every row.
#include "output/textexport.h"

#include <cstring>
#include <string>

#include "entry/fatal.h"
#include "entry/msg.h"
#include "entry/numfmt.h"
#include "output/outbuf.h"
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

// The sweeps side by side are written a tile of lines at a time (see write_sweeps). A tile
// stages at most STAGE_VALUES values and TILE_LINES lines.
enum { STAGE_VALUES = 1 << 16, TILE_LINES = 64 };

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

// The stage and the rows shown, per tile: static, so that there is nothing to fail to
// allocate (the export runs on one thread, never re-entered).
float stage[STAGE_VALUES];
int32_t shown[STAGE_VALUES];

struct text_out {
    outbuf *ob;
    const char *sep;
    size_t seplen;
};

inline void put_sep(text_out &t)
{
    if (t.seplen == 1)
        outbuf_putc(t.ob, *t.sep);
    else
        outbuf_put(t.ob, t.sep, t.seplen);
}

// "%g", written straight into the buffer.
inline void put_g(text_out &t, float v)
{
    char *p = outbuf_room(t.ob, NUMFMT_MAX);
    t.ob->len += fmt_g32(v, p);
}

// "%9g": padded on the left to nine characters, never cut.
inline void put_g9(text_out &t, float v)
{
    char *p = outbuf_room(t.ob, NUMFMT_MAX + FIELD_WIDTH);
    t.ob->len += fmt_gw32(v, FIELD_WIDTH, p);
}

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
        fatal_msg("No such column %d, number of columns=%d.\n", bad, ncol);
}

// An empty sweep list, or one with exactly as many entries as there are sweeps, selects
// every sweep; the entries of such a list are not looked at.
void settle_sweeps(IndexList *os, int32_t nsweeps)
{
    int32_t bad;
    if (os->count == nsweeps)
        fill_list(os, nsweeps);
    else if (!complete_list(os, nsweeps, &bad))
        fatal_msg("No such sweep %d, number of sweeps=%d.\n", bad, nsweeps);
}

// One line per row, every row, whatever its row-test value: without status data nothing
// marks a row as anything but data.
void write_table(text_out &t, const FileInfo *fi, const float *const *cols, int ncols,
                 const char *delim)
{
    msgf(1, "No status data, writing all rows\n");
    if (delim) {
        outbuf_puts(t.ob, delim);
        outbuf_puts(t.ob, EOL);
    }
    for (int32_t r = 0; r < fi->nrow; r++) {
        put_g(t, cols[0][r]);
        for (int c = 1; c < ncols; c++) {
            put_sep(t);
            put_g(t, cols[c][r]);
        }
        outbuf_put(t.ob, EOL, 2);
    }
}

// The lines of the sweeps side by side. Line n holds, for each listed sweep, its n-th usable
// row (a row whose first column is below 1e10), or a blank block once the sweep has ended,
// or nothing when the sweep ran out of usable rows on that very line; every block is
// followed by the separator. The lines go on until a line ends with no sweep left active.
//
// The sweeps lie far apart in the data block, so a line read value by value touches as many
// distant places as there are sweeps times columns, for every line: each value a cache miss
// and, with hundreds of sweeps, a TLB miss, which cost more than the formatting. So the
// lines are made a tile at a time: for each sweep its rows on the tile's lines are found and
// each column's values for them gathered, a short run of neighbouring rows at a time, into
// a stage laid out line by line; then the lines are formatted from the stage.
void write_sweeps(text_out &t, const FileInfo *fi, const float *const *cols, int ncols, int nswp,
                  int32_t *cursor, const int32_t *last, bool *active, int32_t sditem)
{
    const float *test = fi->col[0].colptr;
    const bool with_sd = sditem >= 0;
    const int nf = ncols + (with_sd ? 1 : 0); // fields of a data block
    const int per_line = nswp * nf;
    int tile = STAGE_VALUES / per_line;
    tile = tile < 1 ? 1 : tile > TILE_LINES ? TILE_LINES : tile;

    bool more = true;
    while (more) {
        // What each sweep shows on each line of the tile, and the values of those rows,
        // gathered column by column. While one sweep is gathered the rows of the next are
        // fetched ahead, so that its short runs of rows arrive together rather than one miss
        // after the other.
        bool some_active[TILE_LINES] = {};
        for (int k = 0; k < nswp; k++) {
            if (k + 1 < nswp && active[k + 1]) {
                int32_t from = cursor[k + 1];
                int32_t to = from + tile < last[k + 1] ? from + tile : last[k + 1];
                for (int32_t r = from; r <= to; r += 16) {
                    prefetch(test + r);
                    for (int c = 0; c < ncols; c++)
                        prefetch(cols[c] + r);
                }
            }
            for (int j = 0; j < tile; j++) {
                int32_t show = SHOW_BLANK;
                if (active[k]) {
                    show = SHOW_EMPTY;
                    while (cursor[k] <= last[k]) {
                        int32_t r = cursor[k]++;
                        if (test[r] < ROW_LIMIT) {
                            show = r;
                            break;
                        }
                    }
                    if (cursor[k] > last[k])
                        active[k] = false;
                    else
                        some_active[j] = true;
                }
                shown[j * nswp + k] = show;
            }
            if (with_sd)
                for (int j = 0; j < tile; j++) {
                    int32_t r = shown[j * nswp + k];
                    if (r >= 0)
                        stage[(j * nswp + k) * nf] = sd_value_at(r, sditem, fi->nsd);
                }
            for (int c = 0; c < ncols; c++) {
                const float *col = cols[c];
                float *dst = stage + k * nf + (nf - ncols) + c;
                for (int j = 0; j < tile; j++) {
                    int32_t r = shown[j * nswp + k];
                    if (r >= 0)
                        dst[j * per_line] = col[r];
                }
            }
        }
        int lines = tile;
        for (int j = 0; j < tile; j++) {
            if (!some_active[j]) {
                lines = j + 1;
                more = false;
                break;
            }
        }

        for (int j = 0; j < lines; j++) {
            for (int k = 0; k < nswp; k++) {
                int32_t show = shown[j * nswp + k];
                if (show >= 0) {
                    const float *v = stage + j * per_line + k * nf;
                    put_g9(t, v[0]);
                    for (int f = 1; f < nf; f++) {
                        put_sep(t);
                        put_g9(t, v[f]);
                    }
                } else if (show == SHOW_BLANK) {
                    // A blank block has the fields of a data block, all blank.
                    outbuf_put(t.ob, BLANK_FIELD, FIELD_WIDTH);
                    for (int f = 1; f < nf; f++) {
                        put_sep(t);
                        outbuf_put(t.ob, BLANK_FIELD, FIELD_WIDTH);
                    }
                }
                put_sep(t);
            }
            outbuf_put(t.ob, EOL, 2);
        }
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
    text_out t{&ob, host_sep.data(), host_sep.size()};

    // Once the sweeps were looked for nsweeps is never below 0; a record never looked at
    // has no sweeps to lay side by side either.
    if (fi->nsd < 0 || fi->nsweeps <= 0) {
        write_table(t, fi, cols, ncols, delim);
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
    for (int k = 0; k < nswp; k++) {
        int32_t s = os_list->entries[k];
        cursor[k] = fi->swpstart[s - 1];
        last[k] = fi->swpstart[s] - 1;
        active[k] = true;
        msgf(3, "%d\t%li\t%li\n", s, cursor[k], last[k]);
    }

    write_sweeps(t, fi, cols, ncols, nswp, cursor, last, active, sditem);

    msgf(1, "Done.\n");
}
