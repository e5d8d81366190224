// naive_stdio.cc -- the text export done the value-at-a-time way, as the job is usually done:
// the header read item by item, each value of each column read with its own fread and
// scaled, the status-data rows left out, and every field written with its own
// fprintf("%g"), tab-separated, one line per data row. The comparison point for rlload's
// -textfile.
//
//     naive_stdio IN.RL OUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

static FILE *in;

static int32_t get_int()
{
    unsigned char b[5];
    fread(b, 1, 5, in);
    return (int32_t)((uint32_t)b[1] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 8 | b[4]);
}

static float value5(const unsigned char *b)
{
    uint32_t e = b[4] >= 2 ? b[4] - 2u : 0u;
    uint32_t f = ((uint32_t)(b[3] & 0x7F) << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0]);
    uint32_t m = (f + 0x80) >> 8;
    uint32_t bits = ((uint32_t)(b[3] >> 7) << 31) + (e << 23) + m; // a carry moves into e
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
}

static float get_float()
{
    unsigned char b[6];
    fread(b, 1, 6, in);
    return value5(b + 1);
}

static void skip_line()
{
    int c;
    while ((c = getc(in)) != EOF && c != '\n') {
    }
}

static const char usage[] =
    "Usage: naive_stdio IN.RL OUT\n"
    "Writes the values of IN.RL into OUT as text, one fread per value and one fprintf(\"%g\")\n"
    "per field: the usual way, which the text export is compared with.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3 || (in = std::fopen(argv[1], "rb")) == nullptr) {
        std::fputs(usage, stderr);
        return 2;
    }
    fseek(in, 6, SEEK_SET);
    int ncol = get_int(), nrow = get_int(), doffset = get_int();
    skip_line();
    skip_line();
    get_float();
    get_float();
    std::vector<int> type(ncol);
    std::vector<float> f2(ncol), o2(ncol);
    for (int c = 0; c < ncol; c++) {
        skip_line();
        type[c] = getc(in);
        get_float();
        get_float();
        f2[c] = get_float();
        o2[c] = get_float();
        get_float();
        get_float();
        getc(in);
        getc(in);
    }
    int lines = getc(in);
    for (int i = 0; i < lines; i++)
        skip_line();
    getc(in);
    int version = get_int();
    get_int();
    get_int();
    int nsd = version >= 3 ? get_int() : 3;
    int sdrow = nsd < 0 ? 0 : nsd == 0 ? 1 : (nsd + ncol - 2) / (ncol - 1);

    std::vector<float> data((size_t)ncol * nrow);
    fseek(in, doffset, SEEK_SET);
    for (int c = 0; c < ncol; c++) {
        for (int r = 0; r < nrow; r++) {
            unsigned char b[5];
            float v;
            if (type[c] == 0x22) {
                fread(b, 1, 2, in);
                v = (float)(int16_t)(b[0] | b[1] << 8);
            } else {
                fread(b, 1, 5, in);
                v = value5(b);
            }
            data[(size_t)c * nrow + r] = v;
        }
    }
    std::fclose(in);

    FILE *out = std::fopen(argv[2], "wb");
    for (int r = 0; r < nrow; r++) {
        if (data[r] >= 1e10f && sdrow > 0) { // a status-data block: its rows are skipped
            r += sdrow - 1;
            continue;
        }
        for (int c = 0; c < ncol; c++)
            std::fprintf(out, c + 1 < ncol ? "%g\t" : "%g\r\n", data[(size_t)c * nrow + r] * f2[c] + o2[c]);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
