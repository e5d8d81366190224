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

using exact::two_digits;

// "%.9g" of a binary32: nine significant digits, trailing zeros and a trailing point removed,
// the exponent form when the decimal exponent is below -4 or 9 and more, with its sign and at
// least two digits.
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
    const uint64_t q = exact::round_digits<9>(m, e, d, &k);

    char dg[9];
    uint32_t x = (uint32_t)q;
    dg[0] = (char)('0' + x / 100000000);
    x %= 100000000;
    std::memcpy(dg + 1, two_digits + 2 * (x / 1000000), 2);
    std::memcpy(dg + 3, two_digits + 2 * (x / 10000 % 100), 2);
    std::memcpy(dg + 5, two_digits + 2 * (x / 100 % 100), 2);
    std::memcpy(dg + 7, two_digits + 2 * (x % 100), 2);
    int nd = 9;
    while (dg[nd - 1] == '0')
        nd--;

    if (k < -4 || k >= 9) {
        *p++ = dg[0];
        if (nd > 1) {
            *p++ = '.';
            std::memcpy(p, dg + 1, (size_t)nd - 1);
            p += nd - 1;
        }
        *p++ = 'e';
        *p++ = k < 0 ? '-' : '+';
        const int ak = k < 0 ? -k : k; // at most 45
        std::memcpy(p, two_digits + 2 * ak, 2);
        return p + 2;
    }
    if (k >= 0) {
        std::memcpy(p, dg, (size_t)k + 1);
        p += k + 1;
        if (nd > k + 1) {
            *p++ = '.';
            std::memcpy(p, dg + k + 1, (size_t)(nd - k - 1));
            p += nd - k - 1;
        }
        return p;
    }
    std::memcpy(p, "0.000", (size_t)(1 - k)); // "0." and the zeros after the point
    p += 1 - k;
    std::memcpy(p, dg, (size_t)nd);
    return p + nd;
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
