// fileinfo.cc -- the empty record, and the release of its buffers.
#include "rlfile/fileinfo.h"

#include <cstdlib>
#include <cstring>

void clear_fileinfo(FileInfo *fi)
{
    memset(fi, 0, sizeof *fi);
    fi->nsweeps = -1;
}

void free_fileinfo(FileInfo *fi)
{
    free(fi->dataptr);
    fi->dataptr = nullptr;
    free(fi->hdrtext);
    fi->hdrtext = nullptr;
    free(fi->marks);
    fi->marks = nullptr;
    fi->nmarks = 0;
}
