// comtext.cc -- the command files' text export: the chosen sweeps one after another, each
// run of status rows turned into one delimiter line (or written as data after KEEPSD), values
// in "%g" separated by the separator, bare line feeds.
#include "output/comtext.h"

#include <cstring>

#include "core/ends.h"
#include "core/msg.h"
#include "core/numfmt.h"
#include "output/exists.h"
#include "core/outbuf.h"
#include "output/outfile.h"
#include "rlfile/markers.h"

namespace {

struct line_writer {
    outbuf *ob;
    const float *cols[MAX_COLS]; // the listed columns, in list order
    int ncols;
    const char *sep;
    size_t seplen;

    // The listed columns' values of row r in "%g", separated, and a line feed.
    void data_line(int32_t r)
    {
        for (int i = 0; i < ncols; i++) {
            char *p = outbuf_room(ob, NUMFMT_MAX + seplen + 1);
            size_t n = 0;
            if (i > 0) {
                memcpy(p, sep, seplen);
                n = seplen;
            }
            n += (size_t)fmt_g32(cols[i][r], p + n);
            ob->len += n;
        }
        outbuf_putc(ob, '\n');
    }

    void delim_line(const char *delim)
    {
        outbuf_puts(ob, delim);
        outbuf_putc(ob, '\n');
    }
};

} // namespace

void save_textfile(const char *name, FileInfo *fi, IndexList *c_list, IndexList *s_list,
                   int over, const char *delim, const char *sep)
{
    outfile of;
    create_checked(&of, name, over, "Overwriting existing file.", RULE_MSG);
    msgf(1, "Writing data....\n");
    int32_t bad;
    if (!complete_list(c_list, fi->ncol, &bad))
        no_such_column(bad, fi->ncol, false);
    write_textsweeps(outfile_stream(&of), fi, c_list, s_list, delim, sep);
    outfile_commit(&of);
}

void write_textsweeps(FILE *fp, FileInfo *fi, IndexList *c_list, IndexList *s_list,
                      const char *delim, const char *sep)
{
    if (debug_level >= 1) {
        msgf(1, "Permutations of columns:\n");
        for (int32_t i = 0; i < c_list->count; i++)
            log_direct("perm[%li]=%d ", i, c_list->entries[i]);
        msgf(1, "\n");
        if (delim)
            log_direct("delim=%s\n", delim);
    }

    outbuf ob(fp);
    line_writer lw;
    lw.ob = &ob;
    lw.ncols = c_list->count;
    for (int i = 0; i < lw.ncols; i++)
        lw.cols[i] = fi->col[c_list->entries[i] - 1].colptr;
    lw.sep = sep;
    lw.seplen = strlen(sep);

    if (fi->nsd < 0 || fi->nsweeps == 0) {
        log_direct("No status data, writing all rows\n");
        if (delim)
            lw.delim_line(delim);
        for (int32_t r = 0; r < fi->nrow; r++)
            lw.data_line(r);
        return;
    }

    settle_sweeps(s_list, fi->nsweeps);

    // A row whose test value (first loaded column) is below a marker's is a data row; any
    // other, not a number included, is a status row. Status rows from the end of the sweep
    // starts up never stand for their run's delimiter line.
    const float *test = fi->col[0].colptr;
    log_direct("Processing sweep ");
    for (int32_t i = 0; i < s_list->count; i++) {
        int32_t s = s_list->entries[i];
        log_direct("[%d] ", s);
        // A run of status rows gives at most one delimiter line: the flag is set again only
        // by a data row (or the start of a sweep).
        bool pending = true;
        for (int32_t r = fi->swpstart[s - 1]; r < fi->swpstart[s]; r++) {
            double v = test[r];
            if (v < SD_MARK) {
                lw.data_line(r);
                pending = true;
            } else if (delim == nullptr) {
                lw.data_line(r);
            } else if (pending && v < SD_SWEEP_END) {
                lw.delim_line(delim);
                pending = false;
            }
        }
    }
    log_direct("\n");
}
