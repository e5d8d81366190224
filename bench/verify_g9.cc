// verify_g9.cc -- proves the dumps' number text against the C library: every one of the 2^32
// binary32 bit patterns, widened to double as the host's columns hold it, is formatted by
// emu_fmt_value and by snprintf("%.9g"), and the texts compared, spread over the machine's
// cores. Prints the first differences and the count; exits 1 when there is any.
//
//     verify_g9 [threads] [first last]    (hex bit patterns, inclusive; default all)
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "emuhost/emuhost.h"
#include "verify_patterns.h"

static const char usage[] =
    "Usage: verify_g9 [THREADS] [FIRST LAST]\n"
    "Formats every binary32 bit pattern from FIRST to LAST (hex, inclusive; default all),\n"
    "widened to double, with the dumps' formatter and with the C library's %.9g on THREADS\n"
    "threads (default: every core), and prints the differences; status 1 when there is any.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    pattern_range r = read_range(argc, argv, 1);
    uint64_t diffs =
        verify_patterns(r, "the dump's numbers against %.9g", [](uint32_t bits, char *ref, char *got) {
            float f;
            std::memcpy(&f, &bits, 4);
            int nr = std::snprintf(ref, 64, "%.9g", (double)f);
            int ng = (int)(emu_fmt_value(got, (double)f) - got);
            got[ng] = '\0';
            return nr == ng && std::memcmp(ref, got, (size_t)nr) == 0;
        });
    return diffs == 0 ? 0 : 1;
}
