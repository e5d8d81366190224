// info.h -- rlload --info: what each recording holds, read through the reading API without
// converting it, as text or as one JSON object per file.
#pragma once

struct driver_opts;

// Describes every file of o.files on standard output (a blank line between two in text); a
// file that cannot be read is named with its message on standard error. Returns the exit
// status: 0, or 1 when a file could not be read or standard output not written.
int run_info(const driver_opts &o);
