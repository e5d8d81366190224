// wks.cc -- not built yet.
#include "host/wks.h"
#include "entry/fatal.h"
void write_wks(const char *, FileInfo *, IndexList *, IndexList *, int32_t) {}
