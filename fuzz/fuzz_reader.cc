// fuzz_reader.cc -- bytes as an RL file: loaded with and without a column list, then its
// status data stored and removed, and exported to text and to a new RL file.
#include <cstring>
#include <string>

#include "entry/lists.h"
#include "entry/msg.h"
#include "fuzz/fuzz_common.h"
#include "output/rlwriter.h"
#include "output/textexport.h"
#include "platform/platform.h"
#include "rlfile/fileinfo.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

namespace {

// The loaded record's buffers, released however the run ends.
struct record {
    FileInfo fi;
    record() { clear_fileinfo(&fi); }
    ~record()
    {
        free(fi.dataptr);
        free(fi.hdrtext);
        sd_reset();
    }
};

void one_load(const char *list_text)
{
    record r;
    IndexList c, oc, os;
    init_list(&c, COL_LIST_CAP);
    init_list(&oc, COL_LIST_CAP);
    init_list(&os, SWP_LIST_CAP);
    if (list_text)
        parse_list(list_text, COL_LIST_CAP, &c);
    sd_reset();
    fuzz_run([&] {
        load_file("in.rl", &r.fi, &c);
        sd_alloc(r.fi.nsd);
        sd_store_and_remove(&r.fi, nullptr);
        {
            unique_file fp(platform_fopen("out.txt", "wb"));
            if (fp)
                write_textfile(fp.get(), &r.fi, &oc, &os, nullptr, "\t", 0);
        }
        char name[256] = "out";
        save_rlfile(name, &r.fi, &oc, 1);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FUZZ_MAX_INPUT)
        return 0;
    fuzz_init();
    fuzz_clean("");
    fuzz_put("in.rl", data, size);
    debug_level = 3;
    origin_mode = 0;
    one_load(nullptr);
    debug_level = 1;
    one_load("1,3");
    one_load("2");
    return 0;
}
