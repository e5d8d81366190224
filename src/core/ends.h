// ends.h -- the ends of a run that several places share, each text written once. Each ends the
// run through the fatal routine (fatal.h), its message on the channel it has always had.
#pragma once

#include <cstdint>

// "Unexpected end of file %s\n", straight to the log: the file (name) ends before a value the
// reader needs.
[[noreturn]] void file_ends_early(const char *name);

// "Problem seeking data for file's column %i!\n" at level 0, k the file column from 0.
[[noreturn]] void column_seek_failed(int k);

// "No such column %d, number of columns=%d.\n": straight to the log when to_log (the reader's
// and the RL writer's), else at level 0. "No such sweep %d, number of sweeps=%d.\n" at level 0.
[[noreturn]] void no_such_column(int32_t bad, int32_t ncol, bool to_log);
[[noreturn]] void no_such_sweep(int32_t bad, int32_t nsweeps);

// The allocations that fail in several places: "Unable to allocate memory for data.\n" and
// "Unable to allocate memory for status data.\n" at level 0, "Unable to allocate memory for
// output buffer\n" straight to the log.
[[noreturn]] void no_memory_for_data();
[[noreturn]] void no_memory_for_status_data();
[[noreturn]] void no_memory_for_buffer();

// "Error in opening outputfile %s  :  Exiting.\n" at level 0: a text or header file that
// cannot be made.
[[noreturn]] void output_not_opened(const char *name);

// "Error writing file %s\n" at level 0: an output (or the log) that did not reach its file.
[[noreturn]] void write_failed(const char *name);
