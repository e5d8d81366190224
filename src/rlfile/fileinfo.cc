// fileinfo.cc -- the empty record.
#include "rlfile/fileinfo.h"

#include <cstring>

void clear_fileinfo(FileInfo *fi)
{
    memset(fi, 0, sizeof *fi);
    fi->nsweeps = -1;
}
