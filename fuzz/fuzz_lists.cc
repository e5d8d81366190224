// fuzz_lists.cc -- parse_list at both capacities on any text: the list is sorted, without
// repeats and within its capacity, whatever the text.
#include <string>

#include "core/lists.h"
#include "core/msg.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FUZZ_MAX_INPUT)
        return 0;
    fuzz_begin();
    debug_level = 1; // the reports of every element too
    std::string text((const char *)data, size);
    text = text.c_str(); // a list text ends at its first NUL
    for (int cap : {COL_LIST_CAP, SWP_LIST_CAP}) {
        IndexList l;
        init_list(&l, cap);
        parse_list(text.c_str(), cap, &l);
        fuzz_check(l.count >= 0 && l.count <= cap, "list count out of range");
        fuzz_check(l.capacity == cap, "list capacity changed");
        for (int i = 1; i < l.count; i++)
            fuzz_check(l.entries[i - 1] < l.entries[i], "list not sorted or with repeats");
    }
    return 0;
}
