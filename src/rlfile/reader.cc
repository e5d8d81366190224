// reader.cc -- loads an RL file into a FileInfo: the header read and checked item by item,
// the selected columns read in bulk and converted with their scale factors, the status-data
// marker rows recognised and their items converted with the items' own factors.
#include "rlfile/reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/ends.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "platform/memhint.h"
#include "platform/platform.h"
#include "rlfile/codecs.h"
#include "rlfile/format.h"
#include "rlfile/markers.h"
#include "rlfile/markscan.h"
#include "rlfile/rlstream.h"

namespace {

enum { LINE_ROOM = 256 }; // a stored header line: 255 characters and its NUL

// A row count the reader cannot take: negative, or a data block larger than the platform can
// address.
[[noreturn]] void rows_unsupported(int32_t nrow, const char *name)
{
    fatal_log("Unsupported number of rows (%li) in file %s\n", nrow, name);
}

// One raw byte of the header. A file cut short is refused; a short read is never data.
int raw_byte(FILE *fp, const char *name)
{
    int c = getc(fp);
    if (c == EOF)
        file_ends_early(name);
    return c;
}

// Binary32 arithmetic, one rounding per operation whatever the compiler keeps in registers:
// a double holds the exact product, sum or difference of two binary32 values closely
// enough that rounding it once more gives the binary32 result.
float round32(double v)
{
    return (float)v;
}

// The header buffer, owned by the record once the header has been read whole; freed (and
// the record's pointer cleared) when reading it ends the run half way.
struct header_guard {
    FileInfo *fi;
    bool keep = false;
    ~header_guard()
    {
        if (!keep) {
            free(fi->hdrtext);
            fi->hdrtext = nullptr;
        }
    }
};

} // namespace

// The selected columns must end inside the file, or the file ends early: checked before the
// data block is allocated, so that a short file never makes the reader allocate for it.
void check_size(FILE *fp, const FileInfo *in, const int32_t *perm, int32_t count, const char *name)
{
    int64_t here = platform_tell(fp);
    if (here < 0 || platform_seek(fp, 0, SEEK_END) != 0)
        return; // no size to check against: the reads still refuse a short column
    int64_t size = platform_tell(fp);
    for (int32_t i = 0; i < count; i++) {
        int k = perm[i] - 1;
        int64_t end = col_offset(in, k) + (int64_t)in->nrow * col_width(in, k);
        if (size < 0 || end > size)
            file_ends_early(name);
    }
    platform_seek(fp, here, SEEK_SET); // the data are read from where the header ended
}

namespace {

// The fields that a marker's digits encode, for the level-3 report.
struct marker_fields {
    int flag, sdline, sweep, sdxcol;
    float a;
};

// Computed step by step in binary32, except flag: the binary32 logarithm times 0.434294483
// in double, truncated (so 1e10 gives 9).
marker_fields decode_marker(float x)
{
    marker_fields f;
    float lnx = round32(std::log((double)x));
    f.flag = (int)((double)lnx * 0.434294483);
    float a = round32((double)round32(std::pow(10.0, -f.flag)) * x);
    a = round32((double)a + (double)1e-6f);
    f.sdline = (int)a;
    a = round32((double)round32((double)a - f.sdline) * 1000.0);
    f.sweep = (int)a;
    a = round32((double)round32((double)a - f.sweep) * 10.0);
    f.a = a;
    f.sdxcol = (int)a - 1;
    if (f.sdxcol < 0)
        f.sdxcol = 0;
    int digit = (int)round32((double)round32((double)a - (int)a) * 10.0);
    if (digit > 0)
        f.sdline = (10 - f.sdline) * 9 + digit;
    return f;
}

// The level-3 report of every marker row with the item cells of its block: x(b) the first
// column's value at marker row b, cell(b, j, m) loaded column j's converted value in row m of
// marker b's block.
template <class X, class Cell>
void trace_blocks_of(const FileInfo *in, const FileInfo *out, const int32_t *perm, X x, Cell cell)
{
    int32_t nm;
    const int32_t *mk = sd_marks(out, &nm);
    for (int32_t b = 0; b < nm; b++) {
        const int32_t row = mk[b];
        const float v = x(b);
        marker_fields f = decode_marker(v);
        msgf(3, "SD %g found, flag=%i, a=%g, sweep=%i, sdline=%i, sdxcol=%i, sdrow=%i, nsd=%i\n", v, f.flag, f.a,
             f.sweep, f.sdline, f.sdxcol, out->sdrow, out->nsd);
        int32_t c = sd_block_rows(out->sdrow, row, in->nrow);
        for (int j = 1; j < out->ncol; j++) {
            const int k = perm[j] - 1;
            msgf(3, "perm[%i]=%i\n", j, k);
            for (int32_t m = 0; m < c; m++) {
                int32_t item = sd_item_at(in->ncol, in->nsd, k, m);
                if (item >= 0)
                    msgf(3, "SD(%i)=%g\n", item, cell(b, j, m));
            }
        }
    }
}

void trace_blocks(const FileInfo *in, const FileInfo *out, const int32_t *perm)
{
    int32_t nm;
    const int32_t *mk = sd_marks(out, &nm);
    trace_blocks_of(
        in, out, perm, [&](int32_t b) { return out->col[0].colptr[mk[b]]; },
        [&](int32_t b, int j, int32_t m) { return out->col[j].colptr[mk[b] + m]; });
}

// The reports of loaded column i before its data are read.
void column_messages(const FileInfo *in, const FileInfo *out, const int32_t *perm, int i)
{
    const int k = perm[i] - 1;
    const ColumnInfo &ic = in->col[k];
    const ColumnInfo &oc = out->col[i];
    msgf(1, "icol %i=%s,itype=%i,if1=%g,io1=%g,if2=%g,io2=%g\n", k, ic.name, (unsigned)ic.type, ic.f1, ic.o1,
         ic.f2, ic.o2);
    msgf(1, "col %i=%s,type=%i,f1=%g,o1=%g,f2=%g,o2=%g\n", i, oc.name, (unsigned)oc.type, oc.f1, oc.o1, oc.f2,
         oc.o2);
    if (ic.type == TYPE_FLOAT5)
        msgf(1, "  <Invoking 5BYTE decoder>\n");
    else
        msgf(3, "  <Invoking 2BYTE decoder>\n");
}

// What a load reports and does before its first column: the figures, the permutation, the
// position, the seek to the data; and it sets out's ncol_file and filecol.
void start_data(FILE *fp, const FileInfo *in, FileInfo *out, const int32_t *perm)
{
    if (debug_level != 0) {
        msgf(1, "incol=%i, inrow=%li, iDOffset=%li\n", in->ncol, in->nrow, in->DOffset);
        for (int i = 0; i < out->ncol; i++)
            log_direct("perm[%d]=%d ", i, perm[i]);
        msgf(1, "\n");
    }
    msgf(1, "PTR=%li\n", platform_tell(fp));

    int rc = platform_seek(fp, in->DOffset, SEEK_SET);
    if (rc != 0)
        fatal_at(1, "Problem seeking start of data (error code=%i)!\n", rc);

    // The status data follow the file, not the selection.
    out->ncol_file = in->ncol;
    for (int i = 0; i < out->ncol; i++)
        out->filecol[i] = perm[i];
}

// The data block's size, checked and reported as alloc_data does.
int64_t data_size(const FileInfo *fi, const char *name)
{
    int64_t size = (int64_t)fi->nrow * 4 * fi->ncol;
    if ((uint64_t)size > (uint64_t)PTRDIFF_MAX)
        rows_unsupported(fi->nrow, name);
    msgf(1, "Size req'd for data=%li\n", size);
    return size;
}

// Makes fi the loaded record of the input record's header: the selected columns' descriptors,
// f2 folded into f1, the file's name.
void loaded_header(FileInfo *fi, const FileInfo *in, const IndexList *c_list, const char *name)
{
    *fi = *in; // the loaded record takes over the header buffer
    const int32_t *perm = c_list->entries;
    fi->ncol = c_list->count;
    for (int i = 0; i < fi->ncol; i++) {
        ColumnInfo &c = fi->col[i];
        c = in->col[perm[i] - 1];
        c.f1 = round32((double)c.f1 * c.f2); // o1 stays as read
        c.f2 = 1.0f;
        c.o2 = 0.0f;
        c.type = TYPE_FLOAT4;
        c.colptr = nullptr;
    }
    strncpy(fi->filename, name, sizeof fi->filename - 1);
    fi->filename[sizeof fi->filename - 1] = '\0';
}

// The input record of a load: the file's header as read, whose buffers it frees however the
// run ends until the loaded record takes them over (begin_load).
struct input_record {
    std::unique_ptr<FileInfo> rec;
    bool owns = true;

    input_record() : rec(new (std::nothrow) FileInfo)
    {
        if (!rec)
            fatal_log("Unable to allocate memory for iFileInfo block\n");
        clear_fileinfo(rec.get());
    }
    ~input_record()
    {
        if (owns)
            free_fileinfo(rec.get());
    }
    FileInfo *get() const { return rec.get(); }
    FileInfo *operator->() const { return rec.get(); }
};

} // namespace

void read_header(FILE *fp, FileInfo *in, const char *name)
{
    // Bytes that differ from the signature make it no RL file; the signature cut short is a
    // file that ends early.
    for (int i = 0; i < 6; i++) {
        int c = raw_byte(fp, name);
        if (c != RL_signature[i])
            fatal_log("This is not a Run Ledger file!\n");
    }

    // Counts are checked as soon as they are read, before they size anything.
    in->ncol = read_int(fp, name);
    if (in->ncol < 1 || in->ncol > MAX_COLS)
        fatal_log("Unsupported number of columns (%i) in file %s\n", in->ncol, name);
    in->nrow = read_int(fp, name);
    if (in->nrow < 0)
        rows_unsupported(in->nrow, name);
    in->DOffset = read_int(fp, name);
    msgf(1, "ncol=%i, nrow=%li, DOffset=%li\n", in->ncol, in->nrow, in->DOffset);

    // Text longer than its field is cut to the field; the line is read on to its line feed.
    read_line(fp, in->title, sizeof in->title, name);
    msgf(1, "title=%s\n", in->title);
    read_line(fp, in->label, sizeof in->label, name);
    in->param1 = read_float(fp, name);
    in->param2 = read_float(fp, name);

    for (int i = 0; i < in->ncol; i++) {
        ColumnInfo &c = in->col[i];
        read_line(fp, c.name, sizeof c.name, name);
        c.type = (uint8_t)raw_byte(fp, name);
        if (c.type != TYPE_FLOAT5 && c.type != TYPE_INT2)
            fatal_log("Unknown column type %x!\n", (unsigned)c.type);
        c.f1 = read_float(fp, name);
        c.o1 = read_float(fp, name);
        c.f2 = read_float(fp, name);
        c.o2 = read_float(fp, name);
        c.extra1 = read_float(fp, name);
        c.extra2 = read_float(fp, name);
        raw_byte(fp, name);
        raw_byte(fp, name);
        msgf(1, "col %i=%s,type=%i,f1=%g,o1=%g,f2=%g,o2=%g\n", i, c.name, (unsigned)c.type, c.f1, c.o1, c.f2,
             c.o2);
    }

    // Every announced header line is stored whole, up to 255 characters, however many there
    // are: the buffer has room for all of them.
    int nlines = raw_byte(fp, name);
    msgf(1, "%i lines of header\n", nlines);
    in->hdrsize = LINE_ROOM * nlines;
    in->hdrtext = (char *)malloc((size_t)in->hdrsize + 1);
    if (in->hdrtext == nullptr)
        fatal_log("Unable to allocate memory for header.\n");
    header_guard guard{in};
    int32_t pos = 0;
    for (int i = 0; i < nlines; i++)
        pos += read_line(fp, in->hdrtext + pos, LINE_ROOM, name);
    raw_byte(fp, name);
    in->hdrlen = pos;
    in->hdrlines = nlines;

    for (int i = 0; i < MAX_SD; i++) {
        SDItemInfo &s = in->sdinfo[i];
        s.code = 0;
        s.f1 = 1.0f;
        s.o1 = 0.0f;
        s.f2 = 1.0f;
        s.o2 = 0.0f;
        s.name[0] = '\0';
    }

    int32_t version = read_int(fp, name);
    msgf(1, "file format=%li\n", version);
    in->format = version;
    read_int(fp, name);
    read_int(fp, name);

    if (version < 3) {
        in->nsd = 3; // no item table: three default items
    } else {
        in->nsd = read_int(fp, name);
        if (in->nsd > MAX_SD)
            fatal_log("Unsupported number of status data items (%i) in file %s\n", in->nsd, name);
        for (int i = 0; i < in->nsd; i++) {
            SDItemInfo &s = in->sdinfo[i];
            s.code = read_int(fp, name);
            s.f1 = read_float(fp, name);
            s.o1 = read_float(fp, name);
            s.f2 = read_float(fp, name);
            s.o2 = read_float(fp, name);
        }
        if (version >= 4)
            for (int i = 0; i < in->nsd; i++)
                read_line(fp, in->sdinfo[i].name, sizeof in->sdinfo[i].name, name);
    }

    in->sdrow = calc_sdrow(in->ncol, in->nsd);

    if (platform_tell(fp) != (int64_t)in->DOffset)
        fatal_log("The file pointer at the end of the header info doesn't match that stored! Seek help.\n");
    msgf(1, "Header read OK\n");
    guard.keep = true;
}

void alloc_data(FileInfo *fi, const char *name)
{
    int64_t size = data_size(fi, name);
    // At least one byte, so that an empty block is still a block and not a failure.
    fi->dataptr = (float *)malloc(size > 0 ? (size_t)size : 1);
    if (fi->dataptr == nullptr)
        no_memory_for_data();
    platform_prefer_large_pages(fi->dataptr, (size_t)size);
    fi->datasize = fi->datamax = size;
    for (int i = 0; i < fi->ncol; i++)
        fi->col[i].colptr = fi->dataptr + (size_t)i * (size_t)fi->nrow;
}

void read_data(FILE *fp, const FileInfo *in, FileInfo *out, const int32_t *perm, const char *name)
{
    start_data(fp, in, out, perm);

    // With status data looked for, file column 1 comes first and is read as stored: its marker
    // rows, found from those values, tell every column which rows are blocks. Each column is
    // converted as it is read.
    const bool sd = looks_for_sd(out, perm);
    for (int i = 0; i < out->ncol; i++) {
        const int k = perm[i] - 1;
        column_messages(in, out, perm, i);
        col_rule rule = col_rule_for(in, k, sd, out->marks, out->nmarks);
        if (sd && i == 0)
            rule.kind = COLREAD_RAW;
        read_rows(fp, in, rule, 0, in->nrow, out->col[i].colptr, name);
        // Every load marks its own rows, none when it looks for no status data, so that the
        // marker rows of an earlier load never apply to this one.
        if (i == 0)
            sd_mark_rows(out);
    }

    msgf(1, "Data loaded, now unscaling...\n");
    if (sd) {
        col_convert(col_rule_for(in, 0, true, out->marks, out->nmarks), 0, in->nrow, out->col[0].colptr);
        if (debug_level >= 3)
            trace_blocks(in, out, perm);
    }
    msgf(1, "Data read OK\n");
}

void check_read(int rc, int k, const char *name)
{
    if (rc == COLREAD_SEEK_FAILED)
        column_seek_failed(k);
    if (rc != COLREAD_OK)
        file_ends_early(name);
}

void read_rows(FILE *fp, const FileInfo *in, const col_rule &rule, int32_t first, int32_t n, float *dest,
               const char *name)
{
    check_read(col_read(fp, in, rule, first, n, nullptr, 0, dest, 1), rule.k, name);
}

FILE *open_input(const char *name, FileInfo *in, IndexList *c_list)
{
    // A folder, a FIFO or a device is no recording: refused at the open, as on Windows,
    // rather than read as a file that ends at once or never.
    FILE *raw = platform_open_input(name);
    if (raw == nullptr)
        fatal_msg("Could not open input file %s for reading\n", name);
    unique_file fp(raw);
    msgf(1, "Reading data....\n");
    read_header(fp.get(), in, name);
    if (c_list == nullptr)
        return fp.release();

    int32_t bad;
    if (!complete_list(c_list, in->ncol, &bad))
        no_such_column(bad, in->ncol, true);
    in->sdrow = calc_sdrow(in->ncol, in->nsd);
    check_size(fp.get(), in, c_list->entries, c_list->count, name);
    return fp.release();
}

// The first half of every load: opens name, reads and checks its header into the input
// record and makes fi the loaded record of the selected columns, which takes over the
// header's buffers. Returns the input, positioned where the header ended.
static FILE *begin_load(const char *name, input_record *in, FileInfo *fi, IndexList *c_list)
{
    unique_file fp(open_input(name, in->get(), c_list));
    loaded_header(fi, in->get(), c_list, name);
    in->owns = false;
    return fp.release();
}

void load_file(const char *name, FileInfo *fi, IndexList *c_list)
{
    input_record in;
    unique_file fp(begin_load(name, &in, fi, c_list));
    alloc_data(fi, name);
    read_data(fp.get(), in.get(), fi, c_list->entries, name);
}

bool looks_for_sd(const FileInfo *out, const int32_t *perm)
{
    return out->nsd >= 0 && perm[0] == 1;
}

void load_file_streamed(const char *name, FileInfo *fi, IndexList *c_list, rl_stream *st, bool cells)
{
    input_record in;
    unique_file fp(begin_load(name, &in, fi, c_list));
    const int32_t *perm = c_list->entries;
    fi->datasize = fi->datamax = data_size(fi, name);
    fi->dataptr = nullptr;
    start_data(fp.get(), in.get(), fi, perm);
    for (int i = 0; i < fi->ncol; i++)
        column_messages(in.get(), fi, perm, i);
    msgf(1, "Data loaded, now unscaling...\n");

    st->out = fi;
    for (int i = 0; i < fi->ncol; i++)
        st->perm[i] = perm[i];
    strncpy(st->name, name, sizeof st->name - 1);
    const int32_t n = in->nrow;
    clear_marks(fi);
    const bool sd = looks_for_sd(fi, perm);
    if (sd) {
        std::vector<int32_t> marks;
        scan_marks(fp.get(), in.get(), name, &marks, &st->x);
        sd_set_marks(fi, marks.data(), (int32_t)marks.size());
    }

    // The cells of the blocks' rows, converted as a load converts them: loaded column j of row
    // m of marker b's block at (at[b] + m) * ncol + j.
    int32_t nm;
    const int32_t *mk = sd_marks(fi, &nm);
    const size_t ncol = (size_t)fi->ncol;
    if (cells && nm > 0) {
        std::vector<row_cut> blocks;
        int32_t rows = 0;
        for (int32_t b = 0; b < nm; b++) {
            st->at.push_back(rows);
            blocks.push_back(row_cut{mk[b], sd_block_rows(fi->sdrow, mk[b], n)});
            rows += blocks.back().len;
        }
        st->cells.assign((size_t)rows * ncol, 0.0f);
        for (int j = 0; j < fi->ncol; j++) {
            col_rule rule = col_rule_for(in.get(), perm[j] - 1, sd, fi->marks, fi->nmarks);
            check_read(col_read_blocks(fp.get(), in.get(), rule, blocks.data(), nm, st->cells.data() + j,
                                       (ptrdiff_t)ncol),
                       rule.k, name);
        }
    }
    if (debug_level >= 3 && sd)
        trace_blocks_of(
            in.get(), fi, perm, [&](int32_t b) { return st->x[(size_t)b]; },
            [&](int32_t b, int j, int32_t m) {
                return st->cells.empty() ? 0.0f : st->cells[((size_t)st->at[(size_t)b] + (size_t)m) * ncol + (size_t)j];
            });
    msgf(1, "Data read OK\n");

    st->in = std::move(in.rec);
    st->fp = fp.release();
    fi->stream = st;
}
