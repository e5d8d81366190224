// ends.cc -- the shared ends of a run and their texts.
#include "core/ends.h"

#include "core/fatal.h"

// Each function here formats one fixed message and ends the run through fatal_log, which writes
// straight to the log, or fatal_msg, which uses msg_out at level 0. Both note the text and errno
// before fatal_exit.
void file_ends_early(const char *name)
{
    fatal_log("Unexpected end of file %s\n", name);
}

void column_seek_failed(int k)
{
    fatal_msg("Problem seeking data for file's column %i!\n", k);
}

void no_such_column(int32_t bad, int32_t ncol, bool to_log)
{
    // No else is needed: fatal_log does not return, so the level 0 message goes out only when
    // to_log is false.
    if (to_log)
        fatal_log("No such column %d, number of columns=%d.\n", bad, ncol);
    fatal_msg("No such column %d, number of columns=%d.\n", bad, ncol);
}

void no_such_sweep(int32_t bad, int32_t nsweeps)
{
    fatal_msg("No such sweep %d, number of sweeps=%d.\n", bad, nsweeps);
}

void no_memory_for_data()
{
    fatal_msg("Unable to allocate memory for data.\n");
}

void no_memory_for_status_data()
{
    fatal_msg("Unable to allocate memory for status data.\n");
}

void no_memory_for_buffer()
{
    fatal_log("Unable to allocate memory for output buffer\n");
}

void output_not_opened(const char *name)
{
    fatal_msg("Error in opening outputfile %s  :  Exiting.\n", name);
}

void write_failed(const char *name)
{
    fatal_msg("Error writing file %s\n", name);
}
