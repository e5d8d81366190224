// codecs.cc -- five-byte floats, two-byte integers, typed header values and text lines.
#include "rlfile/codecs.h"

#include <cmath>
#include <cstring>

#include "core/ends.h"
#include "core/fatal.h"
#include "rlfile/format.h"

void encode2(float x, unsigned char *b)
{
    int32_t a;
    if (std::isnan(x) || x >= 2147483648.0f || x < -2147483648.0f)
        a = INT32_MIN;
    else
        a = (int32_t)x;
    uint32_t u = (uint32_t)a;
    b[0] = u & 0xFF;
    b[1] = (u >> 8) & 0xFF;
}

// The block codecs. Four values are handled in the lanes of one SSE2 register with the
// arithmetic of decode5 and encode5 word for word; the bytes move with 8-byte loads and
// stores at each value's offset, which reach 3 bytes past the value, so the vector loops stop
// while a whole value follows and the last values go through the plain codecs.
#if defined(__SSE2__) || defined(_M_X64)
#define CODECS_SSE2 1
#include <emmintrin.h>
#endif

void decode5_block(const unsigned char *b, float *out, size_t n)
{
    size_t i = 0;
#ifdef CODECS_SSE2
    const __m128i frac_mask = _mm_set1_epi32(0x7FFFFFFF), sign_mask = _mm_set1_epi32((int)0x80000000u);
    const __m128i half = _mm_set1_epi32(0x80), byte_mask = _mm_set1_epi32(0xFF), two = _mm_set1_epi16(2);
    for (; i + 5 <= n; i += 4, b += 20) {
        // Value k's bytes b0..b3 in the low word of the 8 bytes loaded at its offset, its
        // exponent byte in the low byte of the high word.
        __m128i q01 = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)b), _mm_loadl_epi64((const __m128i *)(b + 5)));
        __m128i q23 = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)(b + 10)), _mm_loadl_epi64((const __m128i *)(b + 15)));
        __m128i lo = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(q01), _mm_castsi128_ps(q23), _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i hi = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(q01), _mm_castsi128_ps(q23), _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i E = _mm_and_si128(hi, byte_mask);
        // E - 2, or 0 for E of 0 and 1: a saturating subtraction on the low half of each lane
        // (the high half is 0 and stays 0).
        __m128i e = _mm_subs_epu16(E, two);
        __m128i m = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(lo, frac_mask), half), 8);
        __m128i bits = _mm_or_si128(_mm_and_si128(lo, sign_mask), _mm_add_epi32(_mm_slli_epi32(e, 23), m));
        _mm_storeu_si128((__m128i *)(out + i), bits);
    }
#endif
    for (; i < n; i++, b += 5)
        out[i] = decode5(b);
}

void decode2_block(const unsigned char *b, float *out, size_t n)
{
    size_t i = 0;
#ifdef CODECS_SSE2
    for (; i + 8 <= n; i += 8, b += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)b);
        // Each 16-bit value into the high half of a 32-bit lane, then shifted down with its sign.
        __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(lo));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(hi));
    }
#endif
    for (; i < n; i++, b += 2)
        out[i] = decode2(b);
}

size_t encode5_block(const float *v, unsigned char *out, size_t n)
{
    size_t i = 0;
#ifdef CODECS_SSE2
    const __m128i frac_mask = _mm_set1_epi32(0x7FFFFF00), sign_mask = _mm_set1_epi32((int)0x80000000u);
    const __m128i byte_mask = _mm_set1_epi32(0xFF), two = _mm_set1_epi32(2), zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi32(255);
    for (; i + 5 <= n; i += 4, out += 20) {
        __m128i B = _mm_castps_si128(_mm_loadu_ps(v + i));
        // Plus 2 unless the pattern is all zero (+0): the compare gives -1 for +0 lanes.
        __m128i plus = _mm_andnot_si128(_mm_cmpeq_epi32(B, zero), two);
        __m128i E = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(B, 23), byte_mask), plus);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(E, limit)) != 0)
            break; // a value with no five-byte form: the plain codec finds which
        __m128i lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(B, 8), frac_mask), _mm_and_si128(B, sign_mask));
        // lo and E side by side make each value's 8 bytes: b0..b3, b4, then 3 bytes that the
        // next value's store overwrites.
        __m128i q01 = _mm_unpacklo_epi32(lo, E), q23 = _mm_unpackhi_epi32(lo, E);
        _mm_storel_epi64((__m128i *)out, q01);
        _mm_storel_epi64((__m128i *)(out + 5), _mm_unpackhi_epi64(q01, q01));
        _mm_storel_epi64((__m128i *)(out + 10), q23);
        _mm_storel_epi64((__m128i *)(out + 15), _mm_unpackhi_epi64(q23, q23));
    }
#endif
    for (; i < n; i++, out += 5)
        if (!encode5(v[i], out))
            return i;
    return n;
}

// Reads n bytes or ends the run: a short read is never data.
static void read_bytes(FILE *fp, unsigned char *b, size_t n, const char *name)
{
    if (fread(b, 1, n, fp) != n)
        file_ends_early(name);
}

int32_t read_int(FILE *fp, const char *name)
{
    int t = getc(fp);
    if (t != RL_TYPE_INT)
        fatal_log("Error: Expected an integer type\n");
    unsigned char b[4];
    read_bytes(fp, b, 4, name);
    return (int32_t)(((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3]);
}

void write_int(int32_t v, FILE *fp)
{
    uint32_t u = (uint32_t)v;
    unsigned char b[5] = {RL_TYPE_INT, (unsigned char)(u >> 24), (unsigned char)(u >> 16),
                          (unsigned char)(u >> 8), (unsigned char)u};
    fwrite(b, 1, 5, fp);
}

float read_float(FILE *fp, const char *name)
{
    int t = getc(fp);
    if (t != RL_TYPE_FLOAT) {
        // The byte prints signed, as the original char did; end of file prints -1.
        int shown = t == EOF ? -1 : (int)(signed char)t;
        fatal_log("Error: Expected 5 byte floating point type\nactual datatype is: %d\n", shown);
    }
    unsigned char b[5];
    read_bytes(fp, b, 5, name);
    return decode5(b);
}

bool write_float(float v, FILE *fp)
{
    unsigned char b[6];
    b[0] = RL_TYPE_FLOAT;
    if (!encode5(v, b + 1))
        return false;
    fwrite(b, 1, 6, fp);
    return true;
}

int read_line(FILE *fp, char *dest, int cap, const char *name)
{
    int n = 0;
    for (;;) {
        int c = getc(fp);
        if (c == EOF)
            file_ends_early(name);
        if (c == '\n')
            break;
        if (n < cap - 1)
            dest[n++] = (char)c;
    }
    dest[n] = '\0';
    return n + 1;
}

void write_line(const char *s, FILE *fp)
{
    fputs(s, fp);
    putc('\n', fp);
}

float read_value5(FILE *fp, const char *name)
{
    unsigned char b[5];
    read_bytes(fp, b, 5, name);
    return decode5(b);
}

bool write_value5(float v, FILE *fp)
{
    unsigned char b[5];
    if (!encode5(v, b))
        return false;
    fwrite(b, 1, 5, fp);
    return true;
}

float read_value2(FILE *fp, const char *name)
{
    unsigned char b[2];
    read_bytes(fp, b, 2, name);
    return decode2(b);
}

void write_value2(float v, FILE *fp)
{
    unsigned char b[2];
    encode2(v, b);
    fwrite(b, 1, 2, fp);
}
