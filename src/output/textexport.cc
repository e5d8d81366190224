// textexport.cc -- not built yet.
#include "output/textexport.h"
#include "entry/fatal.h"
void write_textfile(FILE *, FileInfo *, IndexList *, IndexList *, const char *, const char *, int32_t) { fatal_log("text export not built yet\n"); }
