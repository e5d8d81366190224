// wksnotes.cc -- the notes page: the host copies the header text straight out of the
// record, given its address and length.
#include "host/wksnotes.h"

#include <cinttypes>
#include <cstdio>

#include "core/msg.h"
#include "host/channel.h"

void write_wksnotes(const char *wksnotesname, FileInfo *fi)
{
    msgf(1, "Writing header to notes page  %s\n", wksnotesname);
    // The address is written as unsigned decimal text at the full width of a pointer: a
    // 32-bit %i would lose the upper half of a 64-bit address. The bytes are the header
    // lines as stored, NULs included; they stay in place while the host reads them.
    char addr[24];
    snprintf(addr, sizeof addr, "%" PRIuPTR, (uintptr_t)fi->hdrtext);
    char cmd[HOST_CMD_SIZE];
    host_format(cmd, "KW_writetoheader(%s,%s,%i)", wksnotesname, addr, (int)fi->hdrlen);
    host_send_command(cmd);
    msgf(1, "Finished writing header\n");
}
