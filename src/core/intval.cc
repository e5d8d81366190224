// intval.cc -- the integer rule.
#include "core/intval.h"

// Gathers a text's digits into a capped 64-bit magnitude, applies the sign last, and narrows to 32
// bits in a separate step.
int64_t int_value64(const char *text)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        p++;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    int64_t v = 0;
    const int64_t cap = 1000000000000LL; // far beyond 32 bits; more digits change nothing
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Capping after every digit keeps the next v * 10 + 9 within 10^13 + 9, however long the
        // text.
        if (v > cap)
            v = cap;
    }
    return neg ? -v : v;
}

int32_t clamp32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

int32_t int_value(const char *text)
{
    return clamp32(int_value64(text));
}
