// fuzz_comfile.cc -- bytes as a command file beside a small RL file.
#include <string>

#include "entry/loadrlfile.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    fuzz_init();
    fuzz_clean("");
    fuzz_put("run.rl", fuzz_small_rl());
    fuzz_put("cmds.txt", data, size);
    char line[] = "-comfile cmds.txt -debug 3";
    fuzz_host h;
    fuzz_run([&] { LOADRLFILE(&h.win, line); });
    return 0;
}
