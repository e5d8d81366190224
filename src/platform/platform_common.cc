// platform_common.cc -- the parts of the platform layer that are the same everywhere.
#include "platform/platform.h"

#include <string>

// Holds the process-wide log stream and sandbox folder; platform_fopen opens only what
// platform_resolve accepts, which consults that folder through platform_sandbox.
static FILE *stderr_stream = nullptr;
static std::string sandbox_dir;
static bool sandbox_on = false;

FILE *platform_fopen(const char *name, const char *mode)
{
    std::string path;
    if (!platform_resolve(name, &path))
        return nullptr;
    return fopen(path.c_str(), mode);
}

FILE *platform_stderr()
{
    return stderr_stream ? stderr_stream : stderr;
}

// A null fp brings standard error back.
void platform_set_stderr(FILE *fp)
{
    stderr_stream = fp;
}

void platform_set_sandbox(const char *dir)
{
    sandbox_on = dir != nullptr;
    sandbox_dir = dir ? dir : "";
}

// Points at the shared string itself, so a later platform_set_sandbox changes what the caller
// sees.
const std::string *platform_sandbox()
{
    return sandbox_on ? &sandbox_dir : nullptr;
}
