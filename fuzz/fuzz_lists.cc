// fuzz_lists.cc -- parse_list at both capacities on any text.
#include <cstring>
#include <string>

#include "entry/lists.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FUZZ_MAX_INPUT)
        return 0;
    fuzz_init();
    std::string text((const char *)data, size);
    text = text.c_str(); // a list text ends at its first NUL
    for (int cap : {COL_LIST_CAP, SWP_LIST_CAP}) {
        IndexList l;
        init_list(&l, cap);
        parse_list(text.c_str(), cap, &l);
        if (l.count < 0 || l.count > cap)
            __builtin_trap();
        for (int i = 1; i < l.count; i++)
            if (l.entries[i - 1] >= l.entries[i])
                __builtin_trap();
    }
    return 0;
}
