// wksinfo.cc -- not built yet.
#include "host/wksinfo.h"
#include "entry/fatal.h"
void write_wksinfo(const char *, FileInfo *) {}
