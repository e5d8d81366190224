// facts_api.cc -- the recording's header and sweeps through the reading API, for the warnings.
#include "driver/facts_api.h"

#include "rlload/rlload.hpp"

recording_facts api_facts(const asked_options &a)
{
    recording_facts f;
    try {
        const char *path = a.value[OPT_FILE];
        f.nsd = rlload::recording::read_header(path).nsd;
        f.header = true;
        if (a.value[OPT_COL]) {
            // As the run settles it: no numbers select every column.
            std::vector<int> cols = rlload::list_numbers(a.value[OPT_COL]);
            f.col1 = cols.empty() || cols[0] == 1;
        }
        if (warnings_need_sweeps(a, f))
            f.nsweeps = rlload::recording::count_sweeps(path, 1); // the cases ask: none, or some
    } catch (const rlload::error &) {
        // A sweep count that fails leaves the header's cases; the run reports the file.
    }
    return f;
}
