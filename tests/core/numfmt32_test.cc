// numfmt32_test.cc -- fmt_g32, the fast binary32 "%g", against the reference fmt_g on the bit
// patterns where an exact formatter goes wrong first: around every power of ten, on exact
// halfway cases and their neighbours, among the subnormals, where rounding carries into the
// next decade (999999.5) and at the 0.0001 boundary of the fixed form. bench/verify_g32
// compares all 2^32 patterns; this is the part of that proof that runs with every build.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/numfmt.h"

namespace {

float from_bits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

uint32_t to_bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Adds the pattern, its negative and n neighbours on either side of it.
void add_around(std::vector<uint32_t> &v, uint32_t bits, int n)
{
    for (int d = -n; d <= n; d++) {
        uint32_t b = bits + (uint32_t)d;
        v.push_back(b & 0x7FFFFFFFu);
        v.push_back(b | 0x80000000u);
    }
}

std::vector<uint32_t> edge_patterns()
{
    std::vector<uint32_t> v;
    // Around each power of ten a binary32 can reach: the decimal exponent changes there, and
    // the values just below round up into it (9.999995e-5 and 0.0001, 999999.94 and 1e6).
    for (int j = -45; j <= 38; j++)
        add_around(v, to_bits((float)std::pow(10.0, j)), 300);
    // Exact halfway cases: (q + 1/2) * 10^(k - 5) with a six-digit q, which only half to even
    // rounds right, and one unit either side. Such a value is j * 2^(k - 6) with j an odd
    // multiple of 5^(5 - k) (k up to 5), or an integer with a 5 in the seventh digit (k 6, 7).
    for (int k = -9; k <= 7; k++) {
        double step = std::pow(5.0, 5 - k > 0 ? 5 - k : 0);
        double lo = 2e5 / step, hi = 2e6 / step;
        long long stride = (hi - lo) / 4000 > 2 ? (long long)((hi - lo) / 4000) * 2 : 2;
        for (long long j = (long long)lo | 1; j < hi; j += stride) {
            double jj = (double)j;
            double x = k <= 5 ? std::ldexp(jj, k - 6) : std::ldexp(jj * std::pow(5.0, k - 5), k - 6);
            float f = (float)x;
            if ((double)f != x)
                continue;
            add_around(v, to_bits(f), 1);
        }
    }
    // Subnormals: the low ones, where the significand has few bits, then a spread of the rest,
    // and the step into the normals.
    for (uint32_t b = 0; b < 20000; b++)
        v.push_back(b);
    for (uint32_t b = 20000; b < 0x00800000u; b += 997)
        v.push_back(b | 0x80000000u);
    add_around(v, 0x00800000u, 200);
    add_around(v, 0x7F7FFFFFu, 200); // the largest values, the widest division
    // Everything from 999990 to 1000010 (spacing 1/16 and 1/8) and around 0.0001.
    for (uint32_t b = to_bits(999990.0f); b <= to_bits(1000010.0f); b++)
        v.push_back(b);
    for (uint32_t b = to_bits(0.00009999f); b <= to_bits(0.00010001f); b++)
        v.push_back(b);
    // And a spread of everything else.
    uint32_t r = 12345;
    for (int i = 0; i < 100000; i++) {
        r = r * 1664525u + 1013904223u;
        v.push_back(r);
    }
    return v;
}

TEST(NumFmt32, AgreesWithReferenceOnEdgePatterns)
{
    std::vector<uint32_t> pats = edge_patterns();
    ASSERT_GT(pats.size(), 200000u);
    int bad = 0;
    for (uint32_t b : pats) {
        float f = from_bits(b);
        char ref[NUMFMT_MAX], got[NUMFMT_MAX];
        int nr = fmt_g((double)f, ref);
        int ng = fmt_g32(f, got);
        if (nr != ng || std::strcmp(ref, got) != 0) {
            ADD_FAILURE() << std::hex << "bits " << b << ": reference \"" << ref << "\", fmt_g32 \"" << got
                          << "\"";
            if (++bad > 20)
                break;
        }
    }
}

// The texts themselves, so that a fault shared with the reference shows too.
TEST(NumFmt32, TableOfTexts)
{
    struct {
        float v;
        const char *text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {2.578125f, "2.57812"},    // exact half, even digit kept
        {2.5781255f, "2.57813"},   // just above the half
        {1.203125f, "1.20312"},
        {100000.5f, "100000"},     // half to even at six digits
        {100001.5f, "100002"},
        {999999.5f, "1e+006"},     // rounds into the next decade, so exponent form
        {999999.4f, "999999"},
        {999999.94f, "1e+006"},
        {1000005.0f, "1e+006"},
        {1000015.0f, "1.00002e+006"},
        {0.0001f, "0.0001"},
        {from_bits(0x38D1B716u), "0.0001"},      // 9.999999e-5 rounds up to the fixed form
        {from_bits(0x38D1B710u), "9.99999e-005"},
        {0.00001f, "1e-005"},
        {0.001953125f, "0.00195312"},
        {1e10f, "1e+010"},
        {1.00321e21f, "1.00321e+021"},
        {2.5e-7f, "2.5e-007"},
        {-2e-5f, "-2e-005"},
        {3.4028235e38f, "3.40282e+038"},
        {1.17549435e-38f, "1.17549e-038"},
        {from_bits(1), "1.4013e-045"},
        {from_bits(0x80000001u), "-1.4013e-045"},
        {from_bits(0x007FFFFFu), "1.17549e-038"},
        {16777215.0f, "1.67772e+007"},
        {123456.0f, "123456"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {-NAN, "nan"},
        {from_bits(0x7F800001u), "nan"},
    };
    for (const auto &c : cases) {
        char out[NUMFMT_MAX];
        int n = fmt_g32(c.v, out);
        EXPECT_STREQ(out, c.text) << std::hex << "bits " << to_bits(c.v);
        EXPECT_EQ(n, (int)std::strlen(c.text));
    }
}

TEST(NumFmt32, WidthPadsLeftAndNeverCuts)
{
    struct {
        float v;
        int width;
        const char *text;
    } cases[] = {
        {1e10f, 9, "   1e+010"},
        {1234567.0f, 9, "1.23457e+006"},
        {0.0f, 9, "        0"},
        {-2e-5f, 9, "  -2e-005"},
        {0.25f, 0, "0.25"},
        {-1.4013e-45f, 9, "-1.4013e-045"},
    };
    for (const auto &c : cases) {
        char out[NUMFMT_MAX + 16];
        int n = fmt_gw32(c.v, c.width, out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(n, (int)std::strlen(c.text));
        char ref[NUMFMT_MAX + 16];
        fmt_gw((double)c.v, c.width, ref);
        EXPECT_STREQ(out, ref);
    }
}

// A block of fields per call: each field as fmt_gw32 gives it, followed by the separator,
// whatever the width, the separator's length and the distance between the values.
TEST(NumFmt32, RowIsTheFieldsWithTheirSeparators)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> vals = {0.0f,   -0.0f, 1e10f, -2e-5f,  1234567.0f, inf,   -inf,
                                     NAN,    0.25f, -1.4013e-45f, 999999.5f,  -3e38f, 1e-4f};
    for (int width : {0, 9, 20})
        for (const std::string sep : {"\t", ", ", "", "<-- a long separator -->"})
            for (size_t stride : {1, 3}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", separator \"" + sep + "\", stride " +
                             std::to_string(stride));
                std::vector<float> v(vals.size() * stride, 42.0f);
                std::string want;
                for (size_t i = 0; i < vals.size(); i++) {
                    v[i * stride] = vals[i];
                    char f[NUMFMT_MAX + 32];
                    fmt_gw32(vals[i], width, f);
                    want += f + sep;
                }
                // The stores of the last field reach past its text: room as the function says.
                std::vector<char> out(vals.size() * (13 + 20 + sep.size()) + NUMFMT_MAX + 20, '#');
                size_t n = fmt_g32_row(v.data(), stride, (int)vals.size(), width, sep.data(), sep.size(), out.data());
                EXPECT_EQ(std::string(out.data(), n), want);
            }
}

} // namespace
