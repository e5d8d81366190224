// fuzz_comfile.cc -- bytes as a command file beside a small RL file, a copy of it cut short
// and a file that is no RL file at all.
#include <string>

#include "entry/loadrlfile.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    fuzz_begin();
    const std::string rl = fuzz_small_rl();
    fuzz_put("run.rl", rl);
    fuzz_put("cut.rl", rl.substr(0, rl.size() - 3));
    fuzz_put("bad.rl", "not an RL file\n");
    fuzz_put("cmds.txt", data, size);
    char line[] = "-comfile cmds.txt -debug 3 -headerfile h.txt";
    fuzz_host h;
    fuzz_run([&] { LOADRLFILE(&h.win, line); });
    return 0;
}
