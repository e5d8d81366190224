// verify_g32.cc -- proves fmt_g32 against the reference formatter: every one of the 2^32
// binary32 bit patterns is formatted by both (fmt_g of the value widened to double) and the
// texts compared, spread over the machine's cores. Prints the first differences and the
// count; exits 1 when there is any.
//
//     verify_g32 [--libc] [threads] [first last]    (hex bit patterns, inclusive; default all)
//
// --libc compares with the C library's printf("%g") instead, its two-digit exponent widened to
// three and its "-nan" read as "nan": a second opinion that does not rest on to_chars.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/numfmt.h"
#include "verify_patterns.h"

// The C library's %g in the system's spelling.
static int libc_g(double v, char *out)
{
    char t[40];
    int n = std::snprintf(t, sizeof t, "%g", v);
    if (std::strcmp(t, "-nan") == 0)
        n = std::snprintf(t, sizeof t, "nan");
    char *e = std::strchr(t, 'e');
    if (e != nullptr && std::strlen(e) == 4) { // e+NN
        std::memmove(e + 3, e + 2, 3);
        e[2] = '0';
        n++;
    }
    std::memcpy(out, t, n + 1);
    return n;
}

static const char usage[] =
    "Usage: verify_g32 [--libc] [THREADS] [FIRST LAST]\n"
    "Formats every binary32 bit pattern from FIRST to LAST (hex, inclusive; default all)\n"
    "with fmt_g32 and with the reference formatter (--libc: the C library's %g) on THREADS\n"
    "threads (default: every core), and prints the differences; status 1 when there is any.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    bool use_libc = argc > 1 && std::strcmp(argv[1], "--libc") == 0;
    pattern_range r = read_range(argc, argv, use_libc ? 2 : 1);
    uint64_t diffs = verify_patterns(r, use_libc ? "fmt_g32 against the C library's %g" : "fmt_g32 against fmt_g",
                                     [&](uint32_t bits, char *ref, char *got) {
                                         float f;
                                         std::memcpy(&f, &bits, 4);
                                         int nr = use_libc ? libc_g((double)f, ref) : fmt_g((double)f, ref);
                                         int ng = fmt_g32(f, got);
                                         return nr == ng && std::memcmp(ref, got, (size_t)nr + 1) == 0;
                                     });
    return diffs == 0 ? 0 : 1;
}
