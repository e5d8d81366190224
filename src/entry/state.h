// state.h -- the state a run leaves behind in globals, put back as a fresh call of LOADRLFILE
// finds it. The entry point calls it first; tests, fuzz targets, benchmarks and the reading API
// call it before they use the subsystems on their own.
#pragma once

#include "platform/platform.h"

// host_hwnd becomes window (0: no host), log_stream the platform's standard error, debug_level
// 0 (until -debug is read), origin_mode off, and the status-data store empty with sd_count 0.
void reset_run_state(HWND window);
