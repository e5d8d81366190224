// codecs.h -- the value encodings of RL files: typed integers and floats of the header, text
// lines, and the two sample encodings (five-byte floats, two-byte integers). The codecs work
// on byte arrays; the stream primitives are thin wrappers over them.
#pragma once

#include <cstdint>
#include <cstdio>

// Five-byte float b0..b4: b4 the exponent (bias 129), b3 bit 7 the sign, then 31 fraction
// bits from b3 down to b0. Decodes to the nearest binary32 (halves away from zero).
float decode5(const unsigned char *b);

// Encodes a binary32 exactly (b0 is 0). Returns false, writing nothing, for a value with no
// five-byte form: magnitude 2^127 or more, infinity or NaN.
bool encode5(float x, unsigned char *b);

// Two-byte integer, least significant byte first.
float decode2(const unsigned char *b);

// Truncates toward zero and keeps the low 16 bits (values out of range wrap; NaN and values
// beyond the 32-bit range write 0, as the x86 conversion gives).
void encode2(float x, unsigned char *b);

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
