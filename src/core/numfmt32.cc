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

#include "core/exact128.h"

// The helpers are one formatter cut into pieces for reading; each must be inlined into the
// two entry points, or the calls cost more than the work.
#define G32_INLINE EXACT_INLINE

namespace {

using exact::put8;
using exact::two_digit_word;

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
    int neg = (int)(bits >> 31);
    uint32_t m;
    int e, k;
    double d = exact::split(bits, &m, &e);
    uint64_t q = exact::round_digits<6>(m, e, d, &k);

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
