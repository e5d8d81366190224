// msgfmt.cc -- the message formatter: printf's conversions that the system's texts use, with
// the arguments taken by their type and %g written in the system's number format.
#include "core/msgfmt.h"

#include "core/numfmt.h"

#include <cstdio>

namespace {

// A text is formed in two stages: vstrfmt walks the format once and turns each conversion into an
// unpadded piece, then pad_to appends that piece at its width. A piece longer than the width goes
// in whole. Left alignment wins over zero fill, and zeros go between a sign and its digits, so -5
// at width 4 with zero fill becomes -005.
void pad_to(std::string &out, const std::string &piece, int width, bool left, bool zero)
{
    int pad = width - (int)piece.size();
    if (pad <= 0) {
        out += piece;
        return;
    }
    if (left) {
        out += piece;
        out.append(pad, ' ');
    } else if (zero && !piece.empty() && (piece[0] == '-' || piece[0] == '+')) {
        out += piece[0];
        out.append(pad, '0');
        out.append(piece, 1, std::string::npos);
    } else {
        out.append(pad, zero ? '0' : ' ');
        out += piece;
    }
}

} // namespace

std::string vstrfmt(const char *fmt, const fmt_arg *args, int n)
{
    std::string out;
    int next = 0;
    for (const char *f = fmt; *f; f++) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        f++;
        if (*f == '%') {
            out += '%';
            continue;
        }
        bool left = false, zero = false;
        for (;; f++) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else
                break;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        // Length modifiers can be skipped because each argument already carries its own type and
        // full value.
        while (*f == 'l' || *f == 'h' || *f == 'z')
            f++;
        // The format ended inside a conversion; going on would let the loop's f++ step past the
        // terminator.
        if (*f == '\0')
            break;
        // A conversion with no argument left formats this zero: %d gives 0 and %s an empty text.
        fmt_arg a{fmt_arg::INT, 0, 0, 0, nullptr};
        if (next < n)
            a = args[next++];
        std::string piece;
        char tmp[40];
        switch (*f) {
        // The argument's type decides, not the letter: a double loses its fraction (2.7 prints 2),
        // and a large unsigned value does not turn negative.
        case 'd':
        case 'i':
            if (a.kind == fmt_arg::DBL)
                snprintf(tmp, sizeof tmp, "%lld", (long long)a.d);
            else if (a.kind == fmt_arg::UINT)
                snprintf(tmp, sizeof tmp, "%llu", a.u);
            else
                snprintf(tmp, sizeof tmp, "%lld", a.i);
            piece = tmp;
            break;
        case 'u':
            snprintf(tmp, sizeof tmp, "%llu", a.u);
            piece = tmp;
            break;
        case 'x':
            // A negative int prints as its 32-bit pattern, as the original %x did.
            if (a.kind == fmt_arg::INT && a.i < 0 && a.i >= INT32_MIN)
                snprintf(tmp, sizeof tmp, "%x", (unsigned)(int)a.i);
            else
                snprintf(tmp, sizeof tmp, "%llx", a.u);
            piece = tmp;
            break;
        case 'c':
            piece = std::string(1, (char)a.i);
            break;
        case 's':
            // A number given to %s leaves the piece empty, so its null text pointer is not read.
            piece = a.kind == fmt_arg::STR && a.s ? a.s : "";
            break;
        case 'g':
        case 'f':
        case 'e': {
            // Integers are widened first; %f and %e come out in the same form as %g.
            double d = a.kind == fmt_arg::DBL ? a.d : a.kind == fmt_arg::UINT ? (double)a.u : (double)a.i;
            fmt_g(d, tmp);
            piece = tmp;
            break;
        }
        default:
            // An unknown letter prints as itself, though its argument has already been taken.
            piece = std::string(1, *f);
            break;
        }
        pad_to(out, piece, width, left, zero);
    }
    return out;
}
