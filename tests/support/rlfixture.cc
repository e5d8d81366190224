// rlfixture.cc -- the tests' RL file writer.
#include "support/rlfixture.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

// Turns a description of a recording into the bytes of an RL file. The small encoders return typed
// or bare values, header_bytes strings them together in file order, and fx_bytes appends the
// stored values after the header. The header holds the offset of the data that follows it, so it
// is laid out once with 0 to measure its length and again with the real offset. The remaining
// functions patch bytes, convert to and from hex text, and build sample rows.
std::string fx_int(int32_t v)
{
    uint32_t u = (uint32_t)v;
    std::string s(1, '\x40');
    for (int sh = 24; sh >= 0; sh -= 8)
        s += (char)((u >> sh) & 0xFF);
    return s;
}

std::string fx_value5(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    uint32_t exp = (bits >> 23) & 0xFF;
    // The exponent is stored 2 higher in a single byte, so 253 (stored as 255) is the largest that
    // fits. Infinity and NaN have 255 and are refused too.
    if (exp >= 254)
        throw std::invalid_argument("no five-byte form");
    unsigned char b[5];
    b[4] = bits == 0 ? 0 : (unsigned char)(exp + 2);
    // The sign takes the top bit, above the upper 7 mantissa bits. For example -2.5f is C0200000
    // in hex: exponent 128 is stored as 82, this byte is 80 | 20 = A0, and the result is 00 00 00
    // A0 82.
    b[3] = (unsigned char)((bits >> 24 & 0x80) | ((bits >> 16) & 0x7F));
    b[2] = (unsigned char)(bits >> 8);
    b[1] = (unsigned char)bits;
    b[0] = 0;
    return std::string((const char *)b, 5);
}

std::string fx_float(float v)
{
    return std::string(1, '\x80') + fx_value5(v);
}

// Low byte first, unlike fx_int. -1.7 truncates to -1 and gives FF FF; 65537 wraps to 1 and gives
// 01 00.
std::string fx_value2(double v)
{
    long long a = (long long)std::trunc(v);
    unsigned u = (unsigned)(a & 0xFFFF);
    return std::string{(char)(u & 0xFF), (char)(u >> 8)};
}

static std::string header_bytes(const fx_file &f, int32_t doffset)
{
    std::string s = fx_hex("00 04 41 74 41 64");
    // The overrides change only the counts written here; the loops below and in fx_bytes still
    // follow the real vectors, so a file can claim more or fewer columns than it holds.
    int32_t ncol = f.ncol_given ? f.ncol : (int32_t)f.cols.size();
    int32_t nrow = f.nrow_given ? f.nrow : (int32_t)f.rows.size();
    s += fx_int(ncol) + fx_int(nrow) + fx_int(doffset);
    s += f.title + "\n" + f.label + "\n";
    s += fx_float(f.param1) + fx_float(f.param2);
    for (const fx_column &c : f.cols) {
        s += c.name + "\n";
        s += (char)c.type;
        s += fx_float(c.f1) + fx_float(c.o1) + fx_float(c.f2) + fx_float(c.o2);
        s += fx_float(c.extra1) + fx_float(c.extra2);
        s += std::string(2, '\0');
    }
    // The line count is a single byte, so it can stand for at most 255 lines.
    s += (char)(unsigned char)f.header.size();
    for (const std::string &h : f.header)
        s += h + "\n";
    s += '\0';
    s += fx_int(f.version) + fx_int(0) + fx_int(0);
    if (f.version >= 3) {
        s += fx_int(f.nsd_given ? f.nsd : (int32_t)f.items.size());
        for (const fx_item &it : f.items)
            s += fx_int(it.code) + fx_float(it.f1) + fx_float(it.o1) + fx_float(it.f2) + fx_float(it.o2);
        if (f.version >= 4)
            for (const fx_item &it : f.items)
                s += it.name + "\n";
    }
    return s;
}

size_t fx_doffset(const fx_file &f)
{
    // The 0 does not affect the length, because fx_int gives 5 bytes for any value.
    return header_bytes(f, 0).size();
}

std::string fx_bytes(const fx_file &f)
{
    int32_t doffset = f.doffset_given ? f.doffset : (int32_t)fx_doffset(f);
    std::string s = header_bytes(f, doffset);
    // Values are stored column by column: all rows of the first column, then all rows of the
    // second.
    for (size_t c = 0; c < f.cols.size(); c++) {
        for (const auto &row : f.rows) {
            double v = c < row.size() ? row[c] : 0.0;
            // Any other type, including an invalid one set to damage the file, gets the five-byte
            // form.
            if (f.cols[c].type == 0x22)
                s += fx_value2(v);
            else
                s += fx_value5((float)v);
        }
    }
    return s;
}

std::string fx_patch(std::string bytes, size_t offset, const std::string &patch)
{
    // A patch may reach past the end: 2 bytes at offset 5 of a 4-byte string grow it to 7, with
    // byte 4 set to zero.
    if (bytes.size() < offset + patch.size())
        bytes.resize(offset + patch.size(), '\0');
    bytes.replace(offset, patch.size(), patch);
    return bytes;
}

std::string fx_hex(const std::string &hex)
{
    std::string out;
    int nib = -1;
    for (char ch : hex) {
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            continue;
        // nib holds the first digit of a pair, or -1 between pairs. Skipped characters do not
        // reset it, so "0 4" still gives the byte 04, and a single digit left at the end is
        // dropped.
        if (nib < 0) {
            nib = v;
        } else {
            out += (char)(nib * 16 + v);
            nib = -1;
        }
    }
    return out;
}

std::string fx_to_hex(const std::string &bytes)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i)
            out += ' ';
        unsigned char b = (unsigned char)bytes[i];
        out += d[b >> 4];
        out += d[b & 15];
    }
    return out;
}

// ncol must be at least 1, as the marker goes into row[0]. With exactly 1 column there is no cell
// for items, and they are left out.
std::vector<std::vector<double>> fx_block(int ncol, double marker, const std::vector<double> &items)
{
    std::vector<std::vector<double>> rows;
    size_t per = ncol > 1 ? (size_t)(ncol - 1) : 1;
    // Rounds up, and keeps one row for the marker when there are no items. With 3 columns and 5
    // items, per is 2 and nrows is (5 + 1) / 2 = 3; item 3 lands in row 1, column 2.
    size_t nrows = items.empty() ? 1 : (items.size() + per - 1) / per;
    for (size_t m = 0; m < nrows; m++) {
        std::vector<double> row(ncol, 0.0);
        if (m == 0)
            row[0] = marker;
        for (int c = 1; c < ncol; c++) {
            size_t n = m * per + (c - 1);
            if (n < items.size())
                row[c] = items[n];
        }
        rows.push_back(row);
    }
    return rows;
}

fx_file fx_two_sweeps()
{
    fx_file f;
    fx_column t, v;
    t.name = "t";
    v.name = "v";
    f.cols = {t, v};
    fx_item temp;
    temp.name = "temp";
    f.items = {temp};
    f.header = {"first", "second"};
    auto add = [&f](const std::vector<std::vector<double>> &rows) {
        f.rows.insert(f.rows.end(), rows.begin(), rows.end());
    };
    // With two columns and one item each block is a single row, placed before the data rows of its
    // sweep, so the file has 6 rows.
    add(fx_block(2, 1.00101e20, {20.5}));
    add({{0, 1}, {1, 2.5}});
    add(fx_block(2, 1.00102e20, {21}));
    add({{0, 3}, {1, -1e-7}});
    return f;
}
