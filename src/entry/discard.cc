// discard.cc -- rlload_discard_outputs, the library's export for a host's signal handler
// (rlload/rlload.h; the DLL exports LOADRLFILE alone, so there it is an ordinary function). It
// lives with the entry point rather than in the platform layer, since host programs build the
// platform layer into themselves as well, for their own files, and must still reach the
// library's table of outputs rather than their own copy's.
#include "platform/platform.h"

extern "C" void rlload_discard_outputs(void)
{
    platform_discard_outputs();
}
