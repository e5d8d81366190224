// interp.cc -- not built yet.
#include "commands/interp.h"
#include "entry/fatal.h"
void run_comfile(BufInfo *, FileInfo *, IndexList *, IndexList *) {}
