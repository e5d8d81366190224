// sdlist.cc -- not built yet.
#include "output/sdlist.h"
#include "entry/fatal.h"
FILE *open_sdlist(const char *, int) { fatal_log("not built yet\n"); }
