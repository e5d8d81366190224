// rlgen.cc -- writes large synthetic RL files for the benchmarks: deterministic (the same
// options give the same bytes), any column count the format allows, five-byte, two-byte or
// mixed columns, scale factors, header lines, status items, a status-data block every K rows
// and a sweep start every S blocks. It writes the format itself, column after column, in
// large chunks, and shares no code with the system's writer.
//
//     rlgen [-c NCOL] [-r NROW] [-t 5|2|mixed|TYPES] [-f F2[,O2]] [-H LINES] [-n NSD]
//           [-k K] [-s S] [-x SEED] OUT
//
// The options are told in help_text below.
//
// Data rows hold a time column (reset at each sweep) and one noisy sine per further column;
// the values use all 24 bits of a binary32, so they print with six significant digits, as a
// recording's do. A sweep start's marker is 1.00102e20 (x column 2), any other block's is
// 1.00102e21; item n of block b is 20 + n + b / 1000.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct options {
    int ncol = 8;
    int64_t nrow = 1000000;
    std::string types = "5";
    bool factors_given = false;
    float f2 = 1, o2 = 0;
    int hdrlines = 4;
    int nsd = 3;
    int64_t every = 1000;
    int64_t sweep_every = 10;
    uint64_t seed = 1;
    const char *out = nullptr;
};

const char usage_text[] =
    "Usage: rlgen [-c NCOL] [-r NROW] [-t 5|2|mixed|TYPES] [-f F2[,O2]] [-H LINES]\n"
    "             [-n NSD] [-k K] [-s S] [-x SEED] OUT\n";

const char help_text[] =
    "Writes a synthetic RL file OUT for the benchmarks; the same options give the same bytes.\n"
    "\n"
    "  -c NCOL   columns, 2 to 23 (default 8)\n"
    "  -r NROW   rows in the file, status-data rows included (default 1000000)\n"
    "  -t TYPES  5 (all five-byte, the default), 2 (two-byte from column 2 on: column 1 stays\n"
    "            five-byte, since a two-byte cell cannot hold a marker), mixed (two-byte and\n"
    "            five-byte by turns from column 2), or one 5 or 2 per column (\"5225\")\n"
    "  -f F2,O2  second scale factor and offset of every column (default 1,0 for five-byte\n"
    "            columns, 1/3276.8,0 for two-byte ones)\n"
    "  -H LINES  free header lines (default 4)\n"
    "  -n NSD    status-data items (default 3; -1: no status data)\n"
    "  -k K      a status-data block every K rows, from row 0 (default 1000; 0: none)\n"
    "  -s S      every S-th block starts a sweep, from the first (default 10)\n"
    "  -x SEED   seed of the signal noise (default 1)\n"
    "  --help    show this help\n";

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr, "rlgen: %s\n%s", why, usage_text);
    std::exit(2);
}

// Encodings of the format, written out here rather than taken from the system's codecs.
void put_int(std::string &s, int32_t v)
{
    uint32_t u = (uint32_t)v;
    s += '\x40';
    for (int sh = 24; sh >= 0; sh -= 8)
        s += (char)(u >> sh);
}

void value5(float v, unsigned char *b)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    uint32_t e = (bits >> 23) & 0xFF;
    b[0] = 0;
    b[1] = (unsigned char)bits;
    b[2] = (unsigned char)(bits >> 8);
    b[3] = (unsigned char)(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F));
    b[4] = bits == 0 ? 0 : (unsigned char)(e + 2);
}

void put_float(std::string &s, float v)
{
    unsigned char b[5];
    value5(v, b);
    s += '\x80';
    s.append((const char *)b, 5);
}

uint64_t mix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [-1, 1), from the row, the column and the seed alone.
double noise(const options &o, int64_t r, int c)
{
    uint64_t h = mix64(o.seed * 0x100000001B3ull ^ mix64((uint64_t)r * 64 + (uint64_t)c));
    return (double)(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

struct layout {
    int sdrow = 0; // rows one block occupies
};

// The stored value (before f2 and o2) of column c (0-based) in row r, and whether the column
// is two-byte.
double cell(const options &o, const layout &l, int64_t r, int c, bool two)
{
    if (o.every > 0 && o.nsd >= 0) {
        int64_t block = r / o.every, m = r % o.every;
        if (m < l.sdrow) {
            if (c == 0) {
                if (m != 0)
                    return 0.0;
                return block % o.sweep_every == 0 ? 1.00102e20 : 1.00102e21;
            }
            int64_t n = m * (o.ncol - 1) + (c - 1);
            if (n >= o.nsd)
                return 0.0;
            double item = 20.0 + (double)n + (double)block / 1000.0;
            return two ? std::round(item) : item;
        }
    }
    if (c == 0) {
        int64_t start = 0;
        if (o.every > 0 && o.nsd >= 0)
            start = r / (o.every * o.sweep_every) * (o.every * o.sweep_every);
        return (double)(r - start) * 1e-4;
    }
    double period = 997.0 + 131.0 * c;
    double s = std::sin(6.283185307179586 * (double)r / period);
    if (two)
        return std::round(20000.0 * s + 300.0 * noise(o, r, c));
    double amp = std::pow(10.0, (double)(c % 5) - 1.0); // 0.1 to 1000
    return amp * (s + 0.01 * noise(o, r, c));
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--help") == 0) {
            std::printf("%s\n%s", usage_text, help_text);
            return 0;
        }
        if (a[0] != '-' || a[1] == '\0') {
            if (o.out != nullptr)
                usage("more than one output file");
            o.out = a;
            continue;
        }
        if (a[2] != '\0' || i + 1 >= argc)
            usage("bad option");
        const char *v = argv[++i];
        switch (a[1]) {
        case 'c': o.ncol = std::atoi(v); break;
        case 'r': o.nrow = std::atoll(v); break;
        case 't': o.types = v; break;
        case 'f': {
            o.factors_given = true;
            o.f2 = std::strtof(v, nullptr);
            const char *comma = std::strchr(v, ',');
            o.o2 = comma != nullptr ? std::strtof(comma + 1, nullptr) : 0.0f;
            break;
        }
        case 'H': o.hdrlines = std::atoi(v); break;
        case 'n': o.nsd = std::atoi(v); break;
        case 'k': o.every = std::atoll(v); break;
        case 's': o.sweep_every = std::atoll(v); break;
        case 'x': o.seed = std::strtoull(v, nullptr, 10); break;
        default: usage("unknown option");
        }
    }
    if (o.out == nullptr)
        usage("no output file");
    if (o.ncol < 2 || o.ncol > 23)
        usage("columns must be 2 to 23");
    if (o.nrow < 0 || o.nrow > INT32_MAX)
        usage("rows must be 0 to 2147483647");
    if (o.hdrlines < 0 || o.hdrlines > 255)
        usage("header lines must be 0 to 255");
    if (o.nsd > 60)
        usage("at most 60 status items");
    if (o.sweep_every < 1)
        o.sweep_every = 1;

    std::vector<bool> two(o.ncol, false);
    if (o.types == "2" || o.types == "mixed") {
        for (int c = 1; c < o.ncol; c++)
            two[c] = o.types == "2" || c % 2 == 1;
    } else if (o.types != "5") {
        if ((int)o.types.size() != o.ncol || o.types.find_first_not_of("52") != std::string::npos)
            usage("-t takes 5, 2, mixed or one 5 or 2 per column");
        for (int c = 0; c < o.ncol; c++)
            two[c] = o.types[c] == '2';
    }

    layout l;
    if (o.nsd >= 0)
        l.sdrow = o.nsd == 0 ? 1 : (o.nsd + o.ncol - 2) / (o.ncol - 1);
    if (o.every > 0 && l.sdrow > o.every)
        usage("a block does not fit between two markers");
    int64_t nblocks = o.every > 0 && o.nsd >= 0 ? (o.nrow + o.every - 1) / o.every : 0;
    int64_t nsweeps = (nblocks + o.sweep_every - 1) / o.sweep_every;
    if (nsweeps > 999)
        std::fprintf(stderr, "rlgen: warning: %lld sweeps, more than a reader accepts\n", (long long)nsweeps);

    // The header, with DOffset patched in once its length is known.
    std::string h("\x00\x04" "AtAd", 6);
    put_int(h, o.ncol);
    put_int(h, (int32_t)o.nrow);
    size_t doff_at = h.size();
    put_int(h, -1);
    h += "rlgen synthetic recording\n";
    h += "bench\n";
    put_float(h, 1.0f);
    put_float(h, 0.0f);
    for (int c = 0; c < o.ncol; c++) {
        h += c == 0 ? std::string("time") : "signal " + std::to_string(c);
        h += '\n';
        h += (char)(two[c] ? 0x22 : 0x95);
        float f2 = o.factors_given ? o.f2 : two[c] ? 1.0f / 3276.8f : 1.0f;
        float o2 = o.factors_given ? o.o2 : 0.0f;
        put_float(h, 1.0f);
        put_float(h, 0.0f);
        put_float(h, f2);
        put_float(h, o2);
        put_float(h, 0.0f);
        put_float(h, 0.0f);
        h += std::string(2, '\0');
    }
    h += (char)(unsigned char)o.hdrlines;
    for (int i = 0; i < o.hdrlines; i++)
        h += "header line " + std::to_string(i + 1) + ": synthetic data, seed " + std::to_string(o.seed) + "\n";
    h += '\0';
    put_int(h, 4);
    put_int(h, 0);
    put_int(h, 0);
    put_int(h, o.nsd);
    for (int n = 0; n < o.nsd; n++) {
        put_int(h, n);
        put_float(h, 1.0f);
        put_float(h, 0.0f);
        put_float(h, 1.0f);
        put_float(h, 0.0f);
    }
    for (int n = 0; n < o.nsd; n++)
        h += "item " + std::to_string(n) + "\n";
    uint32_t doff = (uint32_t)h.size();
    for (int i = 0; i < 4; i++)
        h[doff_at + 1 + i] = (char)(doff >> (24 - 8 * i));

    FILE *fp = std::fopen(o.out, "wb");
    if (fp == nullptr) {
        std::perror(o.out);
        return 1;
    }
    std::fwrite(h.data(), 1, h.size(), fp);
    std::vector<unsigned char> buf(1 << 22);
    size_t len = 0;
    for (int c = 0; c < o.ncol; c++) {
        for (int64_t r = 0; r < o.nrow; r++) {
            if (len + 5 > buf.size()) {
                std::fwrite(buf.data(), 1, len, fp);
                len = 0;
            }
            double v = cell(o, l, r, c, two[c]);
            if (two[c]) {
                long iv = std::lround(v);
                iv = iv < -32768 ? -32768 : iv > 32767 ? 32767 : iv;
                uint16_t u = (uint16_t)(int16_t)iv;
                buf[len++] = (unsigned char)u;
                buf[len++] = (unsigned char)(u >> 8);
            } else {
                value5((float)v, &buf[len]);
                len += 5;
            }
        }
    }
    std::fwrite(buf.data(), 1, len, fp);
    if (std::fclose(fp) != 0) {
        std::perror(o.out);
        return 1;
    }
    std::fprintf(stderr, "rlgen: %s: %d columns, %lld rows, %lld blocks of %d rows, %lld sweeps, data at %u\n",
                 o.out, o.ncol, (long long)o.nrow, (long long)nblocks, l.sdrow, (long long)nsweeps, doff);
    return 0;
}
