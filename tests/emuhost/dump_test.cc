// dump_test.cc -- the emulated host's dumps: the number text against the C library's "%.9g",
// worksheets large enough to be formed in several pieces, and the names a dump falls back to.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "emuhost/emuhost.h"
#include "platform/threads.h"
#include "support/testutil.h"

namespace {

std::string fmt(double v)
{
    char b[32];
    return std::string(b, emu_fmt_value(b, v));
}

std::string printf_9g(double v)
{
    char b[64];
    snprintf(b, sizeof b, "%.9g", v);
    return b;
}

TEST(EmuFormat, EdgeValuesReadAsPrintfWrites)
{
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.1f, 0.1, 1e10, -2.5e-7, 1e-4, 9.99999999e-5, 0.0001f,
        123456789.0, 999999999.0, 999999999.5, 1e9, 1234567890.0, 1e100, 1e-100,
        DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, FLT_MAX, FLT_MIN,
        (double)FLT_TRUE_MIN, 1e20f, 1.00321e21f, 1e21, 1e-5, 0.5, 2.5, 1.0000000005,
        1.00000000500000001, 12345678.5, 16777217.0, 9007199254740993.0, 5e-324,
        INFINITY, -INFINITY,
    };
    for (double v : cases)
        EXPECT_EQ(fmt(v), printf_9g(v)) << std::hexfloat << v;
}

// Random bit patterns reach every exponent and the rounding of every digit position; the
// values the plug-in writes are binary32 widened, so those get a sweep of their own.
TEST(EmuFormat, RandomBitPatternsReadAsPrintfWrites)
{
    std::mt19937_64 rng(20240611);
    int bad = 0;
    for (int i = 0; i < 300000 && bad < 10; i++) {
        uint64_t bits = rng();
        double d;
        memcpy(&d, &bits, sizeof d);
        uint32_t fbits = (uint32_t)(bits >> 17);
        float f;
        memcpy(&f, &fbits, sizeof f);
        for (double v : {d, (double)f}) {
            if (std::isnan(v))
                continue; // never formatted: a missing value is an empty field
            if (fmt(v) != printf_9g(v)) {
                ADD_FAILURE() << std::hexfloat << v << ": " << fmt(v) << " against " << printf_9g(v);
                bad++;
            }
        }
    }
}

struct quiet_host : emu_host {
    quiet_host() { out = fopen("/dev/null", "w"); }
    ~quiet_host() { fclose(out); }
};

intptr_t send(emu_host &h, unsigned msg, const std::string &text)
{
    return emu_handle(&h, msg, 0, (intptr_t)text.c_str());
}

// The dump as it was written before it was streamed: every record formed whole with snprintf.
std::string reference_csv(const emu_worksheet &w)
{
    std::string out;
    long maxrows = 0;
    for (size_t pass = 0; pass < 3; pass++) {
        for (size_t c = 0; c < w.columns.size(); c++) {
            auto &col = *w.columns[c];
            out += c ? "," : "";
            out += pass == 0 ? col.name : pass == 1 ? col.longname : std::to_string(col.kind);
            maxrows = std::max(maxrows, col.rows);
        }
        out += "\r\n";
    }
    for (long r = 0; r < maxrows; r++) {
        for (size_t c = 0; c < w.columns.size(); c++) {
            auto &col = *w.columns[c];
            out += c ? "," : "";
            if (r < col.rows && !std::isnan(col.values[r]))
                out += printf_9g(col.values[r]);
        }
        out += "\r\n";
    }
    return out;
}

// Enough rows and columns for the rows to be formed in many pieces side by side; columns of
// different lengths and missing values inside them, so that a piece formed from the wrong
// rows, or written out of order, shows.
TEST(EmuDumpPieces, LargeRaggedWorksheetMatchesTheWholeRecordForm)
{
    quiet_host h;
    std::mt19937 rng(7);
    const int ncol = 64;
    for (int c = 0; c < ncol; c++) {
        long rows = 20000 - 97 * c;
        send(h, 1024, "KW_addcol(big,S1C" + std::to_string(c) + ",,-1,2," + std::to_string(rows) + ",x)");
        double *v = (double *)send(h, 1125, "big_S1C" + std::to_string(c));
        ASSERT_NE(v, nullptr);
        for (long r = 0; r < rows; r++)
            v[r] = (r + c) % 13 == 0 ? NAN : (double)(float)std::ldexp((double)rng() - 2147483648.0, (int)(r % 61) - 40);
    }
    const emu_worksheet &w = *h.worksheets[0];
    std::string want = reference_csv(w);
    // On as many threads as the rule gives, and where threads cannot be started (all, or all
    // but one): the pieces no thread takes are formed on the calling thread.
    setenv("RLLOAD_THREADS", "8", 1);
    for (int starts : {-1, 0, 1}) {
        platform_fail_thread_starts(starts);
        std::string got = emu_csv(w);
        platform_fail_thread_starts(-1);
        ASSERT_EQ(got.size(), want.size()) << starts;
        EXPECT_TRUE(got == want) << starts;
    }
    unsetenv("RLLOAD_THREADS");
}

class EmuDumpNames : public TempDirTest {};


// Names that cannot be a dump's file name as they stand go to the shortened safe name, and
// are named in the list; every other dump keeps its safe name, and nothing temporary is left.
TEST_F(EmuDumpNames, NamesThatCannotBeFileNamesGetTheShortForm)
{
    quiet_host h;
    const std::string n251(251, 'a'), n252(252, 'b'), n255(255, 'c');
    struct {
        std::string name;
        bool renamed;
    } cases[] = {
        {n251, false},    // 251 + ".csv": the longest name that fits
        {n252, true},     // no room for the extension
        {n255, true},     // the longest name the plug-in accepts
        {"con", true},    // a device on Windows, with any extension
        {"Lpt1.x", true},
        {"console", false},
        {"a/b", false},
        {"a_b", true},    // the same safe name as the one before
    };
    for (auto &c : cases)
        send(h, 1024, "KW_addcol(" + c.name + ",C1,,-1,1,1,x)");
    ASSERT_EQ(h.worksheets.size(), sizeof cases / sizeof cases[0]);
    ASSERT_EQ(mkdir("out", 0777), 0);
    std::vector<emu_renamed> renamed;
    ASSERT_TRUE(emu_dump(&h, "out", &renamed));

    std::vector<std::string> want_files;
    size_t k = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        std::string file = (c.renamed ? emu_short_name(c.name) : emu_safe_name(c.name)) + ".csv";
        want_files.push_back(file);
        EXPECT_LE(file.size(), 255u);
        EXPECT_EQ(read_file("out/" + file), "C1\r\nx\r\n1\r\n\r\n");
        if (c.renamed) {
            ASSERT_LT(k, renamed.size());
            EXPECT_EQ(renamed[k].name, c.name);
            EXPECT_EQ(renamed[k].file, "out/" + file);
            EXPECT_FALSE(renamed[k].notes);
            k++;
        }
    }
    EXPECT_EQ(k, renamed.size());
    std::sort(want_files.begin(), want_files.end());
    EXPECT_EQ(folder_names("out"), want_files);
    // Two long names that agree in their first 64 characters still get files of their own.
    EXPECT_NE(emu_short_name(n252), emu_short_name(std::string(252, 'b') + "x"));
    EXPECT_EQ(emu_short_name(n255), std::string(64, 'c') + emu_short_name(n255).substr(64));
    EXPECT_EQ(emu_short_name(n255).size(), 73u);
}

// A dump whose place is taken (here by a folder) goes to the short form; one that cannot take
// either place fails and leaves no temporary file behind. An existing dump is replaced whole.
TEST_F(EmuDumpNames, ADumpThatCannotTakeItsPlace)
{
    quiet_host h;
    send(h, 1024, "KW_addcol(w,C1,,-1,1,1,x)");
    send(h, 1024, "KW_addcol(v,C1,,-1,1,1,x)");
    ASSERT_EQ(mkdir("out", 0777), 0);
    ASSERT_EQ(mkdir("out/v.csv", 0777), 0);
    write_file("out/w.csv", "an older dump, longer than the new one");
    std::vector<emu_renamed> renamed;
    EXPECT_TRUE(emu_dump(&h, "out", &renamed));
    const std::string dump = "C1\r\nx\r\n1\r\n\r\n", short_v = emu_short_name("v") + ".csv";
    EXPECT_EQ(read_file("out/w.csv"), dump);
    EXPECT_EQ(read_file("out/" + short_v), dump);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].file, "out/" + short_v);

    ASSERT_EQ(unlink(("out/" + short_v).c_str()), 0);
    ASSERT_EQ(mkdir(("out/" + short_v).c_str(), 0777), 0);
    EXPECT_FALSE(emu_dump(&h, "out"));
    EXPECT_EQ(folder_names("out"), (std::vector<std::string>{"v.csv", short_v, "w.csv"}));
}

} // namespace
