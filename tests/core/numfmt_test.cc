// numfmt_test.cc -- the system's "%g": its table holds the expected texts, since the format
// differs from the C library's on purpose (three exponent digits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/numfmt.h"

namespace {

struct gcase {
    double v;
    const char *text;
};

const gcase g_cases[] = {
    {0.0, "0"},
    {-0.0, "-0"},
    {1.0, "1"},
    {-2.5, "-2.5"},
    {100.0, "100"},
    {0.25, "0.25"},
    {1e10, "1e+010"},
    {1.00321e21, "1.00321e+021"},
    {2.5e-7, "2.5e-007"},
    {-2e-05, "-2e-005"},
    {1.5e20, "1.5e+020"},
    {1e20, "1e+020"},
    {123456.0, "123456"},
    {1234567.0, "1.23457e+006"},
    {999999.94, "1e+006"},   // rounds up to seven digits, so exponent form
    {999999.4, "999999"},
    {0.0001, "0.0001"},
    {0.00001, "1e-005"},
    {0.000123456789, "0.000123457"},
    {1e100, "1e+100"},
    {1e-300, "1e-300"},
    {std::numeric_limits<double>::infinity(), "inf"},
    {-std::numeric_limits<double>::infinity(), "-inf"},
    {std::nan(""), "nan"},
    {0.5, "0.5"},
    {2.0345e10, "2.0345e+010"},
    {3.14159265, "3.14159"},
};

TEST(NumFmt, TableOfTexts)
{
    for (const gcase &c : g_cases) {
        char out[NUMFMT_MAX];
        int n = fmt_g(c.v, out);
        EXPECT_STREQ(out, c.text) << "value " << c.v;
        EXPECT_EQ(n, (int)strlen(c.text));
    }
}

TEST(NumFmt, Binary32WidenedFirst)
{
    char out[NUMFMT_MAX];
    fmt_g((double)0.1f, out);
    EXPECT_STREQ(out, "0.1");
    fmt_g((double)0.0001f, out);
    EXPECT_STREQ(out, "0.0001");
    fmt_g((double)999999.94f, out); // the binary32 nearest is 1000000 - 1/16
    EXPECT_STREQ(out, "1e+006");
}

TEST(NumFmt, WidthPadsLeftAndNeverCuts)
{
    char out[NUMFMT_MAX + 16];
    fmt_gw(1e10, 9, out);
    EXPECT_STREQ(out, "   1e+010");
    fmt_gw(1234567.0, 9, out);
    EXPECT_STREQ(out, "1.23457e+006");
    fmt_gw(0.0, 9, out);
    EXPECT_STREQ(out, "        0");
    fmt_gw(-2e-5, 9, out);
    EXPECT_STREQ(out, "  -2e-005");
}

// Away from the exponent the text is the C library's %g, so compare with it over a spread of
// binary32 values; in exponent form only the exponent's width differs.
TEST(NumFmt, AgreesWithCLibraryApartFromExponentWidth)
{
    uint32_t bits = 0x00000001u;
    for (int i = 0; i < 200000; i++) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        memcpy(&f, &bits, 4);
        if (std::isnan(f))
            continue;
        char ref[64], out[NUMFMT_MAX];
        snprintf(ref, sizeof ref, "%g", (double)f);
        fmt_g(f, out);
        std::string r = ref;
        size_t e = r.find('e');
        if (e != std::string::npos && r.size() - e == 4) // e+NN: widen to three digits
            r.insert(e + 2, "0");
        ASSERT_EQ(r, out) << "bits " << std::hex << bits;
        char out32[NUMFMT_MAX];
        fmt_g32(f, out32);
        ASSERT_STREQ(out, out32);
    }
}

} // namespace
