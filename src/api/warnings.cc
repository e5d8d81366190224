// warnings.cc -- what the reading API tells of options that change nothing: the text export's
// warnings for a recording, and the sweep count that a command line's warnings need, found
// from the first column's marker rows without a load.
#include <memory>

#include "api/engine.h"
#include "api/impl.h"
#include "core/optwarn.h"
#include "platform/platform.h"
#include "rlfile/markers.h"
#include "rlfile/markscan.h"
#include "rlfile/reader.h"

using rlload::recording;
using namespace rlload_api;

int recording::count_sweeps(const std::string &path, int at_most)
{
    int n = 0;
    engine_run([&] {
        check_name(path);
        std::unique_ptr<FileInfo> in(new FileInfo);
        clear_fileinfo(in.get());
        struct header_guard {
            FileInfo *in;
            ~header_guard() { free_fileinfo(in); }
        } g{in.get()};
        // Only file column 1 is read, so only it must lie inside the file.
        IndexList first;
        make_list({1}, true, COL_LIST_CAP, &first);
        unique_file fp(open_input(path.c_str(), in.get(), &first));
        if (in->nsd < 0)
            return;
        std::vector<int32_t> rows;
        std::vector<float> x;
        scan_marks(fp.get(), in.get(), path.c_str(), &rows, &x, at_most > 0 ? at_most : 0);
        for (float v : x)
            if (sd_sweep_start(v) && (at_most <= 0 || n < at_most))
                n++;
    });
    return n;
}

std::vector<std::string> recording::text_warnings(const text_options &opt) const
{
    check_open_now(*p_); // as write_text refuses a closed recording, before any warning
    // The options as the command line would carry them: a text file written, the lists
    // given when they hold numbers, -sditem when it names an item (0 is the default, none).
    asked_options a;
    std::string sditem = std::to_string(opt.sditem);
    a.value[OPT_TEXTFILE] = "";
    a.value[OPT_SEP] = opt.sep.c_str();
    if (!opt.columns.empty())
        a.value[OPT_OCOL] = "";
    if (!opt.sweeps.empty())
        a.value[OPT_OSWP] = "";
    if (opt.has_delim)
        a.value[OPT_DEL] = opt.delim.c_str();
    if (opt.sditem != 0)
        a.value[OPT_SDITEM] = sditem.c_str();
    for (int k = 0; k < N_VALUE_OPTS; k++)
        a.times[k] = a.value[k] ? 1 : 0;
    a.flag[FLAG_BLANKDEL] = opt.blankdel;

    recording_facts f;
    f.header = true;
    f.nsd = p_->in->nsd;
    f.nsweeps = nsweeps();
    return option_warnings(a, f);
}
