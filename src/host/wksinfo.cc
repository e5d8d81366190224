// wksinfo.cc -- the info worksheet: a summary column of the file, five columns describing
// each stored status-data block (sweep number, offset into its sweep, sweep lengths, x
// column, block type) and one column per status-data item.
#include "host/wksinfo.h"

#include "core/msg.h"
#include "host/channel.h"
#include "host/wksaddr.h"
#include "rlfile/markers.h"
#include "statusdata/sdstore.h"

namespace {

// The five block columns: column name, long name, and the part of the dataset name.
enum { COL_SWEEP, COL_OFFSET, COL_LENGTH, COL_XCOLUMN, COL_SDTYPE, NBLOCKCOLS };
const struct {
    const char *name, *longname, *part;
} blockcols[NBLOCKCOLS] = {
    {"Sweep", "Sweep number", "sweep"},
    {"Offset", "Row offset from sweep start", "Offset"},
    {"Length", "Sweep length", "Length"},
    {"xcolumn", "xcolumn", "xcolumn"},
    {"SDtype", "SD type", "SDtype"},
};

// The exact starting row, not the binary32 copy in the record, so that rows past 2^24 stay
// distinct.
double block_row(int32_t i) { return sd_row(i); }
float block_marker(int32_t i) { return sd_record(i)[2]; }
// Every stored block is SD_BLOCK or more: those below the end of the sweep starts open one.
bool opens_sweep(int32_t i) { return block_marker(i) < SD_SWEEP_END; }

// Fills block column col for the B stored blocks from element 0 on.
void fill_block_column(int col, double *dst, int32_t B, const FileInfo *fi)
{
    switch (col) {
    case COL_SWEEP:
        for (int32_t i = 0; i < B; i++)
            dst[i] = marker_sweep(block_marker(i));
        break;
    case COL_OFFSET: {
        // Blocks before the first sweep start count from row 0.
        double start = 0;
        for (int32_t i = 0; i < B; i++) {
            if (opens_sweep(i))
                start = block_row(i);
            dst[i] = block_row(i) - start;
        }
        break;
    }
    case COL_LENGTH: {
        // One length per sweep start after block 0, and the last sweep closed by the end of
        // the data: the sweeps' row counts when block 0 opens the first sweep at row 0.
        if (B == 0)
            break;
        double p = 0;
        int32_t k = 0;
        for (int32_t i = 1; i < B; i++) {
            if (opens_sweep(i)) {
                dst[k++] = block_row(i) - p;
                p = block_row(i);
            }
        }
        dst[k] = fi->nrow - p;
        break;
    }
    case COL_XCOLUMN:
        for (int32_t i = 0; i < B; i++)
            dst[i] = sd_record(i)[1];
        break;
    case COL_SDTYPE:
        for (int32_t i = 0; i < B; i++) {
            int32_t type;
            if (marker_type(block_marker(i), &type))
                dst[i] = type;
        }
        break;
    }
}

} // namespace

void write_wksinfo(const char *wksinfoname, FileInfo *fi)
{
    const char *wks = wksinfoname;
    int32_t B = sd_stored;
    char cmd[HOST_CMD_SIZE], name[HOST_CMD_SIZE], longname[HOST_NAME_SIZE];

    host_format(cmd, "%s!page.active$=\"%s\"", wks, "SD");
    msgf(1, "%s", cmd);
    host_send_command(cmd);
    msgf(1, "adding columns to info worksheet: %s...", wks);

    // The summary: one value per line of the long name. Its line feeds would become blanks
    // in a report, so the command is sent unreported.
    host_format(cmd, "KW_addcol(%s,%s,%s,%i,%i,%i,%s)", wks, "INFO", "", -1, 2, 5,
                "nsweeps\nncols\nnsd\nnpoints\nversion");
    host_send_command(cmd);
    host_format(name, "\"%s_%s%s\"", wks, "INFO", "@2");
    msgf(1, "%s", name);
    double *dst = wks_address(name);
    if (dst == nullptr)
        return;
    dst[0] = fi->nsweeps;
    dst[1] = fi->ncol;
    dst[2] = fi->nsd;
    dst[3] = fi->nrow;
    dst[4] = 2; // the version of this worksheet's layout
    msgf(1, "%s", name);
    host_finished(1, name);

    for (int col = 0; col < NBLOCKCOLS; col++) {
        host_format(cmd, "KW_addcol(%s,%s,%s,%i,%i,%i,%s)", wks, blockcols[col].name, "", -1, 2,
                    (int)B, blockcols[col].longname);
        msgf(3, "%s", cmd);
        host_send_command(cmd);
        host_format(name, "\"%s_%s%s\"", wks, blockcols[col].part, "@2");
        dst = wks_address(name);
        if (dst == nullptr)
            return;
        fill_block_column(col, dst, B, fi);
        host_finished(1, name);
    }

    for (int a = 1; a <= fi->nsd && a <= MAX_SD; a++) {
        host_format(cmd, "KW_addcol(%s,SD%i,%s,%i,%i,%i,%s)", wks, a, "", -1, 2, (int)B,
                    host_clean_name(fi->sdinfo[a - 1].name, longname));
        host_send_command(cmd);
        host_format(name, "\"%s_SD%i%s\"", wks, a, "@2");
        dst = wks_address(name);
        if (dst == nullptr)
            return;
        for (int32_t i = 0; i < B; i++)
            dst[i] = sd_record(i)[3 + (a - 1)];
        host_finished(1, name);
    }

    msgf(2, "finished writing to info worksheet: %s...", wks);
}
