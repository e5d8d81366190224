// numfmt.cc -- the system's "%g": six significant digits, trailing zeros and point removed,
// exponent form below 1e-4 and from 1e6 after rounding, the exponent with at least three digits.
#include "core/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The digits come from to_chars in scientific form with five digits after the point, which
// rounds the exact binary value to six significant digits as printf does; the choice between
// fixed and exponent form is then made on that exponent, as %g makes it.
int fmt_g(double v, char *out)
{
    char *p = out;
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 4);
        return 3;
    }
    if (std::isinf(v)) {
        if (v < 0)
            *p++ = '-';
        std::memcpy(p, "inf", 4);
        return (int)(p - out) + 3;
    }
    char sci[32];
    auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 5);
    *res.ptr = '\0';
    const char *s = sci;
    if (*s == '-')
        *p++ = *s++;
    char digits[6];
    digits[0] = s[0];
    std::memcpy(digits + 1, s + 2, 5); // skip the point
    const char *e = s + 7;             // 'e'
    int exp10 = std::atoi(e + 1);

    int ndig = 6;
    while (ndig > 1 && digits[ndig - 1] == '0')
        ndig--;

    if (exp10 < -4 || exp10 >= 6) {
        *p++ = digits[0];
        if (ndig > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, ndig - 1);
            p += ndig - 1;
        }
        *p++ = 'e';
        int ax = exp10;
        if (ax < 0) {
            *p++ = '-';
            ax = -ax;
        } else {
            *p++ = '+';
        }
        char eb[8];
        int n = 0;
        do {
            eb[n++] = (char)('0' + ax % 10);
            ax /= 10;
        } while (ax > 0);
        while (n < 3)
            eb[n++] = '0';
        while (n > 0)
            *p++ = eb[--n];
    } else if (exp10 >= 0) {
        // exp10 + 1 integer digits, then what is left of the six.
        int intdig = exp10 + 1;
        for (int i = 0; i < intdig; i++)
            *p++ = digits[i];
        if (ndig > intdig) {
            *p++ = '.';
            for (int i = intdig; i < ndig; i++)
                *p++ = digits[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -exp10 - 1; i++)
            *p++ = '0';
        for (int i = 0; i < ndig; i++)
            *p++ = digits[i];
    }
    *p = '\0';
    return (int)(p - out);
}

int fmt_gw(double v, int width, char *out)
{
    char tmp[NUMFMT_MAX];
    int n = fmt_g(v, tmp);
    int pad = width > n ? width - n : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, tmp, n + 1);
    return pad + n;
}
