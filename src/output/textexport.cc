// textexport.cc -- the -textfile export: a delimited text for the host to import. With status
// data the selected sweeps stand side by side, so that the n-th usable row of every sweep is
// on the n-th line; without status data it is a plain table of every row.
#include "output/textexport.h"

#include <cstring>

#include "entry/fatal.h"
#include "entry/msg.h"
#include "entry/numfmt.h"
#include "output/outbuf.h"
#include "statusdata/sdstore.h"

namespace {

// The host's text line end, written on every platform (the stream is binary).
const char EOL[] = "\r\n";

// A row whose row-test value is this or more (or not a number) is no data row.
const float ROW_LIMIT = 1e10f;

// Width of a "%9g" field; a blank field is this many spaces.
enum { FIELD_WIDTH = 9 };
const char BLANK_FIELD[] = "         ";

struct text_out {
    outbuf *ob;
    const char *sep;
    size_t seplen;
};

inline void put_sep(text_out &t)
{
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
    char tmp[NUMFMT_MAX];
    int n = fmt_g32(v, tmp);
    char *p = outbuf_room(t.ob, NUMFMT_MAX + FIELD_WIDTH);
    int pad = n < FIELD_WIDTH ? FIELD_WIDTH - n : 0;
    memset(p, ' ', pad);
    memcpy(p + pad, tmp, n);
    t.ob->len += pad + n;
}

// Completes an empty column list to every column, or checks each entry (1-based) against ncol.
void settle_columns(IndexList *oc, int32_t ncol)
{
    if (oc->count <= 0) {
        fill_list(oc, ncol);
        return;
    }
    for (int32_t i = 0; i < oc->count; i++)
        if (oc->entries[i] < 1 || oc->entries[i] > ncol)
            fatal_msg("No such column %d, number of columns=%d.\n", oc->entries[i], ncol);
}

// An empty sweep list, or one with exactly as many entries as there are sweeps, selects
// every sweep; the entries of such a list are not looked at.
void settle_sweeps(IndexList *os, int32_t nsweeps)
{
    if (os->count <= 0 || os->count == nsweeps) {
        fill_list(os, nsweeps);
        return;
    }
    for (int32_t i = 0; i < os->count; i++)
        if (os->entries[i] < 1 || os->entries[i] > nsweeps)
            fatal_msg("No such sweep %d, number of sweeps=%d.\n", os->entries[i], nsweeps);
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

    outbuf ob(fp);
    text_out t{&ob, sep, strlen(sep)};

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

    const float *test = fi->col[0].colptr;
    bool with_sd = sditem >= 0;
    int nactive;
    do {
        nactive = 0;
        for (int k = 0; k < nswp; k++) {
            if (!active[k]) {
                // A blank block has the fields of a data block, all blank.
                outbuf_put(&ob, BLANK_FIELD, FIELD_WIDTH);
                for (int f = with_sd ? 0 : 1; f < ncols; f++) {
                    put_sep(t);
                    outbuf_put(&ob, BLANK_FIELD, FIELD_WIDTH);
                }
            } else {
                // The next usable row, if one is left; none gives an empty block.
                while (cursor[k] <= last[k]) {
                    int32_t r = cursor[k]++;
                    if (test[r] < ROW_LIMIT) {
                        if (with_sd) {
                            put_g9(t, sd_value_at(r, sditem, fi->nsd));
                            put_sep(t);
                        }
                        put_g9(t, cols[0][r]);
                        for (int c = 1; c < ncols; c++) {
                            put_sep(t);
                            put_g9(t, cols[c][r]);
                        }
                        break;
                    }
                }
                if (cursor[k] > last[k])
                    active[k] = false;
                else
                    nactive++;
            }
            put_sep(t);
        }
        outbuf_put(&ob, EOL, 2);
    } while (nactive > 0);

    msgf(1, "Done.\n");
}
