// rlwriter.cc -- not built yet.
#include "output/rlwriter.h"
#include "entry/fatal.h"
void save_rlfile(char *, FileInfo *, IndexList *, int) { fatal_log("writer not built yet\n"); }
void write_header(FILE *, FileInfo *) {}
void write_data(FILE *, FileInfo *, FileInfo *, const int32_t *) {}
