// fmt9.cc -- the dumps' numbers: C's "%.9g", made fast for the values the plug-in writes. The
// host's columns hold doubles, but every value the plug-in puts there is a binary32 widened,
// m * 2^e with a 24-bit m, so its nine digits can be found with exact integer arithmetic: the
// value scaled by a power of ten as an integer ratio, the quotient the digits, the remainder
// the rounding (half to even, as printf rounds the exact binary value). Any other double goes
// to std::to_chars, whose general form with a precision is "%.9g" too. bench/verify_g9 checks
// the binary32 path against snprintf for every one of the 2^32 bit patterns.
#include "emuhost/emuhost.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 128-bit unsigned arithmetic, only what the scaling needs; the 32-bit Windows build has no
// 128-bit integer type, so the products are also spelled out in 32-bit halves (EMUFMT_PORTABLE
// picks them anywhere, so that bench/verify_g9_portable can check them).
struct u128 {
    uint64_t hi, lo;
};

inline u128 mul64(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__) && !defined(EMUFMT_PORTABLE)
    unsigned __int128 p = (unsigned __int128)a * b;
    return u128{(uint64_t)(p >> 64), (uint64_t)p};
#else
    uint64_t a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
    return u128{p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (uint32_t)p00};
#endif
}

// a * b for an a whose product with b fits 128 bits.
inline u128 mul(uint64_t a, u128 b)
{
    u128 p = mul64(a, b.lo);
    p.hi += a * b.hi;
    return p;
}

inline bool less(u128 a, u128 b)
{
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

inline u128 sub(u128 a, u128 b)
{
    return u128{a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo};
}

// 5^p for p from 0 to 55, exact (5^55 < 2^128): a scaling by 10^p is one by 5^p and a shift.
struct pow5_table {
    u128 v[56];
    constexpr pow5_table() : v()
    {
        uint64_t hi = 0, lo = 1;
        for (int p = 0; p <= 55; p++) {
            v[p] = u128{hi, lo};
            uint64_t lo4 = lo << 2, hi4 = (hi << 2) | (lo >> 62);
            uint64_t nlo = lo4 + lo;
            hi = hi4 + hi + (nlo < lo4);
            lo = nlo;
        }
    }
};
constexpr pow5_table pow5;

// 10^j as the nearest double, j from -46 to 39 (index j + 46): a first guess of the decimal
// exponent and of the quotient of the largest values, both checked exactly afterwards.
const double p10[] = {
    1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34,
    1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21,
    1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,
    1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,
    1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
    1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39};

const char two_digits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// floor(m * 2^e / 10^(k - 8)), with *up telling whether the exact remainder rounds it up
// (above one half, or one half with an odd quotient). d is the value as a double. The decimal
// exponent k may be one off; the quotient then has eight or ten digits and the caller tries
// again, so no bound here depends on k being right.
uint64_t scaled(uint32_t m, int e, int k, double d, bool *up)
{
    const int p = 8 - k;
    if (p >= 0) {
        // m * 10^p * 2^e = (m * 5^p) * 2^(e + p): a product, then a shift.
        const int sh = -(e + p);
        if (p <= 17) {
            // 5^17 < 2^40, so the product fits 64 bits: every value from about 1e-9 up to 1e9.
            uint64_t N = m * pow5.v[p].lo;
            if (sh <= 0) {
                *up = false;
                return N << -sh;
            }
            uint64_t q = N >> sh;
            uint64_t rem = N & ((uint64_t(1) << sh) - 1), half = uint64_t(1) << (sh - 1);
            *up = rem > half || (rem == half && (q & 1));
            return q;
        }
        // The smallest values: m * 5^p has up to 150 bits, in three words, and the shift to
        // the right is by 35 to 130 bits.
        u128 lo = mul64(m, pow5.v[p].lo);
        u128 hi = mul64(m, pow5.v[p].hi);
        uint64_t w[3] = {lo.lo, lo.hi + hi.lo, hi.hi + (lo.hi + hi.lo < lo.hi)};
        auto bits_from = [&](int at) { // the 64 bits of N from bit `at` on
            int i = at / 64, s = at % 64;
            uint64_t v = w[i] >> s;
            if (s != 0 && i + 1 < 3)
                v |= w[i + 1] << (64 - s);
            return v;
        };
        auto any_below = [&](int at) { // whether any bit of N below bit `at` is set
            int i = at / 64, s = at % 64;
            bool any = s != 0 && (w[i] & ((uint64_t(1) << s) - 1)) != 0;
            for (int j = 0; j < i && !any; j++)
                any = w[j] != 0;
            return any;
        };
        uint64_t q = bits_from(sh);
        bool half = (bits_from(sh - 1) & 1) != 0;
        *up = half && (any_below(sh - 1) || (q & 1));
        return q;
    }
    // m * 2^e / 10^pp = (m * 2^t) / 5^pp with t = e - pp, never negative here (the value is
    // 1e8 or more, so e is well above pp): a division with its remainder.
    const int pp = -p, t = e - pp;
    if (pp <= 27 && t <= 38) {
        // Up to about 1e20 the numerator stays below 2^62 and 5^pp below 2^63.
        uint64_t N = (uint64_t)m << t, D = pow5.v[pp].lo;
        uint64_t q = N / D, r = N - q * D;
        *up = 2 * r > D || (2 * r == D && (q & 1));
        return q;
    }
    // The largest values: numerator up to 2^98, divisor up to 5^31. The quotient from double
    // division is at most one off; the exact remainder puts it right.
    u128 N = t >= 64 ? u128{(uint64_t)m << (t - 64), 0} : u128{t > 0 ? (uint64_t)m >> (64 - t) : 0, (uint64_t)m << t};
    u128 D = pow5.v[pp];
    uint64_t q = (uint64_t)(d / p10[pp + 46]);
    u128 qD = mul(q, D);
    while (less(N, qD)) {
        q--;
        qD = sub(qD, D);
    }
    u128 r = sub(N, qD);
    while (!less(r, D)) {
        q++;
        r = sub(r, D);
    }
    u128 r2{(r.hi << 1) | (r.lo >> 63), r.lo << 1};
    *up = less(D, r2) || (r2.hi == D.hi && r2.lo == D.lo && (q & 1));
    return q;
}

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
    const uint32_t m = E == 0 ? frac : frac | 0x800000;
    const int e = E == 0 ? -149 : (int)E - 150;

    // The decimal exponent from the binary one: floor(b * log10(2)), or one more when the value
    // reaches the next power of ten.
    const uint32_t abits = bits & 0x7FFFFFFF;
    float af;
    std::memcpy(&af, &abits, 4);
    const double d = af;
    uint64_t dbits;
    std::memcpy(&dbits, &d, 8);
    const int b = (int)(dbits >> 52) - 1023;
    int k = (b * 78913) >> 18;
    if (d >= p10[k + 47])
        k++;
    bool up;
    uint64_t q;
    for (;;) {
        q = scaled(m, e, k, d, &up);
        if (q < 100000000)
            k--;
        else if (q >= 1000000000)
            k++;
        else
            break;
    }
    q += up;
    if (q == 1000000000) { // 999999999.5 and the like round into the next decade
        q = 100000000;
        k++;
    }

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
