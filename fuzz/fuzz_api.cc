// fuzz_api.cc -- bytes as an RL file, opened through the reading API with a column list from
// the input's last byte, and loaded by the engine as the run loads it with the columns a
// recording needs: those of the list, and with status data file column 1 (a recording always
// finds its marker rows) and the columns that hold the items. Where the run ends, the API
// refuses with the same message; where it loads, every value of the API's reads (whole, each
// sweep, a few row ranges) is the run's value of the same file column, bit for bit, and so are
// the status-data blocks and the sweep table.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/lists.h"
#include "fuzz/fuzz_common.h"
#include "rlfile/fileinfo.h"
#include "rlfile/reader.h"
#include "rlload/rlload.hpp"
#include "statusdata/sdstore.h"

namespace {

struct record {
    FileInfo fi;
    record() { clear_fileinfo(&fi); }
    ~record() { free_fileinfo(&fi); }
};

bool same_bits(const float *a, const float *b, size_t n)
{
    return n == 0 || memcmp(a, b, n * sizeof(float)) == 0;
}

// The run's values of loaded columns cols (1-based) in rows [a, b), row by row.
std::vector<float> run_rows(const FileInfo &fi, const std::vector<int> &cols, int64_t a, int64_t b)
{
    std::vector<float> v;
    for (int64_t r = a; r < b; r++)
        for (int c : cols)
            v.push_back(fi.col[c - 1].colptr[r]);
    return v;
}

// What the run's store held: each block's record and exact row.
struct stored_blocks {
    std::vector<std::vector<float>> records;
    std::vector<int32_t> rows;
};

// at[j - 1]: the run's loaded column (from 1) that holds the recording's column j.
void compare(const FileInfo &fi, const stored_blocks &st, const rlload::recording &rec, const std::vector<int> &at)
{
    fuzz_check(rec.ncol() == (int)at.size() && rec.nrow() == fi.nrow, "the API's shape differs from the run's");
    std::vector<int> all;
    for (int j = 1; j <= rec.ncol(); j++)
        all.push_back(j);
    std::vector<float> whole = rec.read_rows(all, 0, rec.nrow());
    std::vector<float> want = run_rows(fi, at, 0, fi.nrow);
    fuzz_check(same_bits(whole.data(), want.data(), want.size()), "the API's values differ from the run's");

    fuzz_check(rec.nsweeps() == fi.nsweeps, "the API's sweeps differ from the run's");
    for (int32_t k = 0; k < fi.nsweeps; k++)
        fuzz_check(rec.sweeps()[(size_t)k] == fi.swpstart[k], "a sweep starts elsewhere");
    fuzz_check(rec.status().size() == st.rows.size(), "the API's blocks differ from the run's");
    for (size_t i = 0; i < st.rows.size(); i++) {
        const rlload::status_block &b = rec.status()[i];
        const float *r = st.records[i].data();
        fuzz_check(b.row == st.rows[i] && b.xcol == (int32_t)r[1] && memcmp(&b.marker, &r[2], 4) == 0,
                   "a block's row, x column or marker differs");
        fuzz_check(b.items.size() == st.records[i].size() - 3 && same_bits(b.items.data(), r + 3, b.items.size()),
                   "a block's items differ");
    }

    // Each sweep of the last column, and ranges that start and end beside each block.
    std::vector<int> last = {rec.ncol()};
    for (int32_t k = 1; k <= fi.nsweeps; k++) {
        std::vector<float> s = rec.read_sweeps(last, {k});
        std::vector<float> w = run_rows(fi, {at.back()}, fi.swpstart[k - 1], fi.swpstart[k]);
        fuzz_check(s.size() == w.size() && same_bits(s.data(), w.data(), w.size()), "a sweep's values differ");
    }
    for (size_t i = 0; i < st.rows.size() && i < 8; i++) {
        int64_t a = st.rows[i] > 0 ? st.rows[i] - 1 : 0, b = st.rows[i] + 2 < fi.nrow ? st.rows[i] + 2 : fi.nrow;
        std::vector<float> s = rec.read_rows(all, a, b - a);
        std::vector<float> w = run_rows(fi, at, a, b);
        fuzz_check(same_bits(s.data(), w.data(), w.size()), "a range's values differ");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FUZZ_MAX_INPUT)
        return 0;
    fuzz_begin();
    // The API opens its quiet log stream once, for good: before the runs count open files.
    static bool warmed = !rlload::list_numbers("1").empty();
    (void)warmed;
    fuzz_put("in.rl", data, size);
    static const char *const lists[6] = {nullptr, "1", "2", "1,3", "2,3", "1,2,4"};
    const char *text = lists[size ? data[size - 1] % 6 : 0];
    std::vector<int> cols;
    {
        IndexList l;
        init_list(&l, COL_LIST_CAP);
        parse_list(text, COL_LIST_CAP, &l);
        for (int32_t i = 0; i < l.count; i++)
            cols.push_back(l.entries[i]);
    }

    // The columns the run loads: with status data, file column 1 and the items' columns
    // beside those of the list (the header as the API reads it; where it refuses, so does the
    // run, whatever it loads).
    std::vector<int> load = cols;
    fuzz_run([&] {
        try {
            rlload::header_info h = rlload::recording::read_header("in.rl");
            if (h.nsd >= 0) {
                if (load.empty())
                    for (int k = 1; k <= (int)h.columns.size(); k++)
                        load.push_back(k);
                load.push_back(1);
                for (int fc = 2; fc <= (int)h.columns.size() && fc - 2 < h.nsd; fc++)
                    load.push_back(fc);
                std::sort(load.begin(), load.end());
                load.erase(std::unique(load.begin(), load.end()), load.end());
            }
        } catch (const rlload::error &) {
        }
    });
    std::string load_text;
    for (int k : load)
        load_text += (load_text.empty() ? "" : ",") + std::to_string(k);

    record r;
    IndexList c;
    init_list(&c, COL_LIST_CAP);
    parse_list(load.empty() ? nullptr : load_text.c_str(), COL_LIST_CAP, &c);
    fatal_forget();
    bool loaded = fuzz_run([&] {
        load_file("in.rl", &r.fi, &c);
        sd_alloc(r.fi.nsd);
        sd_store_and_remove(&r.fi, nullptr);
    });
    std::string ended = fatal_text();

    // The API's own runs reset the store: what the run stored is kept aside.
    stored_blocks st;
    for (int32_t i = 0; i < sd_stored; i++) {
        st.records.emplace_back(sd_record(i), sd_record(i) + 3 + (r.fi.nsd > 0 ? r.fi.nsd : 0));
        st.rows.push_back(sd_row(i));
    }

    fuzz_run([&] {
        try {
            rlload::recording rec = rlload::recording::open("in.rl", cols);
            fuzz_check(loaded, "the API opened what the run refused");
            std::vector<int> at;
            for (int k : rec.file_columns())
                at.push_back(load.empty() ? k : (int)(std::lower_bound(load.begin(), load.end(), k) - load.begin()) + 1);
            compare(r.fi, st, rec, at);
        } catch (const rlload::error &e) {
            fuzz_check(!loaded, "the API refused what the run loaded");
            std::string want = ended.size() && ended.back() == '\n' ? ended.substr(0, ended.size() - 1) : ended;
            fuzz_check(want == e.what(), "the API's message differs from the run's");
        }
    });
    sd_reset();
    return 0;
}
