// rlwriter.cc -- saves a loaded record as a new RL file. The values are written as they are in
// memory (already converted by the reader), every column as five-byte floats with f2 1 and o2
// 0, so that reading the file back gives the same numbers with no further scaling.
#include "output/rlwriter.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "core/ends.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/options.h"
#include "core/outbuf.h"
#include "output/exists.h"
#include "output/outfile.h"
#include "output/rlpieces.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/format.h"

namespace {

const char NAME_SUFFIX[] = ",510";

// A header float with no five-byte form (a factor grown to 2^127 or more when the reader
// folded f2 into f1, say) is refused like a data value: no value is invented.
void put_float(float v, FILE *fp)
{
    if (!write_float(v, fp))
        fatal_log("Value %g in the header has no 5 byte form.\n", v);
}

void put_byte(int b, FILE *fp)
{
    putc(b, fp);
}

// Positions go through long: only the start of the data is ever sought, and the header
// before it is small.
int seek_to(FILE *fp, int64_t pos)
{
    if (pos < 0 || pos > LONG_MAX)
        return -1;
    return fseek(fp, (long)pos, SEEK_SET);
}

} // namespace

void check_rl_name(const char *name)
{
    // Refused as given rather than cut.
    if (strlen(name) + sizeof NAME_SUFFIX > NAME_SIZE)
        name_too_long(name);
}

void save_rlfile(char *name, FileInfo *fi, IndexList *oc_list, int over)
{
    std::unique_ptr<FileInfo> out(new (std::nothrow) FileInfo);
    if (!out)
        fatal_log("Unable to allocate memory for oFileInfo block\n");

    // The suffix goes into the caller's buffer, which later messages then show.
    check_rl_name(name);
    strcat(name, NAME_SUFFIX);

    // The file that is there (the very file the record was read from, perhaps) stays until
    // the new one is whole.
    outfile of;
    create_checked(&of, name, over, "Overwriting existing file.", RULE_LOG);
    FILE *fp = outfile_stream(&of);
    msgf(1, "Writing data....\n");

    int32_t bad;
    if (!complete_list(oc_list, fi->ncol, &bad))
        no_such_column(bad, fi->ncol, true);

    // A whole copy shares the loaded record's data block and header text; it is released
    // alone, never those buffers.
    *out = *fi;
    out->ncol = oc_list->count;
    for (int32_t i = 0; i < out->ncol; i++) {
        out->col[i] = fi->col[oc_list->entries[i] - 1];
        out->col[i].type = TYPE_FLOAT5;
        out->col[i].f2 = 1.0f;
        out->col[i].o2 = 0.0f;
    }

    write_header(fp, out.get());
    // The header reaches the file when the writer seeks back to fill in DOffset; a disk that
    // is full by then is reported as the write error it is, not as a failed seek.
    if (ferror(fp))
        outfile_commit(&of);
    write_data(fp, out.get(), fi, oc_list->entries);
    outfile_commit(&of);
}

void write_header(FILE *fp, FileInfo *out)
{
    msgf(1, "Writing header:\n");
    fwrite(RL_signature, 1, sizeof RL_signature, fp);
    write_int(out->ncol, fp);
    write_int(out->nrow, fp);
    write_int(-1, fp); // DOffset, filled in once the header's end is known
    write_line(out->title, fp);
    write_line(out->label, fp);
    put_float(out->param1, fp);
    put_float(out->param2, fp);

    for (int32_t i = 0; i < out->ncol; i++) {
        const ColumnInfo &c = out->col[i];
        write_line(c.name, fp);
        put_byte(c.type, fp);
        put_float(c.f1, fp);
        put_float(c.o1, fp);
        put_float(c.f2, fp);
        put_float(c.o2, fp);
        put_float(c.extra1, fp);
        put_float(c.extra2, fp);
        put_byte(0, fp);
        put_byte(0, fp);
    }

    // The lines are counted as they are written, so the count byte can never announce a line
    // that is not there; the reader stores at most 255 of them, the width of that byte.
    int32_t nlines = 0;
    int32_t pos = 0;
    while (nlines < out->hdrlines && nlines < 255 && out->hdrtext != nullptr && pos < out->hdrlen) {
        const char *line = out->hdrtext + pos;
        size_t len = strnlen(line, (size_t)(out->hdrlen - pos));
        pos += (int32_t)len + 1;
        nlines++;
    }
    put_byte(nlines, fp);
    pos = 0;
    for (int32_t k = 0; k < nlines; k++) {
        const char *line = out->hdrtext + pos;
        size_t len = strnlen(line, (size_t)(out->hdrlen - pos));
        fwrite(line, 1, len, fp);
        put_byte('\n', fp);
        pos += (int32_t)len + 1;
    }
    put_byte(0, fp);

    write_int(RL_FORMAT_WRITTEN, fp);
    write_int(0, fp);
    write_int(0, fp);

    // A negative nsd (status data off) is written as it is, with no item table.
    write_int(out->nsd, fp);
    int32_t nitems = out->nsd < MAX_SD ? out->nsd : MAX_SD;
    for (int32_t k = 0; k < nitems; k++) {
        const SDItemInfo &it = out->sdinfo[k];
        write_int(it.code, fp);
        put_float(it.f1, fp);
        put_float(it.o1, fp);
        put_float(it.f2, fp);
        put_float(it.o2, fp);
    }
    for (int32_t k = 0; k < nitems; k++)
        write_line(out->sdinfo[k].name, fp);

    int64_t end = platform_tell(fp);
    platform_seek(fp, RL_DOffset_offset, SEEK_SET);
    write_int((int32_t)end, fp);
    out->DOffset = (int32_t)end;
    platform_seek(fp, end, SEEK_SET);
    msgf(1, "Header save OK\n");
}

void write_data(FILE *fp, FileInfo *out, FileInfo *loaded, const int32_t *perm)
{
    if (debug_level != 0) {
        msgf(1, "PTR=%li\n", (int64_t)ftell(fp));
        for (int32_t i = 0; i < out->ncol; i++)
            log_direct("perm[%d]=%d ", i, perm[i]);
        msgf(1, "\n");
    }

    int res = seek_to(fp, out->DOffset);
    if (res != 0)
        fatal_msg("Problem seeking start of data (error code=%i)!\n", res);

    // The loaded columns in the order they are written, up to the first the record does not
    // have (refused when its turn comes): their pieces are made ahead from here on.
    int32_t cols[MAX_COLS];
    int n = 0;
    while (n < out->ncol && perm[n] >= 1 && perm[n] <= loaded->ncol) {
        cols[n] = perm[n] - 1;
        n++;
    }
    pieces_guard pieces;
    pieces.p = pieces_start(loaded, cols, n);

    // Since each column starts where the one before it ended, the stream is sought only when
    // it is not already in place.
    outbuf ob(fp);
    int64_t at = out->DOffset; // where the next byte lands in the file
    for (int32_t i = 0; i < out->ncol; i++) {
        int32_t src = perm[i];
        if (src < 1 || src > loaded->ncol)
            fatal_msg("No such column (%i)!\n", src);
        float first[3] = {0.0f, 0.0f, 0.0f};
        column_head(loaded, src - 1, out->nrow < 3 ? out->nrow : 3, first);
        int64_t pos = col_offset(out, i);
        msgf(1, "col %d mempos=%li,file pos =%li,val(0)=%g,val(2)=%g\n", i, column_address(loaded, src - 1), pos,
             first[0], first[2]);
        if (pos != at) {
            outbuf_flush(&ob);
            if (seek_to(fp, pos) != 0)
                fatal_log("Problem seeking data for file's column %i!\n", i);
            at = pos;
        }

        pieces_column(pieces.p);
        int32_t r = 0;
        for (rl_piece pc; pieces_next(pieces.p, &pc);) {
            outbuf_write(&ob, (const char *)pc.bytes, (size_t)pc.good * 5);
            if (pc.good < pc.n)
                fatal_log("Value %g in column %i, row %li has no 5 byte form.\n", pc.bad, i + 1, r + pc.good);
            r += pc.n;
        }
        at += (int64_t)out->nrow * 5;
    }
    outbuf_flush(&ob);
    // Every row is read: a streamed record's input is closed, and may be replaced now.
    pieces_free(pieces.p);
    pieces.p = nullptr;
    msgf(1, "Data save OK\n");
}
