// info.cc -- rlload --info, on rlload::describe.
#include "driver/info.h"

#include <cstdio>

#include "driver/driveropts.h"
#include "rlload/rlload.hpp"

int run_info(const driver_opts &o)
{
    int status = 0;
    bool first = true;
    for (const std::string &f : o.files) {
        try {
            std::string d = rlload::describe(f, o.json);
            if (!o.json && !first)
                fputc('\n', stdout);
            fwrite(d.data(), 1, d.size(), stdout);
            first = false;
        } catch (const rlload::error &e) {
            // In order with what went before it, whichever stream the user watches.
            fflush(stdout);
            fprintf(stderr, "rlload: %s: %s\n", f.c_str(), e.what());
            fflush(stderr);
            status = 1;
        }
    }
    return close_stdout() ? 1 : status;
}
