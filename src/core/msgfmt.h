// msgfmt.h -- formats the system's message texts. The formats are the system's own ("%i",
// "%li", "%d", "%x", "%c", "%s", "%g", "%9g"); the arguments are taken by type, so a length
// modifier only documents the original width and can never read the wrong argument. Numbers
// formatted with %g use the system's number format (numfmt.h), never the C library's.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

struct fmt_arg {
    enum { INT, UINT, DBL, STR } kind;
    long long i;
    unsigned long long u;
    double d;
    const char *s;
};

inline fmt_arg make_fmt_arg(const char *s) { return fmt_arg{fmt_arg::STR, 0, 0, 0, s}; }
inline fmt_arg make_fmt_arg(char *s) { return fmt_arg{fmt_arg::STR, 0, 0, 0, s}; }
inline fmt_arg make_fmt_arg(const std::string &s) { return fmt_arg{fmt_arg::STR, 0, 0, 0, s.c_str()}; }
inline fmt_arg make_fmt_arg(double d) { return fmt_arg{fmt_arg::DBL, 0, 0, d, nullptr}; }
inline fmt_arg make_fmt_arg(float d) { return fmt_arg{fmt_arg::DBL, 0, 0, d, nullptr}; }
// Addresses print as numbers (in hex with %x): they are diagnostics.
inline fmt_arg make_fmt_arg(const void *p) { return fmt_arg{fmt_arg::UINT, 0, (uintptr_t)p, 0, nullptr}; }
template <class T, class = std::enable_if_t<std::is_integral<T>::value>>
inline fmt_arg make_fmt_arg(T v)
{
    if (std::is_signed<T>::value)
        return fmt_arg{fmt_arg::INT, (long long)v, (unsigned long long)(long long)v, 0, nullptr};
    return fmt_arg{fmt_arg::UINT, (long long)v, (unsigned long long)v, 0, nullptr};
}

// Formats fmt with the n arguments of args.
std::string vstrfmt(const char *fmt, const fmt_arg *args, int n);

template <class... A>
std::string strfmt(const char *fmt, const A &...a)
{
    fmt_arg args[sizeof...(A) + 1] = {make_fmt_arg(a)...};
    return vstrfmt(fmt, args, (int)sizeof...(A));
}
