// wks.cc -- the data worksheet: the selected columns of the loaded record, sweep by sweep when
// the file has sweeps, created as host columns and filled in place as doubles.
#include "host/wks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/ends.h"
#include "core/intval.h"
#include "core/msg.h"
#include "host/channel.h"
#include "host/wksaddr.h"
#include "statusdata/sdstore.h"

namespace {

// A float from the store cut to a whole number toward zero; values no int can hold (which
// a decoded x column never is) give the nearest bound, NaN gives 0.
int32_t whole(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)v;
}

// The name of status-data item (0-based) for its column's long name; items past the table
// have none.
const char *item_name(const FileInfo *fi, int32_t item)
{
    return item >= 0 && item < MAX_SD ? fi->sdinfo[item].name : "";
}

// Without sweeps every selected column becomes one host column of all rows. The host column
// is made one row longer than the data; only nrow values are written, the last row stays
// as the host made it.
void write_plain(const char *wksname, const FileInfo *fi, const IndexList *cols)
{
    msgf(1, "No status data, writing all rows\n");
    // The host row count is nrow + 1; an nrow no int can follow by one keeps its own value,
    // which still holds every value written.
    int rows = fi->nrow < INT32_MAX ? fi->nrow + 1 : INT32_MAX;
    double *addr[MAX_COLS];
    char cmd[HOST_CMD_SIZE], longname[HOST_NAME_SIZE], name[HOST_CMD_SIZE];
    for (int i = 0; i < cols->count; i++) {
        int c = cols->entries[i];
        host_format(cmd, "KW_addcol(%s,C%d,%s,%i,%i,%i,%s)", wksname, c, "", -1, c == 1 ? 1 : 2,
                    rows, host_clean_name(fi->col[c - 1].name, longname));
        host_send_command(cmd);
        host_format(name, "\"%s_C%d\"", wksname, c);
        addr[i] = wks_address(name);
        if (addr[i] == nullptr)
            return;
    }
    for (int i = 0; i < cols->count; i++) {
        const float *src = fi->col[cols->entries[i] - 1].colptr;
        double *dst = addr[i];
        for (int32_t r = 0; r < fi->nrow; r++)
            dst[r] = src[r];
    }
    for (int i = 0; i < cols->count; i++) {
        host_format(name, "\"%s_C%d\"", wksname, cols->entries[i]);
        host_finished(1, name);
    }
}

// One sweep: the status column first (when an item is asked for), then one host column per
// selected column. Returns false when the host gave no storage; the export then stops.
bool write_sweep(const char *wksname, const FileInfo *fi, const IndexList *cols, int s,
                 int32_t sditem)
{
    int32_t start = fi->swpstart[s - 1];
    int32_t end = fi->swpstart[s] - 1;
    int m = end - start + 1;
    int32_t x = whole(sd_value_at(start, -2, fi->nsd));
    char cmd[HOST_CMD_SIZE], longname[HOST_NAME_SIZE], name[HOST_CMD_SIZE];

    if (sditem >= 0) {
        // The item as the user numbered it, in 64 bits: the largest item index (2^31 - 1)
        // is item 2147483648, as the run's report says, not a number cut to 32 bits.
        char n[24];
        snprintf(n, sizeof n, "%lld", (long long)sditem + 1);
        host_format(cmd, "KW_addcol(%s,S%dSD%s,,%i,%i,%i,%s)", wksname, s, n, -1, 1, m,
                    host_clean_name(item_name(fi, sditem), longname));
        host_send_command(cmd);
        host_format(name, "\"%s_S%dSD%s%s\"", wksname, s, n, "");
        double *dst = wks_address(name);
        if (dst == nullptr)
            return false;
        for (int32_t r = start; r <= end; r++)
            dst[r - start] = sd_value_at(r, sditem, fi->nsd);
        host_finished(0, name);
    }

    double *addr[MAX_COLS];
    for (int i = 0; i < cols->count; i++) {
        int c = cols->entries[i];
        host_format(cmd, "KW_addcol(%s,S%dC%d,%s,%i,%i,%i,%s)", wksname, s, c, "", -1,
                    c == x ? 1 : 2, m, host_clean_name(fi->col[c - 1].name, longname));
        host_send_command(cmd);
        host_format(name, "%s_S%dC%d%s", wksname, s, c, "");
        msgf(1, "%s", name);
        addr[i] = wks_address(name);
        if (addr[i] == nullptr)
            return false;
    }
    for (int i = 0; i < cols->count; i++) {
        const float *src = fi->col[cols->entries[i] - 1].colptr;
        double *dst = addr[i];
        for (int32_t r = start; r <= end; r++)
            dst[r - start] = src[r];
    }
    for (int i = 0; i < cols->count; i++) {
        host_format(name, "%s_S%dC%d%s", wksname, s, cols->entries[i], "");
        host_finished(1, name);
    }
    return true;
}

} // namespace

// The lists are completed in place (an empty list becomes all columns or all sweeps), so
// the outputs after this one see the same selection. A bad number ends the run before any
// host column is made.
void write_wks(const char *wksname, FileInfo *fi, IndexList *oc_list, IndexList *os_list,
               int32_t sditem)
{
    int32_t bad;
    if (!complete_list(oc_list, fi->ncol, &bad))
        no_such_column(bad, fi->ncol, false);
    msgf(1, "Permutation of columns:\n");
    for (int i = 0; i < oc_list->count; i++)
        msgf(1, "perm[%li]=%d ", i, oc_list->entries[i]);
    msgf(1, "\n");

    // A record whose sweeps were never looked for (nsweeps -1) has none either.
    if (fi->nsd < 0 || fi->nsweeps <= 0) {
        write_plain(wksname, fi, oc_list);
        return;
    }

    settle_sweeps(os_list, fi->nsweeps);

    msgf(1, "Locating data to write output-file ....");
    msgf(3, "\nswp(#)\tstart\tend\n");
    for (int i = 0; i < os_list->count; i++) {
        int s = os_list->entries[i];
        msgf(3, "%d\t%li\t%li\n", s, fi->swpstart[s - 1], fi->swpstart[s] - 1);
    }

    for (int i = 0; i < os_list->count; i++)
        if (!write_sweep(wksname, fi, oc_list, os_list->entries[i], sditem))
            return;
}
