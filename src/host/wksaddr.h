// wksaddr.h -- the storage of a worksheet column, as the worksheet exports ask the host for
// it: the address request, and the report when the host has none.
#pragma once

// The storage of dataset name (host_request_address). When the host gives none, "Error: could
// not get memory address in Origin from KW_DLL!\n" goes out at level 0 and 0 is returned: the
// caller then ends its export, and the run goes on.
double *wks_address(const char *name);
