// format.cc -- the column-offset rule, in 64 bits so that no file can overflow it.
#include "rlfile/format.h"

int64_t col_offset(const FileInfo *fi, int k)
{
    if (fi->ncol <= 0)
        return -1;
    int64_t width = 0;
    for (int j = 0; j < k; j++)
        width += col_width(fi, j);
    return (int64_t)fi->DOffset + (int64_t)fi->nrow * width;
}
