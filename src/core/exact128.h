// exact128.h -- the exact arithmetic that the binary32 formatters share: the system's "%g"
// (numfmt32.cc) and the dumps' "%.9g" (emuhost/fmt9.cc) find a value's digits as the quotient
// of an integer ratio, which needs 128-bit products and compares, the powers of five up to
// 5^55 exactly, and the powers of ten as doubles for a first guess. Header-only, so that the
// emulated host, which links nothing of the engine, shares it.
#pragma once

#include <cstdint>
#include <cstring>

// The helpers are one formatter cut into pieces for reading; each must be inlined into the
// formatters' entry points, or the calls cost more than the work.
#if defined(__GNUC__)
#define EXACT_INLINE inline __attribute__((always_inline))
#else
#define EXACT_INLINE inline
#endif

namespace exact {

// 128-bit unsigned arithmetic, only as much as the scaling needs. The 32-bit Windows build has
// no 128-bit integer type, so the products are also spelled out in 32-bit halves
// (NUMFMT32_PORTABLE picks them anywhere, so that the verify programs' _portable builds can
// check them).
struct u128 {
    uint64_t hi, lo;
};

EXACT_INLINE u128 mul64(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__) && !defined(NUMFMT32_PORTABLE)
    unsigned __int128 p = (unsigned __int128)a * b;
    return u128{(uint64_t)(p >> 64), (uint64_t)p};
#else
    uint64_t a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
    return u128{p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (uint32_t)p00};
#endif
}

// a * b for a 64-bit a whose product with b is known to fit in 128 bits.
EXACT_INLINE u128 mul(uint64_t a, u128 b)
{
    u128 p = mul64(a, b.lo);
    p.hi += a * b.hi;
    return p;
}

EXACT_INLINE bool less(u128 a, u128 b)
{
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

EXACT_INLINE u128 sub(u128 a, u128 b)
{
    return u128{a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo};
}

// 5^p for p from 0 to 55, exact (5^55 < 2^128). A scaling by 10^p is a scaling by 5^p and a
// shift, which is how the powers of ten stay exact.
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
// exponent and of the quotient of the widest case. Both are checked exactly afterwards, so a
// guess that is one off costs time, never a digit.
constexpr double p10[] = {
    1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34,
    1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21,
    1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,
    1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,
    1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
    1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39};

// "00" to "99", two ASCII digits each.
constexpr char two_digits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// The two ASCII digits of x (0 to 99), the first in the low byte.
EXACT_INLINE uint32_t two_digit_word(uint32_t x)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t w;
    std::memcpy(&w, two_digits + 2 * x, 2);
    return w;
#else
    return (uint32_t)(unsigned char)two_digits[2 * x] | (uint32_t)(unsigned char)two_digits[2 * x + 1] << 8;
#endif
}

// Stores the eight bytes of w at p, lowest first (the byte order of the text): the formatters
// keep their digits in registers and write each piece of a text with one store.
EXACT_INLINE void put8(char *p, uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &w, 8);
#else
    for (int i = 0; i < 8; i++)
        p[i] = (char)(w >> (8 * i));
#endif
}

// A finite, non-zero binary32 of bit pattern bits as m * 2^e (m of 24 bits at most); returns
// its magnitude as a double.
EXACT_INLINE double split(uint32_t bits, uint32_t *m, int *e)
{
    const uint32_t E = (bits >> 23) & 0xFF, frac = bits & 0x7FFFFF;
    *m = E == 0 ? frac : frac | 0x800000;
    *e = E == 0 ? -149 : (int)E - 150;
    const uint32_t abits = bits & 0x7FFFFFFF;
    float av;
    std::memcpy(&av, &abits, 4);
    return av;
}

// The decimal exponent of a finite, non-zero binary32 whose magnitude widened to double is d:
// floor(b * log10(2)) from its binary exponent b, or one more when d reaches the next power
// of ten. The double has the binary exponent of every binary32, subnormals included.
EXACT_INLINE int decimal_exponent(double d)
{
    uint64_t dbits;
    std::memcpy(&dbits, &d, 8);
    int b = (int)(dbits >> 52) - 1023;
    int k = (b * 78913) >> 18; // floor(b * log10(2)) for |b| below 2^10
    if (d >= p10[k + 47])
        k++;
    return k;
}

// floor(m * 2^e * 10^p) for a binary32 m * 2^e (m of 24 bits at most), with *up telling
// whether the exact remainder rounds it up (above one half, or one half with an odd quotient):
// the digits of a value whose decimal exponent is k are the quotient for p = digits - 1 - k.
// d is the value as a double. The quotient must stay below 2^34 (ten digits and a little); a
// k that is one off, which the callers correct, keeps it there.
EXACT_INLINE uint64_t scaled(uint32_t m, int e, int p, double d, bool *up)
{
    if (p >= 0) {
        // m * 10^p * 2^e = (m * 5^p) * 2^(e + p): a product, then a shift.
        const int sh = -(e + p);
        if (p <= 17) {
            // 5^17 < 2^40, so the product fits 64 bits: every value from about 1e-9 up.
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
        // The smallest values: m * 5^p has up to 150 bits, in three words, and the shift is
        // always to the right, by 35 to 130 bits.
        const u128 lo = mul64(m, pow5.v[p].lo), hi = mul64(m, pow5.v[p].hi);
        const uint64_t mid = lo.hi + hi.lo;
        const uint64_t w[3] = {lo.lo, mid, hi.hi + (mid < lo.hi)};
        auto bits_from = [&](int at) { // the 64 bits of the product from bit `at` on
            int i = at / 64, s = at % 64;
            uint64_t v = w[i] >> s;
            if (s != 0 && i + 1 < 3)
                v |= w[i + 1] << (64 - s);
            return v;
        };
        const int h = sh - 1; // the bit worth one half
        bool sticky = (h % 64) != 0 && (w[h / 64] & ((uint64_t(1) << (h % 64)) - 1)) != 0;
        for (int j = 0; j < h / 64 && !sticky; j++)
            sticky = w[j] != 0;
        const uint64_t q = bits_from(sh);
        *up = (bits_from(h) & 1) && (sticky || (q & 1));
        return q;
    }
    // m * 2^e / 10^pp = (m * 2^(e - pp)) / 5^pp: a division with its remainder.
    const int pp = -p, t = e - pp;
    if (pp <= 27 && t <= 38) {
        // Up to about 1e20 the numerator stays below 2^62 and 5^pp below 2^63. A negative t
        // (only for values below 1e9) moves to the divisor, which then stays small.
        uint64_t N, D;
        if (t >= 0) {
            N = (uint64_t)m << t;
            D = pow5.v[pp].lo;
        } else {
            N = m;
            D = pow5.v[pp].lo << -t;
        }
        uint64_t q = N / D, r = N - q * D;
        *up = 2 * r > D || (2 * r == D && (q & 1));
        return q;
    }
    // The largest values: numerator up to 2^128, divisor up to 5^34. The quotient from double
    // division is at most one off; the exact remainder puts it right. (t is above 38 here, but
    // a shift by 64 would be undefined, so t = 0 is spelled out.)
    const u128 N = t >= 64 ? u128{(uint64_t)m << (t - 64), 0}
                   : t > 0 ? u128{(uint64_t)m >> (64 - t), (uint64_t)m << t}
                           : u128{0, m};
    const u128 D = pow5.v[pp];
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
    const u128 r2{(r.hi << 1) | (r.lo >> 63), r.lo << 1};
    *up = less(D, r2) || (r2.hi == D.hi && r2.lo == D.lo && (q & 1));
    return q;
}

// The first DIGITS significant digits of a finite, non-zero binary32 m * 2^e (d its magnitude
// as a double), rounded as printf rounds the exact value, as an integer of exactly DIGITS
// digits; *k its decimal exponent, which a rounding into the next decade raises by one.
template <int DIGITS>
EXACT_INLINE uint64_t round_digits(uint32_t m, int e, double d, int *k)
{
    uint64_t lo = 1;
    for (int i = 1; i < DIGITS; i++)
        lo *= 10;
    const uint64_t hi = lo * 10;
    int x = decimal_exponent(d);
    bool up;
    uint64_t q;
    for (;;) {
        q = scaled(m, e, DIGITS - 1 - x, d, &up);
        if (q < lo)
            x--;
        else if (q >= hi)
            x++;
        else
            break;
    }
    q += up;
    if (q == hi) { // 999999.5 and the like
        q = lo;
        x++;
    }
    *k = x;
    return q;
}

} // namespace exact
