// codecs.cc -- five-byte floats, two-byte integers, typed header values and text lines.
#include "rlfile/codecs.h"

#include <cmath>
#include <cstring>

#include "entry/fatal.h"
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

// Reads n bytes or ends the run: a short read is never data.
static void read_bytes(FILE *fp, unsigned char *b, size_t n, const char *name)
{
    if (fread(b, 1, n, fp) != n)
        fatal_log("Unexpected end of file %s\n", name);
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
            fatal_log("Unexpected end of file %s\n", name);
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
