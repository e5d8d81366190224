// fuzz_cmdline.cc -- bytes as the command line of LOADRLFILE, with a small valid RL file and
// a command file present in the scratch folder, and the emulated host as the window.
#include <string>
#include <vector>

#include "entry/loadrlfile.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    fuzz_begin();
    fuzz_put("run.rl", fuzz_small_rl());
    fuzz_put("cmds.txt", "load run.rl\ncols 1,2\nsweep 2\ndelim --\nsavetext out.txt\nsave out\n");
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    fuzz_host h;
    fuzz_run([&] { LOADRLFILE(&h.win, line.data()); });
    return 0;
}
