// rlload_gen.cc -- rlload-gen: writes synthetic RL recordings of any size and shape, and
// damaged ones, for trying programs that read recordings and for the benchmarks. Deterministic
// (the same options give the same bytes), any column count the format allows, five-byte,
// two-byte or mixed columns, scale factors, header lines, status items, a status-data block
// every K rows and a sweep start every S blocks. It writes the format itself, column after
// column, in large chunks, and shares no code with the system's writer, so that what it writes
// tests the reader rather than agreeing with it.
//
// Data rows hold a time column (reset at each sweep) and one noisy sine per further column;
// the values use all 24 bits of a binary32, so they print with six significant digits, as a
// recording's do. A sweep start's marker is 1.00102e20 (x column 2), any other block's is
// 1.00102e21; item n of block b is 20 + n + b / 1000.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gen/genopts.h"
#include "rlload/version.h"

namespace {

const char prog[] = "rlload-gen";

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
double noise(const gen_opts &o, int64_t r, int c)
{
    uint64_t h = mix64(o.seed * 0x100000001B3ull ^ mix64((uint64_t)r * 64 + (uint64_t)c));
    return (double)(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// The recording's shape, from the options.
struct layout {
    std::vector<bool> two; // per column: two-byte
    int sdrow = 0;         // rows one block occupies
    int64_t nblocks = 0, nsweeps = 0;
};

layout make_layout(const gen_opts &o)
{
    layout l;
    l.two.assign(o.ncol, false);
    if (o.types == "2" || o.types == "mixed") {
        for (int c = 1; c < o.ncol; c++)
            l.two[c] = o.types == "2" || c % 2 == 1;
    } else if (o.types != "5") {
        for (int c = 0; c < o.ncol; c++)
            l.two[c] = o.types[c] == '2';
    }
    if (o.nsd >= 0 && o.ncol > 1)
        l.sdrow = o.nsd == 0 ? 1 : (o.nsd + o.ncol - 2) / (o.ncol - 1);
    l.nblocks = o.every > 0 && o.nsd >= 0 ? (o.nrow + o.every - 1) / o.every : 0;
    l.nsweeps = (l.nblocks + o.sweep_every - 1) / o.sweep_every;
    return l;
}

// The stored value (before f2 and o2) of column c (0-based) in row r, two-byte or not.
double cell(const gen_opts &o, const layout &l, int64_t r, int c, bool two)
{
    if (l.nblocks > 0) {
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
        if (l.nblocks > 0)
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

// The header, DOffset patched in once its length is known; a --bad-type column gets the type
// byte 0 (its values are still written in the width of its real type).
std::string make_header(const gen_opts &o, const layout &l)
{
    std::string h("\x00\x04" "AtAd", 6);
    put_int(h, o.ncol);
    put_int(h, (int32_t)o.nrow);
    size_t doff_at = h.size();
    put_int(h, -1);
    h += "rlload-gen synthetic recording\n";
    h += "synthetic\n";
    put_float(h, 1.0f);
    put_float(h, 0.0f);
    for (int c = 0; c < o.ncol; c++) {
        h += c == 0 ? std::string("time") : "signal " + std::to_string(c);
        h += '\n';
        h += c + 1 == o.bad_type ? '\0' : (char)(l.two[c] ? 0x22 : 0x95);
        float f2 = o.factors_given ? o.f2 : l.two[c] ? 1.0f / 3276.8f : 1.0f;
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
    return h;
}

// Writes the bytes up to `limit` of the whole file; a --cut-short file ends there. Returns
// false on a write error (errno set).
struct sink {
    FILE *fp;
    int64_t limit, written = 0;

    bool put(const void *p, size_t n)
    {
        if (written >= limit)
            return true;
        size_t take = (int64_t)n > limit - written ? (size_t)(limit - written) : n;
        written += (int64_t)take;
        return std::fwrite(p, 1, take, fp) == take;
    }
};

bool write_recording(const gen_opts &opts, const layout &shape, const std::string &h, sink &out)
{
    // Copies of its own, which the bytes written into buf cannot alias, so that the options
    // stay in registers across the loop instead of being read again for every value (an
    // eighth of the run's time).
    const gen_opts o = opts;
    const layout l = shape;
    if (!out.put(h.data(), h.size()))
        return false;
    std::vector<unsigned char> buf(1 << 22);
    size_t len = 0;
    for (int c = 0; c < o.ncol; c++) {
        const bool two = l.two[c];
        for (int64_t r = 0; r < o.nrow; r++) {
            if (len + 5 > buf.size()) {
                if (!out.put(buf.data(), len))
                    return false;
                len = 0;
            }
            double v = cell(o, l, r, c, two);
            if (two) {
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
    return out.put(buf.data(), len);
}

int usage_error(const std::string &why)
{
    std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more information.\n", prog, why.c_str(), gen_usage, prog);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    gen_opts o;
    std::string err = parse_gen_args(argc, argv, &o);
    if (err.empty() && o.help) {
        std::printf("%s\n%s", gen_usage, gen_help);
        return 0;
    }
    if (err.empty() && o.version) {
        std::printf("%s %s\n", prog, RLLOAD_VERSION_STRING);
        return 0;
    }
    if (err.empty())
        err = check_gen_opts(o);
    if (!err.empty())
        return usage_error(err);

    layout l = make_layout(o);
    std::string h = make_header(o, l);
    int64_t size = (int64_t)h.size();
    for (int c = 0; c < o.ncol; c++)
        size += o.nrow * (l.two[c] ? 2 : 5);
    if (o.cut > size)
        return usage_error("--cut-short " + std::to_string(o.cut) + ": the recording has only " +
                           std::to_string(size) + " bytes");
    if (l.nsweeps > 999)
        std::fprintf(stderr, "%s: warning: %lld sweeps, more than a reader accepts (999)\n", prog,
                     (long long)l.nsweeps);

    // "x": an existing file is never opened, unless --force gave leave to replace it.
    FILE *fp = std::fopen(o.out.c_str(), o.force ? "wb" : "wbx");
    if (fp == nullptr) {
        if (errno == EEXIST)
            std::fprintf(stderr, "%s: %s exists; --force replaces it\n", prog, o.out.c_str());
        else
            std::fprintf(stderr, "%s: %s: %s\n", prog, o.out.c_str(), std::strerror(errno));
        return 1;
    }
    struct stat st;
    bool regular = fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode);
    sink out{fp, size - o.cut};
    bool ok = write_recording(o, l, h, out);
    int saved = errno;
    if (std::fclose(fp) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        // What was written is no recording the options describe: nothing is left to be taken
        // for one. Only a file is removed, never a device or a pipe that OUT named.
        if (regular)
            std::remove(o.out.c_str());
        std::fprintf(stderr, "%s: %s: %s\n", prog, o.out.c_str(), std::strerror(saved));
        return 1;
    }
    if (o.verbose)
        std::fprintf(stderr, "%s: %s: %d columns, %lld rows, %lld blocks of %d rows, %lld sweeps, data at %u, %lld bytes\n",
                     prog, o.out.c_str(), o.ncol, (long long)o.nrow, (long long)l.nblocks, l.sdrow,
                     (long long)l.nsweeps, (unsigned)h.size(), (long long)out.written);
    return 0;
}
