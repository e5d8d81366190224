// numfmt.h -- the system's number format: "%g" with six significant digits and an exponent of
// at least three digits (1e+010, 2.5e-007), "inf", "-inf" and "nan". The C library's %g writes
// two exponent digits and is never used for the system's numbers.
#pragma once

#include <cstddef>

// Room that fmt_g needs: sign, six digits, point, "e+", a three-digit exponent and a NUL.
enum { NUMFMT_MAX = 16 };

// Writes v as "%g" into out (NUMFMT_MAX bytes), NUL-terminated; returns the length.
int fmt_g(double v, char *out);

// Writes v as "%<width>g": fmt_g padded on the left with spaces to width; never cut.
// out needs NUMFMT_MAX + width bytes. Returns the length.
int fmt_gw(double v, int width, char *out);

// The same format for a binary32 value widened to double, made for speed (numfmt32.cc):
// exact integer arithmetic on the significand, the same text as fmt_g for every binary32.
// out needs NUMFMT_MAX bytes; the text is NUL-terminated. Returns the length.
int fmt_g32(float v, char *out);

// fmt_g32 padded on the left with spaces to width ("%9g" of a binary32); never cut.
// out needs NUMFMT_MAX + width bytes. Returns the length.
int fmt_gw32(float v, int width, char *out);

// n values v[0], v[stride], ..., each as fmt_gw32 (width 0: fmt_g32) followed by the
// separator sep of seplen bytes: a whole block of fields per call, for the text exports. No
// NUL is written. Each field takes at most 13 bytes or width, whichever is more, and its
// separator; the stores of the last field reach NUMFMT_MAX + width bytes past its start.
// Returns the length.
size_t fmt_g32_row(const float *v, size_t stride, int n, int width, const char *sep, size_t seplen, char *out);
