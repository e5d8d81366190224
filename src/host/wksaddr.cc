// wksaddr.cc -- a worksheet column's storage, reported on the message channel when missing.
#include "host/wksaddr.h"

#include "core/msg.h"
#include "host/channel.h"

double *wks_address(const char *name)
{
    double *addr = host_request_address(name);
    if (addr == nullptr)
        msgf(0, "Error: could not get memory address in Origin from KW_DLL!\n");
    return addr;
}
