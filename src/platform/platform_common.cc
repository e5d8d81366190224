// platform_common.cc -- the parts of the platform layer that are the same everywhere.
#include "platform/platform.h"

static FILE *stderr_stream = nullptr;

FILE *platform_stderr()
{
    return stderr_stream ? stderr_stream : stderr;
}

void platform_set_stderr(FILE *fp)
{
    stderr_stream = fp;
}
