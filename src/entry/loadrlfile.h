// loadrlfile.h -- the plug-in's one entry point, LOADRLFILE, declared once for the library and
// its users in rlload/rlload.h. One call is one complete run: the options are read, one RL
// file is loaded and its outputs written (or a command file is run), the header file is
// written if asked for, everything is released and 0 is returned. A fatal error ends the
// process with status 1 instead.
#pragma once

#include "platform/platform.h"
