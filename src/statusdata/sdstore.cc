// sdstore.cc -- not built yet.
#include "statusdata/sdstore.h"
#include "entry/fatal.h"
int32_t sd_count = 0;
int32_t sd_stored = 0;
float *sd_record(int32_t) { return nullptr; }
void sd_reset() { sd_count = sd_stored = 0; }
void sd_alloc(int32_t) {}
int32_t calc_sdrow(int32_t, int32_t) { return 0; }
void sd_store_and_remove(FileInfo *, FILE *) {}
void sd_find_sweeps(FileInfo *) {}
float sd_value_at(int32_t, int32_t, int32_t) { return 0; }
