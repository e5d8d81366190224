// writers.cc -- the reading API's file outputs: each loads the recording's file with its
// columns (and, with status data, those of its marker rows and items) and takes the status
// data out through the command line's own steps, and writes the output through the writer the
// run uses, so that the file is the command line's byte for byte.
#include <algorithm>
#include <cstring>
#include <memory>

#include "api/engine.h"
#include "api/impl.h"
#include "core/ends.h"
#include "core/intval.h"
#include "core/options.h"
#include "entry/road.h"
#include "output/headerfile.h"
#include "output/rlwriter.h"
#include "output/sdlist.h"
#include "output/textfile.h"

using rlload::recording;
using namespace rlload_api;

namespace {

// A loaded record of the run, freed however the run ends.
struct loaded {
    std::unique_ptr<FileInfo> fi{new FileInfo};
    loaded() { clear_fileinfo(fi.get()); }
    ~loaded() { free_fileinfo(fi.get()); }
};

// The file columns a writer loads, and where the recording's own columns stand among them.
// With status data they take file column 1 too, whose marker rows a recording always has, and
// the columns that hold the items, which its blocks always show; the outputs then write the
// recording's columns alone. So each file is what the command line writes with -col of the
// loaded columns and -ocol of the recording's among them.
struct load_plan {
    std::vector<int> cols; // file columns (1-based), ascending
    std::vector<int> at;   // recording column j (from 1) is loaded column at[j - 1] (from 1)
};

load_plan plan_of(const recording::impl &p)
{
    load_plan lp;
    lp.cols = p.perm;
    const FileInfo *in = p.in.get();
    if (p.sd) {
        lp.cols.push_back(1);
        for (int32_t fc : item_columns(in))
            lp.cols.push_back(fc);
        std::sort(lp.cols.begin(), lp.cols.end());
        lp.cols.erase(std::unique(lp.cols.begin(), lp.cols.end()), lp.cols.end());
    }
    for (int k : p.perm)
        lp.at.push_back((int)(std::lower_bound(lp.cols.begin(), lp.cols.end(), k) - lp.cols.begin()) + 1);
    return lp;
}

// The plan's columns through the single-file road's load and store (streamed into st, when
// given, as an RL file without a host worksheet is), the list created when list_name is given.
void load(const recording::impl &p, const load_plan &lp, loaded &l, rl_stream *st = nullptr,
          const char *list_name = nullptr, int over = 0, outfile *list = nullptr)
{
    IndexList c_list;
    if (lp.cols == p.perm)
        make_list(p.open_columns, !p.open_columns.empty(), COL_LIST_CAP, &c_list);
    else
        make_list(lp.cols, true, COL_LIST_CAP, &c_list);
    outfile none;
    load_and_store(p.path.c_str(), l.fi.get(), &c_list, st, list_name, over, list ? list : &none);
}

// The output columns (-ocol) for columns of the recording (1-based; empty: all), as loaded
// columns. A column the recording does not have is refused with the command line's message,
// counting the recording's columns, before anything is loaded.
void output_list(const recording::impl &p, const load_plan &lp, const std::vector<int> &columns, IndexList *oc)
{
    make_list(columns, !columns.empty(), COL_LIST_CAP, oc);
    if (lp.cols == p.perm)
        return; // loaded as the recording shows them: the writer settles the list itself
    int32_t bad, ncol = (int32_t)p.perm.size();
    if (!complete_list(oc, ncol, &bad))
        no_such_column(bad, ncol, false);
    for (int32_t i = 0; i < oc->count; i++)
        oc->entries[i] = lp.at[(size_t)oc->entries[i] - 1];
}

} // namespace

void recording::write_text(const std::string &path, const text_options &opt) const
{
    impl &p = *p_;
    check_open_now(p); // a closed recording writes nothing, though the writers read by name
    engine_run([&] {
        check_name(p.path);
        check_name(path);
        load_plan lp = plan_of(p);
        IndexList oc, os;
        output_list(p, lp, opt.columns, &oc);
        make_list(opt.sweeps, !opt.sweeps.empty(), SWP_LIST_CAP, &os);
        std::vector<char> sep(opt.sep.begin(), opt.sep.end());
        sep.push_back('\0');
        settle_sep(sep.data());
        const char *delim = opt.blankdel ? "" : opt.has_delim ? opt.delim.c_str() : nullptr;
        int32_t sditem = clamp32((int64_t)opt.sditem - 1);
        loaded l;
        load(p, lp, l);
        export_textfile(path.c_str(), l.fi.get(), &oc, &os, delim, sep.data(), sditem);
    });
}

std::string recording::write_rl(const std::string &name, const rl_options &opt) const
{
    impl &p = *p_;
    check_open_now(p);
    std::string written;
    engine_run([&] {
        check_name(p.path);
        check_name(name);
        // The writer appends ",510" in the name's own 256-byte field; a name with no room for
        // it is refused before the load, as on the command line.
        check_rl_name(name.c_str());
        char namebuf[NAME_SIZE];
        strcpy(namebuf, name.c_str());
        load_plan lp = plan_of(p);
        IndexList oc;
        output_list(p, lp, opt.columns, &oc);
        loaded l;
        rl_stream st;
        load(p, lp, l, &st);
        save_rlfile(namebuf, l.fi.get(), &oc, opt.over ? 1 : 0);
        l.fi->stream = nullptr;
        written = namebuf;
    });
    return written;
}

void recording::write_sdlist(const std::string &path, bool over) const
{
    impl &p = *p_;
    check_open_now(p);
    engine_run([&] {
        check_name(p.path);
        check_name(path);
        loaded l;
        outfile of;
        load(p, plan_of(p), l, nullptr, path.c_str(), over ? 1 : 0, &of);
        close_sdlist(&of);
    });
}

void recording::write_header(const std::string &path) const
{
    impl &p = *p_;
    check_open_now(p);
    engine_run([&] {
        check_name(path);
        // The header file holds the header lines alone, which the recording keeps as read.
        std::unique_ptr<FileInfo> fi(new FileInfo(*p.in));
        fi->hdrtext = const_cast<char *>(p.hdrtext.data());
        fi->hdrlen = (int32_t)p.hdrtext.size();
        write_headerfile(path.c_str(), fi.get());
    });
}
