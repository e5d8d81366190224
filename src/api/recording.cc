// recording.cc -- opening a recording for the reading API: the header read and checked, the
// selection settled, and, when the file has status data, file column 1 read for its marker
// rows (whatever columns are selected), the blocks stored and the sweeps found as the run does,
// with the blocks' items read from their own cells; then what the caller sees of the header,
// status data and sweeps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "api/engine.h"
#include "api/impl.h"
#include "core/msgfmt.h"
#include "platform/platform.h"
#include "rlfile/markers.h"
#include "rlfile/markscan.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

using rlload::recording;
using namespace rlload_api;

namespace {

// Status data of file column 1: its values as stored give the marker rows, found by the scan
// of the streamed road (a stretch at a time, on the workers, no data block); a record of that
// column alone, stored as that road stores its record, gives the blocks' rows, x columns and
// markers, the sweep table and the rows that data rows skip (none of these depends on the
// other columns).
void find_status(recording::impl &p, FILE *fp, const char *name)
{
    const FileInfo *in = p.in.get();
    std::unique_ptr<FileInfo> one(new FileInfo(*in));
    one->hdrtext = nullptr;
    one->dataptr = nullptr;
    one->marks = nullptr;
    one->nmarks = 0;
    one->ncol = 1;
    one->ncol_file = in->ncol;
    one->filecol[0] = 1;
    strncpy(one->filename, name, sizeof one->filename - 1);
    one->filename[sizeof one->filename - 1] = '\0';
    struct data_guard {
        FileInfo *fi;
        ~data_guard() { free_fileinfo(fi); }
    } g{one.get()};

    std::vector<float> x;
    scan_marks(fp, in, name, &p.marks, &x);
    sd_set_marks(one.get(), p.marks.data(), (int32_t)p.marks.size());
    sd_alloc(in->nsd);
    sd_store_blocks(one.get(), nullptr, sd_block_cells{x.data(), nullptr, nullptr, 0}, &p.cuts);
    p.nrow = one->nrow;
    for (int32_t k = 0; k < one->nsweeps; k++)
        p.sweeps.push_back(one->swpstart[k]);
    for (int32_t i = 0; i < sd_stored; i++) {
        const float *rec = sd_record(i);
        rlload::status_block b;
        b.row = sd_row(i);
        b.xcol = (int32_t)rec[1];
        b.marker = rec[2];
        p.status.push_back(b);
    }
}

// Each block's items are read from their own cells, converted with the items' factors as the
// reader converts them, whichever columns the recording shows: the blocks are the file's (the
// writers load the items' columns for them). A cell counts when its row lies inside the block.
// The cells lie far apart (a column's length), so each block's are read on their own. which
// names the blocks read (the others keep 0); all when it is null.
void read_items(recording::impl &p, FILE *fp, const char *name, const std::vector<size_t> *which)
{
    const FileInfo *in = p.in.get();
    const int32_t nsd = in->nsd > 0 ? in->nsd : 0;
    for (rlload::status_block &b : p.status)
        b.items.assign((size_t)nsd, 0.0f);
    if (nsd == 0 || p.status.size() != p.cuts.size())
        return;
    std::vector<size_t> all;
    if (which == nullptr) {
        for (size_t j = 0; j < p.cuts.size(); j++)
            all.push_back(j);
        which = &all;
    }
    std::vector<row_cut> cuts;
    size_t rows = 0;
    for (size_t j : *which) {
        cuts.push_back(p.cuts[j]);
        rows += (size_t)p.cuts[j].len;
    }
    std::vector<float> cells(rows);
    for (int32_t fc : item_columns(in)) {
        const int k = fc - 1;
        col_rule rule = col_rule_for(in, k, true, p.marks.data(), (int32_t)p.marks.size());
        check_read(col_read_blocks(fp, in, rule, cuts.data(), (int32_t)cuts.size(), cells.data(), 1), k, name);
        size_t at = 0;
        for (size_t w = 0; w < cuts.size(); w++) {
            for (int32_t m = 0; m < cuts[w].len; m++) {
                int32_t q = sd_item_at(in->ncol, nsd, k, m);
                if (q >= 0)
                    p.status[(*which)[w]].items[(size_t)q] = cells[at + (size_t)m];
            }
            at += (size_t)cuts[w].len;
        }
    }
}

rlload::header_info header_of(const FileInfo *in, const std::string &hdrtext)
{
    rlload::header_info h;
    h.format = in->format;
    h.title = in->title;
    h.label = in->label;
    h.param1 = in->param1;
    h.param2 = in->param2;
    h.nrow = in->nrow;
    h.data_offset = in->DOffset;
    for (int i = 0; i < in->ncol; i++) {
        const ColumnInfo &c = in->col[i];
        rlload::column_info ci;
        ci.name = c.name;
        ci.type = c.type;
        ci.f1 = c.f1;
        ci.o1 = c.o1;
        ci.f2 = c.f2;
        ci.o2 = c.o2;
        ci.extra1 = c.extra1;
        ci.extra2 = c.extra2;
        h.columns.push_back(ci);
    }
    for (size_t pos = 0; pos < hdrtext.size();) {
        size_t end = hdrtext.find('\0', pos);
        if (end == std::string::npos)
            end = hdrtext.size();
        h.lines.push_back(hdrtext.substr(pos, end - pos));
        pos = end + 1;
    }
    h.nsd = in->nsd;
    for (int32_t i = 0; i < in->nsd && i < MAX_SD; i++) {
        const SDItemInfo &s = in->sdinfo[i];
        rlload::item_info it;
        it.code = s.code;
        it.f1 = s.f1;
        it.o1 = s.o1;
        it.f2 = s.f2;
        it.o2 = s.o2;
        it.name = s.name;
        h.items.push_back(it);
    }
    return h;
}

// The header buffer of an input record, freed however the run ends.
struct header_guard {
    FileInfo *in;
    ~header_guard()
    {
        free(in->hdrtext);
        in->hdrtext = nullptr;
    }
};

std::string header_bytes(const FileInfo *in)
{
    return in->hdrtext ? std::string(in->hdrtext, (size_t)in->hdrlen) : std::string();
}

void settle_view(recording::impl &p)
{
    const FileInfo *in = p.in.get();
    p.header = header_of(in, p.hdrtext);
    for (int k : p.perm)
        p.names.push_back(in->col[k - 1].name);

    kept_rows_of(p.cuts, &p.kept);
}

} // namespace

int64_t recording::impl::file_row(int64_t d) const
{
    return kept_file_row(kept, d);
}

void rlload_api::check_open(const recording::impl &p)
{
    if (p.fp == nullptr)
        throw rlload::error("recording is closed", rlload::error_kind::closed);
}

void rlload_api::check_open_now(recording::impl &p)
{
    std::shared_lock<std::shared_mutex> lock(p.read_lock);
    check_open(p);
}

recording::recording(std::shared_ptr<impl> p) : p_(std::move(p)) {}
recording::~recording() = default;

void recording::close()
{
    std::lock_guard<std::shared_mutex> lock(p_->read_lock); // once every read has ended
    if (p_->fp)
        fclose(p_->fp);
    p_->fp = nullptr;
}

bool recording::closed() const
{
    std::shared_lock<std::shared_mutex> lock(p_->read_lock);
    return p_->fp == nullptr;
}

recording recording::open(const std::string &path, const std::vector<int> &columns)
{
    return recording(open_impl(path, columns, nullptr));
}

std::shared_ptr<recording::impl> rlload_api::open_impl(const std::string &path, const std::vector<int> &columns,
                                                       std::vector<size_t> (*items_of)(const recording::impl &))
{
    std::shared_ptr<recording::impl> p = std::make_shared<recording::impl>();
    p->path = path;
    p->open_columns = columns;
    p->in.reset(new FileInfo);
    engine_run([&] {
        const char *name = path.c_str();
        check_name(path);
        IndexList c_list;
        make_list(columns, !columns.empty(), COL_LIST_CAP, &c_list);
        FileInfo *in = p->in.get();
        clear_fileinfo(in);
        header_guard hg{in};
        p->fp = open_input(name, in, &c_list);
        p->hdrtext = header_bytes(in);
        p->perm.assign(c_list.entries, c_list.entries + c_list.count);
        // Unlike the command line, which finds status data only when file column 1 is
        // loaded, a recording always has its marker rows from file column 1: the columns
        // asked for choose the data, never whether its status rows are data too.
        p->sd = in->nsd >= 0;
        if (p->sd) {
            // The items are read from their columns, which must then end inside the file as
            // the selected ones must, so that a short file is refused as a load refuses it.
            std::vector<int32_t> items = item_columns(in);
            check_size(p->fp, in, items.data(), (int32_t)items.size(), name);
            find_status(*p, p->fp, name);
            std::vector<size_t> which;
            if (items_of)
                which = items_of(*p);
            read_items(*p, p->fp, name, items_of ? &which : nullptr);
        } else {
            p->nrow = in->nrow;
        }
        settle_view(*p);
    });
    return p;
}

rlload::header_info recording::read_header(const std::string &path)
{
    rlload::header_info h;
    engine_run([&] {
        check_name(path);
        std::unique_ptr<FileInfo> in(new FileInfo);
        clear_fileinfo(in.get());
        header_guard hg{in.get()};
        unique_file fp(open_input(path.c_str(), in.get(), nullptr));
        h = header_of(in.get(), header_bytes(in.get()));
    });
    return h;
}

const std::string &recording::path() const
{
    return p_->path;
}

const rlload::header_info &recording::header() const
{
    return p_->header;
}

const std::vector<int> &recording::file_columns() const
{
    return p_->perm;
}

int recording::ncol() const
{
    return (int)p_->perm.size();
}

const std::string &recording::column_name(int col) const
{
    if (col < 1 || col > ncol())
        throw rlload::error(strfmt("No such column %d, number of columns=%d.", col, ncol()));
    return p_->names[(size_t)col - 1];
}

int64_t recording::nrow() const
{
    return p_->nrow;
}

const std::vector<rlload::status_block> &recording::status() const
{
    return p_->status;
}

const std::vector<int64_t> &recording::sweeps() const
{
    return p_->sweeps;
}

int recording::nsweeps() const
{
    return (int)p_->sweeps.size();
}

std::vector<int> rlload::list_numbers(const std::string &text, bool sweeps)
{
    std::vector<int> out;
    engine_run([&] {
        IndexList l;
        int32_t cap = sweeps ? SWP_LIST_CAP : COL_LIST_CAP;
        init_list(&l, cap);
        ::parse_list(text.c_str(), cap, &l);
        out.assign(l.entries, l.entries + (l.count > 0 ? l.count : 0));
    });
    return out;
}

void rlload::set_log(std::FILE *stream, int level)
{
    set_api_log(stream, level);
}
