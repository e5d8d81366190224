// sdlist.cc -- the status-data list file of -sdfile: made under the overwrite rule, written by
// the store, committed at the end of the run's outputs.
#include "output/sdlist.h"

#include "core/msg.h"
#include "output/exists.h"

FILE *open_sdlist(outfile *of, const char *name, int over, dash_rule dash)
{
    if (name == nullptr)
        return nullptr;
    create_checked(of, name, over, "Overwriting existing SD list file.", RULE_MSG, dash);
    msgf(1, "Writing sd list file...\n");
    return outfile_stream(of);
}

void close_sdlist(outfile *of)
{
    outfile_commit(of);
}
