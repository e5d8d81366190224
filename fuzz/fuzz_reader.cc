// fuzz_reader.cc -- bytes as an RL file: loaded with and without a column list, its status data
// stored and removed (or only its sweeps found, as a command file's LOAD does), then every
// output made from it: the text exports, a new RL file (read back, it must give the same
// numbers), the status-data list, the header file and the host's worksheets and notes. The
// run's own road, the data block filled on the workers, must end the same way and leave the
// same record, store and list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/msg.h"
#include "fuzz/fuzz_common.h"
#include "host/wks.h"
#include "host/wksinfo.h"
#include "host/wksnotes.h"
#include "output/comtext.h"
#include "output/headerfile.h"
#include "core/outbuf.h"
#include "output/rlwriter.h"
#include "output/textexport.h"
#include "platform/platform.h"
#include "rlfile/fileinfo.h"
#include "entry/road.h"
#include "output/sdlist.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

namespace {

// A loaded record and its buffers, released however the run ends.
struct record {
    FileInfo fi;
    record() { clear_fileinfo(&fi); }
    ~record() { free_fileinfo(&fi); }
    record(const record &) = delete;
    record &operator=(const record &) = delete;
};



// What the store leaves, whatever the file held: rows only ever taken away, a sweep table
// that rises to the row count, and no more records filled than markers were met.
void check_record(const FileInfo &fi, int32_t nrow_loaded)
{
    fuzz_check(fi.nrow >= 0 && fi.nrow <= nrow_loaded, "rows grew or went negative");
    fuzz_check(fi.nsweeps >= 0 && fi.nsweeps < MAX_SWPTAB, "sweep count out of range");
    for (int32_t k = 0; k < fi.nsweeps; k++)
        fuzz_check(fi.swpstart[k] >= 0 && fi.swpstart[k] <= fi.swpstart[k + 1], "sweep table not rising");
    fuzz_check(fi.swpstart[fi.nsweeps] == fi.nrow, "sweep table does not end at the row count");
    fuzz_check(sd_stored >= 0 && sd_stored <= sd_count, "more blocks stored than markers met");
    for (int32_t i = 1; i < sd_stored; i++)
        fuzz_check(sd_row(i - 1) <= sd_row(i), "blocks out of row order");
    for (int c = 1; c < fi.ncol; c++)
        fuzz_check(fi.col[c].colptr == fi.col[c - 1].colptr + fi.nrow, "columns not back to back");
}

// A record whose first column holds no marker any more reads back from the file it was saved
// to with every value as it was: the writer stores the converted values with the identity as
// factors, and the reader, finding no marker, has nothing else to change (v * 1 + 0 makes a
// negative zero positive, which compares equal).
bool reads_back_unchanged(const FileInfo &fi)
{
    if (fi.nsd < 0)
        return true;
    for (int32_t r = 0; r < fi.nrow; r++)
        if (fi.col[0].colptr[r] >= 1e10f)
            return false;
    return true;
}

void check_saved(const FileInfo &fi)
{
    record back;
    IndexList c;
    init_list(&c, COL_LIST_CAP);
    int32_t count_before = sd_count;
    load_file("out,510", &back.fi, &c);
    sd_count = count_before;
    fuzz_check(back.fi.ncol == fi.ncol && back.fi.nrow == fi.nrow, "saved file has another shape");
    fuzz_check(back.fi.nsd == fi.nsd, "saved file has another item count");
    fuzz_check(strcmp(back.fi.title, fi.title) == 0, "saved title differs");
    for (int c = 0; c < fi.ncol; c++) {
        fuzz_check(strcmp(back.fi.col[c].name, fi.col[c].name) == 0, "saved column name differs");
        for (int32_t r = 0; r < fi.nrow; r++)
            fuzz_check(back.fi.col[c].colptr[r] == fi.col[c].colptr[r], "saved value differs");
    }
}

// The selections of the outputs, taken from the last byte of the input: the reader never
// looks at bytes after the data, so the same bytes are still the file. Numbers the record
// does not have are among them, for the outputs' own refusals.
struct selection {
    const char *ocols, *osweeps;
    int32_t sditem;
};
selection sel;

void select_from(uint8_t b)
{
    static const char *const ocols[8] = {nullptr, "1", "2", "1,2", "3", "0", "#", "[1:#]"};
    static const char *const osweeps[8] = {nullptr, "1", "2", "1,2", "3", "0", "[1:999]", "2,5"};
    static const int32_t sditems[4] = {-1, 0, 1, 59};
    sel = selection{ocols[b & 7], osweeps[(b >> 3) & 7], sditems[(b >> 6) & 3]};
}

struct out_lists {
    IndexList oc, os;
    out_lists()
    {
        init_list(&oc, COL_LIST_CAP);
        init_list(&os, SWP_LIST_CAP);
        parse_list(sel.ocols, COL_LIST_CAP, &oc);
        parse_list(sel.osweeps, SWP_LIST_CAP, &os);
    }
};

// Every output, each on its own: one that refuses the selection leaves the record as it was,
// so the others still run.
void outputs(record &r, bool removed)
{
    FileInfo &fi = r.fi;
    fuzz_run([&] {
        out_lists l;
        unique_file fp(platform_fopen("out.txt", "wb"));
        if (fp)
            write_textfile(fp.get(), &fi, &l.oc, &l.os, removed ? nullptr : "--", "\t", sel.sditem);
    });
    fuzz_run([&] {
        // The command file's text export, with a delimiter line and with the status rows kept.
        out_lists l;
        save_textfile("cmd.txt", &fi, &l.oc, &l.os, 1, "--", " ");
        save_textfile("cmd.txt", &fi, &l.oc, &l.os, 1, nullptr, ",");
    });
    fuzz_run([&] {
        fuzz_host h;
        out_lists l;
        write_wksinfo("info", &fi);
        write_wks("data", &fi, &l.oc, &l.os, sel.sditem);
        write_wksnotes("notes", &fi);
        emu_column *c = emu_find(&h.host, "data_C1");
        fuzz_check(c == nullptr || c->rows == (long)fi.nrow + 1, "host column of another length");
    });
    fuzz_run([&] { write_headerfile("h.txt", &fi); });
    bool saved = fuzz_run([&] {
        out_lists l;
        char name[256] = "out";
        save_rlfile(name, &fi, &l.oc, 1);
    });
    if (saved && sel.ocols == nullptr && reads_back_unchanged(fi))
        fuzz_check(fuzz_run([&] { check_saved(fi); }), "the saved file does not read back");
}

// The store's removal, done the plain way its bulk pass must agree with: block after block,
// each block's rows cut out of every column with the rest moved up, and its items picked from
// the block as it stands in the file. Taken from the record before the store runs.
struct plain_removal {
    std::vector<std::vector<float>> cols;
    struct block {
        int32_t row;
        std::vector<float> items;
    };
    std::vector<block> blocks;

    explicit plain_removal(const FileInfo &fi)
    {
        for (int c = 0; c < fi.ncol; c++)
            cols.emplace_back(fi.col[c].colptr, fi.col[c].colptr + fi.nrow);
        if (fi.nsd < 0)
            return;
        int32_t nm;
        const int32_t *mk = sd_marks(&fi, &nm);
        const std::vector<std::vector<float>> orig = cols;
        const int32_t nfile = fi.ncol_file;
        int32_t removed = 0, next = 0;
        for (int32_t j = 0; j < nm; j++) {
            const int32_t i = mk[j];
            if (i < next)
                continue;
            if (!(orig[0][i] >= 1e20f)) {
                next = i + 1;
                continue;
            }
            const int32_t r = i - removed, left = (int32_t)cols[0].size() - r;
            const int32_t R = std::min(std::max(fi.sdrow, 1), left);
            block b{r, {}};
            for (int32_t q = 0; q < fi.nsd; q++) {
                float v = 0;
                if (nfile >= 2) {
                    const int32_t fc = q % (nfile - 1) + 2, m = q / (nfile - 1);
                    for (int c = 0; c < fi.ncol; c++)
                        if (fi.filecol[c] == fc && m < R)
                            v = orig[c][i + m];
                }
                b.items.push_back(v);
            }
            blocks.push_back(b);
            for (auto &col : cols)
                col.erase(col.begin() + r, col.begin() + r + R);
            removed += R;
            next = i + R;
        }
    }

    void check(const FileInfo &fi) const
    {
        fuzz_check(fi.nrow == (int32_t)cols[0].size(), "rows left differ from the plain removal");
        for (int c = 0; c < fi.ncol; c++)
            fuzz_check(std::equal(cols[c].begin(), cols[c].end(), fi.col[c].colptr,
                                  [](float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }),
                       "data differ from the plain removal");
        fuzz_check(sd_stored == (int32_t)blocks.size(), "blocks stored differ from the plain removal");
        for (int32_t k = 0; k < sd_stored; k++) {
            fuzz_check(sd_row(k) == blocks[k].row, "block row differs from the plain removal");
            const float *rec = sd_record(k);
            fuzz_check(std::equal(blocks[k].items.begin(), blocks[k].items.end(), rec + 3,
                                  [](float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }),
                       "block items differ from the plain removal");
        }
    }
};

// What a load and the status-data removal leave, bit for bit: the rows, the sweeps, the store.
struct removed_state {
    std::vector<std::vector<uint32_t>> cols;
    std::vector<int32_t> sweeps, rows;
    std::vector<std::vector<uint32_t>> records;

    explicit removed_state(const FileInfo &fi)
    {
        for (int c = 0; c < fi.ncol; c++) {
            cols.emplace_back((size_t)fi.nrow);
            if (fi.nrow > 0)
                memcpy(cols.back().data(), fi.col[c].colptr, (size_t)fi.nrow * 4);
        }
        sweeps.assign(fi.swpstart, fi.swpstart + fi.nsweeps + 1);
        for (int32_t k = 0; k < sd_stored; k++) {
            rows.push_back(sd_row(k));
            records.emplace_back((size_t)(fi.nsd > 0 ? fi.nsd : 0) + 3);
            memcpy(records.back().data(), sd_record(k), records.back().size() * 4);
        }
    }
    bool operator==(const removed_state &o) const
    {
        return cols == o.cols && sweeps == o.sweeps && rows == o.rows && records == o.records;
    }
};

// The column list of a load: cols, or none for every column.
IndexList columns(const char *cols)
{
    IndexList c;
    init_list(&c, COL_LIST_CAP);
    if (cols)
        parse_list(cols, COL_LIST_CAP, &c);
    return c;
}

// The run's own road (load_and_store: the data block filled on the workers with the stored
// blocks' rows left out, then the store from the cells kept aside) must end as the load and the
// removal end, and leave what they leave, the list file included.
void filled_road_agrees(const char *cols, bool loaded, const removed_state *before)
{
    record r;
    IndexList c = columns(cols);
    sd_reset();
    std::string list_before, list_after;
    if (loaded)
        fuzz_get("sd.txt", &list_before);
    bool filled = fuzz_run([&] {
        outfile list;
        load_and_store("in.rl", &r.fi, &c, nullptr, "sd2.txt", 1, &list);
        close_sdlist(&list);
        fuzz_check(removed_state(r.fi) == *before, "the filled data block differs from the load and the removal");
    });
    fuzz_check(filled == loaded, "the filled data block's road ends otherwise than the load and the removal");
    if (loaded)
        fuzz_check(fuzz_get("sd2.txt", &list_after) && list_after == list_before, "the filled road's list differs");
    sd_reset();
}

// The single-file road: load, store and remove with a list file, every output; and the same
// through the data block filled on the workers.
void single_road(const char *cols)
{
    record r;
    IndexList c = columns(cols);
    sd_reset();
    std::unique_ptr<removed_state> state;
    bool loaded = fuzz_run([&] {
        load_file("in.rl", &r.fi, &c);
        const int32_t nrow = r.fi.nrow;
        const plain_removal plain(r.fi);
        sd_alloc(r.fi.nsd);
        {
            unique_file list(platform_fopen("sd.txt", "wb"));
            sd_store_and_remove(&r.fi, list.get());
        }
        check_record(r.fi, nrow);
        plain.check(r.fi);
        state.reset(new removed_state(r.fi));
    });
    if (loaded)
        outputs(r, true);
    sd_reset();
    filled_road_agrees(cols, loaded, state.get());
}

// The command file's LOAD: the sweeps found, the status data left in the samples.
void command_road()
{
    record r;
    IndexList c = columns(nullptr);
    sd_reset();
    bool loaded = fuzz_run([&] {
        load_file("in.rl", &r.fi, &c);
        const int32_t nrow = r.fi.nrow;
        sd_find_sweeps(&r.fi);
        fuzz_check(r.fi.nrow == nrow, "finding sweeps changed the rows");
    });
    if (loaded)
        outputs(r, false);
    sd_reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FUZZ_MAX_INPUT)
        return 0;
    fuzz_begin();
    fuzz_put("in.rl", data, size);
    select_from(size ? data[size - 1] : 0);
    debug_level = 3; // every trace, once: the reports must hold whatever the file says
    single_road(nullptr);
    debug_level = 0;
    single_road("1,3");
    single_road("2");
    command_road();
    return 0;
}
