// loadrlfile.h -- the plug-in's one entry point. One call is one complete run: the options
// are read, one RL file is loaded and its outputs written (or a command file is run), the
// header file is written if asked for, everything is released and 0 is returned. A fatal
// error ends the process with status 1 instead.
#pragma once

#include "platform/platform.h"

// window: the host's main window; cmdline: a NUL-terminated string in writable memory,
// changed in place (lower-cased; in -origin mode its line feeds become spaces).
RLLOAD_EXPORT int RLLOAD_CALL LOADRLFILE(HWND window, char *cmdline);
