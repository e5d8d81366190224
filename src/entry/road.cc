// road.cc -- the single-file road's load and the store of its status data.
#include "entry/road.h"

#include "core/msg.h"
#include "output/sdlist.h"
#include "rlfile/markers.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

void load_and_store(const char *name, FileInfo *fi, IndexList *c_list, rl_stream *st, const char *list_name,
                    int over, outfile *list, dash_rule dash)
{
    // The streamed road reads the blocks' cells only when something shows them: the list, or
    // the level-3 traces. Every other road keeps a data block, filled on the worker threads
    // with the stored blocks' rows already left out, so that the removal has nothing to move;
    // the blocks' cells wait in `filled` for the store.
    rl_stream filled;
    if (st)
        load_file_streamed(name, fi, c_list, st, list_name != nullptr || debug_level >= 3);
    else
        load_file_filled(name, fi, c_list, &filled);
    FILE *fp = open_sdlist(list, list_name, over, dash);
    sd_alloc(fi->nsd);
    if (st) {
        sd_store_and_remove(fi, fp);
        return;
    }
    sd_block_cells cells = rl_stream_cells(&filled);
    cells.base = (uintptr_t)fi->dataptr;
    sd_store_blocks(fi, fp, cells, &filled.cuts);
    clear_marks(fi); // they index the file's rows, which the block no longer holds
}
