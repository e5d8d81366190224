// state.cc -- the one reset of a run's globals.
#include "entry/state.h"

#include "core/msg.h"
#include "host/channel.h"
#include "platform/platform.h"
#include "statusdata/sdstore.h"

void reset_run_state(HWND window)
{
    host_hwnd = window;
    log_stream = platform_stderr();
    debug_level = 0;
    origin_mode = 0;
    sd_reset();
    // A run ended by a fatal hook (the reading API, tests) leaves its folders' syncs to here.
    platform_sync_folders();
}
