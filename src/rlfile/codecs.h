// codecs.h -- the value encodings of RL files: typed integers and floats of the header, text
// lines, and the two sample encodings (five-byte floats, two-byte integers). The codecs work
// on byte arrays; the stream primitives are thin wrappers over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The sample codecs are inline: the reader and the RL writer run them once per value over
// whole columns, where a call per value would cost more than the decoding.

// Five-byte float b0..b4: b4 the exponent (bias 129), b3 bit 7 the sign, then 31 fraction
// bits from b3 down to b0. Decodes to the nearest binary32 (halves away from zero).
inline float decode5(const unsigned char *b)
{
    // b0..b3 read as one little-endian word: the fraction in bits 0 to 30, the sign in 31.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t lo;
    memcpy(&lo, b, 4);
#else
    uint32_t lo = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
#endif
    uint32_t E = b[4];
    uint32_t e = E >= 2 ? E - 2 : 0;
    // Round the 31 fraction bits to 23. A rounding that carries out (m = 2^23) moves into
    // the exponent field by the addition itself; e is at most 253, so it never reaches the
    // sign bit.
    uint32_t m = ((lo & 0x7FFFFFFF) + 0x80) >> 8;
    uint32_t bits = (lo & 0x80000000u) | ((e << 23) + m);
    float x;
    memcpy(&x, &bits, 4);
    return x;
}

// Encodes a binary32 exactly (b0 is 0). Returns false, writing nothing, for a value with no
// five-byte form: magnitude 2^127 or more, infinity or NaN.
inline bool encode5(float x, unsigned char *b)
{
    uint32_t B;
    memcpy(&B, &x, 4);
    uint32_t E = ((B >> 23) & 0xFF) + (B != 0 ? 2 : 0); // negative zero too: only +0 has 0
    if (E > 255)
        return false;
    // b0..b3 as one little-endian word: b0 zero, the 23 fraction bits above it, the sign on top.
    uint32_t lo = ((B << 8) & 0x7FFFFF00u) | (B & 0x80000000u);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(b, &lo, 4);
#else
    b[0] = 0;
    b[1] = (unsigned char)(lo >> 8);
    b[2] = (unsigned char)(lo >> 16);
    b[3] = (unsigned char)(lo >> 24);
#endif
    b[4] = (unsigned char)E;
    return true;
}

// Two-byte integer, least significant byte first.
inline float decode2(const unsigned char *b)
{
    return (float)(int16_t)(uint16_t)(b[0] | (b[1] << 8));
}

// Truncates toward zero and keeps the low 16 bits (values out of range wrap; NaN and values
// beyond the 32-bit range write 0, as the x86 conversion gives).
void encode2(float x, unsigned char *b);

// The sample codecs over arrays, for whole columns: the same results as the codecs above,
// value by value, but branch-free and, on x86, four values at a time in SSE2 registers.
// decode5_block: n five-byte floats from b (5n bytes) into out.
void decode5_block(const unsigned char *b, float *out, size_t n);
// decode2_block: n two-byte integers from b (2n bytes) into out.
void decode2_block(const unsigned char *b, float *out, size_t n);
// encode5_block: n values into out (5n bytes). Returns the index of the first value with no
// five-byte form, n when every value has one; out holds the values before that index.
size_t encode5_block(const float *v, unsigned char *out, size_t n);

// Stream primitives. A name is passed for the messages: the end of the file inside a value
// ends the run with "Unexpected end of file %s\n"; a wrong type byte ends it with the type
// error (a missing type byte reads as -1).
int32_t read_int(FILE *fp, const char *name);
void write_int(int32_t v, FILE *fp);
float read_float(FILE *fp, const char *name);
bool write_float(float v, FILE *fp); // false: no five-byte form, nothing written

// Reads a text line into dest (room for cap bytes with the NUL): bytes up to the line feed,
// which becomes the NUL. A line longer than cap - 1 characters is cut, reading on to its
// line feed. Returns the length stored plus one.
int read_line(FILE *fp, char *dest, int cap, const char *name);
void write_line(const char *s, FILE *fp);

float read_value5(FILE *fp, const char *name);
bool write_value5(float v, FILE *fp); // false: no five-byte form, nothing written
float read_value2(FILE *fp, const char *name);
void write_value2(float v, FILE *fp);
