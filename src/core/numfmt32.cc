// numfmt32.cc -- fmt_g32: the system's "%g" for binary32 values, built for the hot loops of the
// text exports. A binary32 is m * 2^e with a 24-bit m, so its six digits can be found with
// exact integer arithmetic instead of a general double algorithm: the value is scaled by a
// power of ten as an integer ratio, the quotient is the digits, and the remainder decides the
// rounding (half to even, as printf rounds the exact binary value). The text is the same as
// fmt_g of the value widened to double for every one of the 2^32 bit patterns; the tool
// bench/verify_g32 checks them all.
#include "core/numfmt.h"

#include <cstdint>
#include <cstring>

// The helpers are one formatter cut into pieces for reading; each must be inlined into the
// two entry points, or the calls cost more than the work.
#if defined(__GNUC__)
#define G32_INLINE inline __attribute__((always_inline))
#else
#define G32_INLINE inline
#endif

namespace {

// 128-bit unsigned arithmetic, only as much as the scaling needs. The 32-bit Windows build has
// no 128-bit integer type, so the products are also spelled out in 32-bit halves
// (NUMFMT32_PORTABLE picks them anywhere, so that bench/verify_g32_portable can check them).
struct u128 {
    uint64_t hi, lo;
};

G32_INLINE u128 mul64(uint64_t a, uint64_t b)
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
G32_INLINE u128 mul(uint64_t a, u128 b)
{
    u128 p = mul64(a, b.lo);
    p.hi += a * b.hi;
    return p;
}

G32_INLINE bool less(u128 a, u128 b)
{
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

G32_INLINE u128 sub(u128 a, u128 b)
{
    return u128{a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo};
}

// 5^p for p from 0 to 50, exact (5^50 < 2^117). The scaling by 10^p is a scaling by 5^p and a
// shift, which is how the powers of ten stay exact.
struct pow5_table {
    u128 v[51];
    constexpr pow5_table() : v()
    {
        uint64_t hi = 0, lo = 1;
        for (int p = 0; p <= 50; p++) {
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

// The two ASCII digits of x (0 to 99), the first in the low byte.
G32_INLINE uint32_t two_digit_word(uint32_t x)
{
    uint16_t w;
    std::memcpy(&w, two_digits + 2 * x, 2);
    return w;
}

// Stores the eight bytes of w at p, lowest first (the byte order of the text).
G32_INLINE void put8(char *p, uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &w, 8);
#else
    unsigned char b[8];
    for (int i = 0; i < 8; i++)
        b[i] = (unsigned char)(w >> (8 * i));
    std::memcpy(p, b, 8);
#endif
}

// floor(m * 2^e / 10^(k - 5)), with *up telling whether the exact remainder rounds the
// quotient up (above one half, or one half with an odd quotient). d is the value as a double.
// The decimal exponent k may be one off; the quotient then has five or seven digits and the
// caller tries again, so no bound here depends on k being right.
G32_INLINE uint64_t scaled(uint32_t m, int e, int k, double d, bool *up)
{
    int p = 5 - k;
    if (p >= 0) {
        // m * 10^p * 2^e = (m * 5^p) * 2^(e + p): a product, then a shift.
        int sh = -(e + p);
        if (p <= 17) {
            // 5^17 < 2^40, so the product fits 64 bits: every value from 1e-12 up to 1e6.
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
        // Values below 1e-12: the shift is always to the right, by 45 to 110 bits.
        u128 N = mul(m, pow5.v[p]);
        uint64_t q = sh >= 64 ? N.hi >> (sh - 64) : (N.hi << (64 - sh)) | (N.lo >> sh);
        int h = sh - 1; // the bit worth one half
        bool hb, sticky;
        if (h >= 64) {
            hb = (N.hi >> (h - 64)) & 1;
            sticky = N.lo != 0 || (N.hi & ((uint64_t(1) << (h - 64)) - 1)) != 0;
        } else {
            hb = (N.lo >> h) & 1;
            sticky = (N.lo & ((uint64_t(1) << h) - 1)) != 0;
        }
        *up = hb && (sticky || (q & 1));
        return q;
    }
    // m * 2^e / 10^pp = (m * 2^(e - pp)) / 5^pp: a division with its remainder.
    int pp = -p;
    int t = e - pp;
    if (pp <= 27 && t <= 38) {
        // Up to about 1e25 the numerator stays below 2^62 and 5^pp below 2^63. A negative t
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
    // The largest values: numerator up to 2^127, divisor up to 5^34. The quotient from double
    // division is at most one off; the exact remainder puts it right.
    // (t is above 38 here, but a shift by 64 would be undefined, so t = 0 is spelled out.)
    u128 N = t >= 64 ? u128{(uint64_t)m << (t - 64), 0}
             : t > 0 ? u128{(uint64_t)m >> (64 - t), (uint64_t)m << t}
                     : u128{0, m};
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

// The texts of zero, infinities and NaN into out, with their length; false for the others.
G32_INLINE bool special(float v, char *out, int *len)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    int neg = (int)(bits >> 31);
    if (((bits >> 23) & 0xFF) == 0xFF) {
        if ((bits & 0x7FFFFF) != 0) {
            std::memcpy(out, "nan", 4);
            *len = 3;
        } else {
            std::memcpy(out, "-inf" + 1 - neg, 4 + neg);
            *len = 3 + neg;
        }
        return true;
    }
    if ((bits & 0x7FFFFFFF) == 0) {
        std::memcpy(out, "-0" + 1 - neg, 2 + neg);
        *len = 1 + neg;
        return true;
    }
    return false;
}

struct parts {
    uint64_t D; // the six digits, ASCII, first digit in the lowest byte
    int k;      // decimal exponent of the first digit
    int nd;     // digits without the trailing zeros
    int neg;    // 1 for a minus sign
    int len;    // length of the text
};

// The digits and the layout of a finite, non-zero v.
G32_INLINE parts g32_parts(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    uint32_t E = (bits >> 23) & 0xFF, frac = bits & 0x7FFFFF;
    int neg = (int)(bits >> 31);
    uint32_t m;
    int e;
    if (E == 0) {
        m = frac;
        e = -149;
    } else {
        m = frac | 0x800000;
        e = (int)E - 150;
    }

    // The decimal exponent from the binary one: floor(b * log10(2)), or one more when the
    // value reaches the next power of ten. The double has the binary exponent of every
    // binary32, subnormals included.
    float av;
    uint32_t abits = bits & 0x7FFFFFFF;
    std::memcpy(&av, &abits, 4);
    double d = (double)av;
    uint64_t dbits;
    std::memcpy(&dbits, &d, 8);
    int b = (int)(dbits >> 52) - 1023;
    int k = (b * 78913) >> 18; // floor(b * log10(2)) for |b| below 2^10
    if (d >= p10[k + 47])
        k++;

    bool up;
    uint64_t q;
    for (;;) {
        q = scaled(m, e, k, d, &up);
        if (q < 100000)
            k--;
        else if (q >= 1000000)
            k++;
        else
            break;
    }
    q += up;
    if (q == 1000000) { // 999999.5 and the like round into the next decade
        q = 100000;
        k++;
    }

    // Six digits as ASCII in the low six bytes of a word, first digit lowest, so that every
    // piece of the text below is one store of a register: the lengths vary from value to
    // value, and copies of varying size, or reading back bytes just stored, are what would
    // cost the time here.
    uint32_t qq = (uint32_t)q, a = qq / 10000, rr = qq % 10000, bb = rr / 100, c = rr % 100;
    uint64_t D = (uint64_t)two_digit_word(a) | (uint64_t)two_digit_word(bb) << 16 |
                 (uint64_t)two_digit_word(c) << 32;
    int nd; // digits left when trailing zeros are dropped (the first is never 0)
    if (c != 0)
        nd = 6 - (c % 10 == 0);
    else if (bb != 0)
        nd = 4 - (bb % 10 == 0);
    else
        nd = 2 - (a % 10 == 0);

    int len;
    if (k < -4 || k >= 6)
        len = (nd > 1 ? nd + 1 : 1) + 5; // d.ddddde+0XX
    else if (k >= 0)
        len = nd > k + 1 ? nd + 1 : k + 1;
    else
        len = 1 - k + nd; // 0.000ddddd
    len += neg;
    parts r = {D, k, nd, neg, len};
    return r;
}

// Writes the text of r at p, NUL-terminated. Stores reach 16 bytes past p, never more.
G32_INLINE void g32_write(char *p, const parts &r)
{
    *p = '-';
    p += r.neg;
    int k = r.k;
    if (k < -4 || k >= 6) {
        // A binary32 has decimal exponents from -45 to 38: always three digits, the first 0.
        put8(p, (r.D & 0xFF) | (uint64_t)'.' << 8 | (r.D >> 8) << 16);
        int at = r.nd > 1 ? r.nd + 1 : 1;
        int ak = k < 0 ? -k : k;
        put8(p + at, (uint64_t)'e' | (uint64_t)(k < 0 ? '-' : '+') << 8 | (uint64_t)'0' << 16 |
                         (uint64_t)two_digit_word((uint32_t)ak) << 24);
    } else if (k >= 0) {
        int intdig = k + 1;
        put8(p, r.D);
        p[intdig] = '.';
        put8(p + intdig + 1, r.D >> (8 * intdig));
    } else {
        put8(p, 0x3030303030302E30ull); // "0.000000"
        put8(p + 1 - k, r.D);
    }
    p[r.len - r.neg] = '\0';
}

} // namespace

int fmt_g32(float v, char *out)
{
    parts r;
    if (special(v, out, &r.len))
        return r.len;
    r = g32_parts(v);
    g32_write(out, r);
    return r.len;
}

// One field of fmt_g32_row: the text padded on the left to width, no NUL. Stores reach
// NUMFMT_MAX + width bytes past out.
G32_INLINE int g32_field(float v, int width, char *out)
{
    int n;
    char t[8];
    if (special(v, t, &n)) {
        int pad = n < width ? width - n : 0;
        std::memset(out, ' ', (size_t)pad);
        std::memcpy(out + pad, t, (size_t)n);
        return pad + n;
    }
    parts r = g32_parts(v);
    int pad = r.len < width ? width - r.len : 0;
    if (pad <= NUMFMT_MAX)
        std::memset(out, ' ', NUMFMT_MAX);
    else
        std::memset(out, ' ', pad);
    g32_write(out + pad, r);
    return pad + r.len;
}

int fmt_gw32(float v, int width, char *out)
{
    int n;
    if (special(v, out, &n)) {
        if (n < width) {
            std::memmove(out + width - n, out, n + 1);
            std::memset(out, ' ', width - n);
            n = width;
        }
        return n;
    }
    parts r = g32_parts(v);
    int pad = r.len < width ? width - r.len : 0;
    if (pad <= NUMFMT_MAX)
        std::memset(out, ' ', NUMFMT_MAX); // out holds NUMFMT_MAX + width bytes
    else
        std::memset(out, ' ', pad);
    g32_write(out + pad, r);
    return pad + r.len;
}

size_t fmt_g32_row(const float *v, size_t stride, int n, int width, const char *sep, size_t seplen, char *out)
{
    char *p = out;
    if (seplen == 1) {
        // The usual tab or comma: one store, and the loop keeps p in a register.
        const char c = *sep;
        for (int i = 0; i < n; i++) {
            p += g32_field(v[i * stride], width, p);
            *p++ = c;
        }
    } else {
        for (int i = 0; i < n; i++) {
            p += g32_field(v[i * stride], width, p);
            std::memcpy(p, sep, seplen);
            p += seplen;
        }
    }
    return (size_t)(p - out);
}
