// floor_read.cc -- the floor of a whole read into memory: the file read at once into a new
// buffer (as NumPy's fromfile reads it) and every column decoded with the block codecs into one
// new array of binary32 values, column after column; no conversion, no status data, no sweeps.
// Prints the seconds it took, timed inside the process as bench/run_python times a read.
//
//     floor_read IN.RL
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "rlfile/codecs.h"
#include "rlfile/fileinfo.h"
#include "rlfile/format.h"
#include "rlfile/reader.h"

static const char usage[] =
    "Usage: floor_read IN.RL\n"
    "Reads IN.RL into memory at once and decodes every column into one array; prints the\n"
    "seconds: the floor of a whole read.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    FILE *in = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    if (in == nullptr) {
        std::fputs(usage, stderr);
        return 2;
    }
    static FileInfo fi;
    clear_fileinfo(&fi);
    read_header(in, &fi, argv[1]);

    auto t0 = std::chrono::steady_clock::now();
    std::fseek(in, 0, SEEK_END);
    long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[(size_t)size]);
    if (std::fread(bytes.get(), 1, (size_t)size, in) != (size_t)size) {
        std::fprintf(stderr, "floor_read: %s could not be read\n", argv[1]);
        return 1;
    }
    std::unique_ptr<float[]> values(new float[(size_t)fi.ncol * (size_t)fi.nrow]);
    for (int c = 0; c < fi.ncol; c++) {
        const unsigned char *b = bytes.get() + col_offset(&fi, c);
        float *v = values.get() + (size_t)c * (size_t)fi.nrow;
        if ((fi.col[c].type & 0x0F) == 5)
            decode5_block(b, v, (size_t)fi.nrow);
        else
            decode2_block(b, v, (size_t)fi.nrow);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    float sum = 0;
    for (int c = 0; c < fi.ncol; c++)
        sum += values[(size_t)c * (size_t)fi.nrow + (size_t)fi.nrow - 1];
    std::printf("%.6f %g\n", secs, (double)sum); // the sum keeps the decoding from being left out
    std::fclose(in);
    return 0;
}
