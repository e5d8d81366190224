// floor_stream.cc -- the floor of the text export done as a stream: an RL file read a stretch
// of rows at a time (each column's bytes of the stretch with one seek and one read), decoded
// with the block codecs, scaled with the columns' factors, the status-data rows left out,
// and every value written as the system's exact "%9g" (fmt_gw32) followed by a tab, one line
// per data row ended by CR LF, through a buffer written in 1 MiB chunks. It holds no data
// block and lays no sweeps side by side: only what any program that turns the file into that
// text must do.
//
//     floor_stream IN.RL OUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numfmt.h"
#include "rlfile/codecs.h"
#include "rlfile/fileinfo.h"
#include "rlfile/format.h"
#include "rlfile/reader.h"
#include "statusdata/sdstore.h"

static const char usage[] =
    "Usage: floor_stream IN.RL OUT\n"
    "Reads IN.RL a stretch of rows at a time and writes its data rows to OUT, every value as\n"
    "\"%9g\" and a tab: the streaming floor of the text export.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    FILE *in = argc == 3 ? std::fopen(argv[1], "rb") : nullptr;
    if (in == nullptr) {
        std::fputs(usage, stderr);
        return 2;
    }
    static FileInfo fi;
    clear_fileinfo(&fi);
    read_header(in, &fi, argv[1]);
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }

    const int ncol = fi.ncol;
    const int32_t nrow = fi.nrow;
    const int32_t sdrow = fi.sdrow > 0 ? fi.sdrow : 1;
    const int32_t STRETCH = 1 << 16;
    std::vector<unsigned char> bytes((size_t)STRETCH * 5);
    std::vector<std::vector<float>> vals((size_t)ncol, std::vector<float>((size_t)STRETCH));
    const size_t chunk = 1 << 20;
    std::vector<char> buf(chunk + (size_t)ncol * (NUMFMT_MAX + 10) + 64);
    size_t len = 0;
    int32_t skip = 0; // rows of a status-data block still to leave out

    for (int32_t r0 = 0; r0 < nrow; r0 += STRETCH) {
        int32_t n = nrow - r0 < STRETCH ? nrow - r0 : STRETCH;
        for (int c = 0; c < ncol; c++) {
            const ColumnInfo &col = fi.col[c];
            int width = col.type & 0x0F;
            std::fseek(in, (long)(col_offset(&fi, c) + (int64_t)r0 * width), SEEK_SET);
            if (std::fread(bytes.data(), (size_t)width, (size_t)n, in) != (size_t)n) {
                std::fprintf(stderr, "floor_stream: %s ends early\n", argv[1]);
                return 1;
            }
            float *v = vals[(size_t)c].data();
            if (width == 5)
                decode5_block(bytes.data(), v, (size_t)n);
            else
                decode2_block(bytes.data(), v, (size_t)n);
            // Column 1 keeps its values as stored until the marker test below has seen them.
            if (c > 0)
                for (int32_t i = 0; i < n; i++)
                    v[i] = (float)((double)v[i] * col.f2 + col.o2);
        }
        const float *x = vals[0].data();
        for (int32_t i = 0; i < n; i++) {
            if (skip > 0) {
                skip--;
                continue;
            }
            if (fi.nsd >= 0 && x[i] >= 1e10f) {
                skip = sdrow - 1;
                continue;
            }
            char *p = buf.data() + len;
            p += fmt_gw32((float)((double)x[i] * fi.col[0].f2 + fi.col[0].o2), 9, p);
            *p++ = '\t';
            for (int c = 1; c < ncol; c++) {
                p += fmt_gw32(vals[(size_t)c][(size_t)i], 9, p);
                *p++ = '\t';
            }
            *p++ = '\r';
            *p++ = '\n';
            len = (size_t)(p - buf.data());
            if (len >= chunk) {
                std::fwrite(buf.data(), 1, len, out);
                len = 0;
            }
        }
    }
    std::fwrite(buf.data(), 1, len, out);
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
