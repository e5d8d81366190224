// comtext.cc -- not built yet.
#include "output/comtext.h"
#include "entry/fatal.h"
void save_textfile(const char *, FileInfo *, IndexList *, IndexList *, int, const char *, const char *) { fatal_log("not built yet\n"); }
void write_textsweeps(FILE *, FileInfo *, IndexList *, IndexList *, const char *, const char *) {}
