// comload.cc -- not built yet.
#include "commands/comload.h"
#include "entry/fatal.h"
void load_textfile(const char *, BufInfo *) { fatal_log("not built yet\n"); }
