// writers.cc -- the reading API's file outputs: each loads the recording's file with its
// selection as the command line's run does, takes the status data out and writes the output
// through the writer the run uses, so that the file is the command line's byte for byte.
#include <cstring>
#include <memory>

#include "api/engine.h"
#include "api/impl.h"
#include "core/intval.h"
#include "core/options.h"
#include "output/headerfile.h"
#include "output/rlwriter.h"
#include "output/sdlist.h"
#include "output/textexport.h"
#include "rlfile/reader.h"

using rlload::recording;
using namespace rlload_api;

namespace {

// A loaded record of the run, freed however the run ends.
struct loaded {
    std::unique_ptr<FileInfo> fi{new FileInfo};
    loaded() { clear_fileinfo(fi.get()); }
    ~loaded() { free_fileinfo(fi.get()); }
};

void load(const recording::impl &p, loaded &l)
{
    IndexList c_list;
    make_list(p.open_columns, !p.open_columns.empty(), COL_LIST_CAP, &c_list);
    load_file(p.path.c_str(), l.fi.get(), &c_list);
}

} // namespace

void recording::write_text(const std::string &path, const text_options &opt) const
{
    impl &p = *p_;
    check_open_now(p); // a closed recording writes nothing, though the writers read by name
    engine_run([&] {
        check_name(p.path);
        check_name(path);
        IndexList oc, os;
        make_list(opt.columns, !opt.columns.empty(), COL_LIST_CAP, &oc);
        make_list(opt.sweeps, !opt.sweeps.empty(), SWP_LIST_CAP, &os);
        std::vector<char> sep(opt.sep.begin(), opt.sep.end());
        sep.push_back('\0');
        settle_sep(sep.data());
        const char *delim = opt.blankdel ? "" : opt.has_delim ? opt.delim.c_str() : nullptr;
        int32_t sditem = clamp32((int64_t)opt.sditem - 1);
        loaded l;
        load(p, l);
        store_blocks(l.fi.get(), nullptr);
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
        char namebuf[256];
        if (name.size() + 4 >= sizeof namebuf)
            name_too_long(name.c_str());
        strcpy(namebuf, name.c_str());
        IndexList oc;
        make_list(opt.columns, !opt.columns.empty(), COL_LIST_CAP, &oc);
        loaded l;
        load(p, l);
        store_blocks(l.fi.get(), nullptr);
        save_rlfile(namebuf, l.fi.get(), &oc, opt.over ? 1 : 0);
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
        load(p, l);
        outfile of;
        FILE *list = open_sdlist(&of, path.c_str(), over ? 1 : 0);
        store_blocks(l.fi.get(), list);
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
