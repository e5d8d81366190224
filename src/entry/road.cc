// road.cc -- the single-file road's load and the store of its status data.
#include "entry/road.h"

#include "core/msg.h"
#include "output/sdlist.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

void load_and_store(const char *name, FileInfo *fi, IndexList *c_list, rl_stream *st, const char *list_name,
                    int over, outfile *list, dash_rule dash)
{
    // The streamed road reads the blocks' cells only when something shows them: the list, or
    // the level-3 traces.
    if (st)
        load_file_streamed(name, fi, c_list, st, list_name != nullptr || debug_level >= 3);
    else
        load_file(name, fi, c_list);
    FILE *fp = open_sdlist(list, list_name, over, dash);
    sd_alloc(fi->nsd);
    sd_store_and_remove(fi, fp);
}
