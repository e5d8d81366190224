// exists.cc -- the existence test of every writer with an overwrite rule: a file exists when
// it opens for reading (so one that exists but cannot be read counts as absent).
#include "output/rlwriter.h"

#include "platform/platform.h"

const char file_exists_text[] = "A file of the same name (%s) already exists, and you did not "
                                 "specify OVER or -over, so file not saved!\n";

int file_exists(const char *name)
{
    FILE *fp = platform_fopen(name, "rb");
    if (fp == nullptr)
        return 0;
    fclose(fp);
    return 1;
}
