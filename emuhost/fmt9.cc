// fmt9.cc -- the dumps' numbers: C's "%.9g", made fast for the values the plug-in writes. The
// host's columns hold doubles, but every value the plug-in puts there is a binary32 widened,
// m * 2^e with a 24-bit m, so its nine digits can be found with the exact integer arithmetic of
// the system's own "%g" (core/exact128.h): the value scaled by a power of ten as an integer
// ratio, the quotient the digits, the remainder the rounding (half to even, as printf rounds
// the exact binary value). Any other double goes to std::to_chars, whose general form with a
// precision is "%.9g" too. bench/verify_g9 checks the binary32 path against snprintf for every
// one of the 2^32 bit patterns.
#include "emuhost/emuhost.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/exact128.h"

namespace {

using exact::put8;
using exact::two_digit_word;

// "%.9g" of a binary32: nine significant digits, trailing zeros and a trailing point removed,
// the exponent form when the decimal exponent is below -4 or 9 and more, with its sign and at
// least two digits. The digits after the first are kept as ASCII in one word, so that each
// piece of the text is one store of a register; the stores reach 17 bytes past out.
char *fmt9_float(char *out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    char *p = out;
    if (bits >> 31)
        *p++ = '-';
    const uint32_t E = (bits >> 23) & 0xFF, frac = bits & 0x7FFFFF;
    if (E == 0xFF) { // NaN never comes here: the caller formats it as a double
        std::memcpy(p, "inf", 3);
        return p + 3;
    }
    if (E == 0 && frac == 0) {
        *p = '0';
        return p + 1;
    }
    uint32_t m;
    int e, k;
    const double d = exact::split(bits, &m, &e);
    const uint32_t q = (uint32_t)exact::round_digits<9>(m, e, d, &k);

    // The first digit, and the other eight in W, the second digit in the lowest byte.
    const char first = (char)('0' + q / 100000000);
    const uint32_t r = q % 100000000, hi = r / 10000, lo = r % 10000;
    const uint64_t W = (uint64_t)two_digit_word(hi / 100) | (uint64_t)two_digit_word(hi % 100) << 16 |
                       (uint64_t)two_digit_word(lo / 100) << 32 | (uint64_t)two_digit_word(lo % 100) << 48;
    // The digits after the first that are left when the trailing zeros go.
    const uint64_t z = W ^ 0x3030303030303030ull;
#if defined(__GNUC__)
    const int nd8 = z != 0 ? 8 - __builtin_clzll(z) / 8 : 0;
#else
    int nd8 = 0;
    for (uint64_t t = z; t != 0; t >>= 8)
        nd8++;
#endif

    if (k < -4 || k >= 9) {
        *p++ = first;
        if (nd8 > 0) {
            *p = '.';
            put8(p + 1, W);
            p += 1 + nd8;
        }
        const int ak = k < 0 ? -k : k; // at most 45
        put8(p, (uint64_t)'e' | (uint64_t)(k < 0 ? '-' : '+') << 8 | (uint64_t)two_digit_word((uint32_t)ak) << 16);
        return p + 4;
    }
    if (k >= 0) {
        // The integer part is the first k + 1 digits, its trailing zeros included.
        *p = first;
        put8(p + 1, W);
        if (nd8 <= k)
            return p + k + 1;
        p[k + 1] = '.';
        put8(p + k + 2, W >> (8 * k));
        return p + nd8 + 2;
    }
    put8(p, 0x3030303030302E30ull); // "0.000000"
    p[1 - k] = first;
    put8(p + 2 - k, W);
    return p + 2 - k + nd8;
}

} // namespace

char *emu_fmt_value(char *out, double v)
{
    // A double beyond the binary32 range has no binary32 to be (and converting it would be
    // undefined); not a number fails the comparison.
    if (std::fabs(v) <= FLT_MAX || std::isinf(v)) {
        const float f = (float)v;
        if ((double)f == v)
            return fmt9_float(out, f);
    }
    return std::to_chars(out, out + 32, v, std::chars_format::general, 9).ptr;
}
