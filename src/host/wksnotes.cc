// wksnotes.cc -- not built yet.
#include "host/wksnotes.h"
#include "entry/fatal.h"
void write_wksnotes(const char *, FileInfo *) {}
