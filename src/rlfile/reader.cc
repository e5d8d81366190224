// reader.cc -- not built yet.
#include "rlfile/reader.h"
#include "entry/fatal.h"
void load_file(const char *name, FileInfo *, IndexList *) { fatal_msg("Could not open input file %s for reading\n", name); }
void read_header(FILE *, FileInfo *, const char *) { fatal_log("reader not built yet\n"); }
void alloc_data(FileInfo *, const char *) { fatal_log("reader not built yet\n"); }
void read_data(FILE *, const FileInfo *, FileInfo *, const int32_t *, const char *) { fatal_log("reader not built yet\n"); }
