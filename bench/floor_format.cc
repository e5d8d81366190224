// floor_format.cc -- the formatting floor of the text export: COUNT binary32 values, COLS to
// a line, each formatted with std::to_chars(general, 6) into a large buffer that is written
// in 1 MiB chunks, fields split by tabs and lines ended with CR LF, as the export's are. The
// values are those of a recording (six significant digits, 0.1 to 1000 either sign), made on
// the fly so that nothing but formatting and writing is measured.
//
//     floor_format COUNT COLS OUT
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char usage[] =
    "Usage: floor_format COUNT COLS OUT\n"
    "Writes COUNT binary32 values, COLS to a line, each formatted with std::to_chars into OUT:\n"
    "the formatting floor of the text export.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    long long count = std::atoll(argv[1]);
    int cols = std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1;
    FILE *fp = std::fopen(argv[3], "wb");
    if (fp == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    const size_t chunk = 1 << 20;
    std::vector<char> buf(chunk + 64);
    size_t len = 0;
    uint32_t state = 1;
    for (long long i = 0; i < count; i++) {
        state = state * 1664525u + 1013904223u;
        // Exponent field 123 to 136 (0.0625 to 16384), any significand, either sign.
        uint32_t bits = (state & 0x807FFFFFu) | ((123u + (state >> 24) % 14u) << 23);
        float v;
        std::memcpy(&v, &bits, 4);
        char *p = std::to_chars(&buf[len], &buf[len] + 32, v, std::chars_format::general, 6).ptr;
        if ((i + 1) % cols == 0) {
            *p++ = '\r';
            *p++ = '\n';
        } else {
            *p++ = '\t';
        }
        len = (size_t)(p - &buf[0]);
        if (len >= chunk) {
            std::fwrite(buf.data(), 1, len, fp);
            len = 0;
        }
    }
    std::fwrite(buf.data(), 1, len, fp);
    return std::fclose(fp) == 0 ? 0 : 1;
}
