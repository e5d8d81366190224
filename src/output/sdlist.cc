// sdlist.cc -- opens the status-data list file of -sdfile under the overwrite rule. The
// store writes the lines; the run closes the stream.
#include "output/sdlist.h"

#include "entry/fatal.h"
#include "entry/msg.h"
#include "output/rlwriter.h"
#include "platform/platform.h"

FILE *open_sdlist(const char *name, int over)
{
    if (name == nullptr)
        return nullptr;
    // Tested before the file is opened for writing, so a refused file stays as it was.
    if (file_exists(name)) {
        if (over)
            msgf(1, "Overwriting existing SD list file.");
        else
            fatal_msg(file_exists_text, name);
    }
    FILE *fp = platform_fopen(name, "wb+");
    if (fp == nullptr)
        fatal_msg("Could not open file %s for output.\n", name);
    msgf(1, "Writing sd list file...\n");
    return fp;
}
