// codecs_test.cc -- five-byte floats, two-byte integers and the typed header values, against
// exact bytes and as round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "rlfile/codecs.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

// Comparing bit patterns catches what == would hide: 0.0 and -0.0 are equal as floats but differ
// in the sign bit. Copying with memcpy reads the bits without breaking the aliasing rules.
uint32_t bits_of(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

float float_of(uint32_t b)
{
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// The value must have a five-byte form, or the expectation in here fails the calling test.
std::string enc5(float v)
{
    unsigned char b[5];
    EXPECT_TRUE(encode5(v, b));
    return fx_to_hex(std::string((const char *)b, 5));
}

// The text must spell at least five bytes, since decode5 gets a bare pointer and no length.
float dec5(const char *hex)
{
    std::string b = fx_hex(hex);
    return decode5((const unsigned char *)b.data());
}

TEST(Codec5, ExamplesBothWays)
{
    // The last byte is the binary32 exponent field plus 2, and the fraction goes low byte first
    // with the sign in its top bit. So -2.5, binary32 C0200000 with field 128, becomes fraction
    // bytes 00 00 A0 and exponent byte 82. Positive zero is all zero bytes, while -0.0 needs
    // exponent byte 02 to keep its sign.
    const struct {
        float v;
        const char *hex;
    } cases[] = {
        {1.0f, "00 00 00 00 81"},   {-2.5f, "00 00 00 A0 82"}, {0.0f, "00 00 00 00 00"},
        {-0.0f, "00 00 00 80 02"},  {0.5f, "00 00 00 00 80"},  {100.0f, "00 00 00 48 87"},
        {0.1f, "00 CD CC 4C 7D"},   {1.0e10f, "00 F9 02 15 A2"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(enc5(c.v), c.hex) << c.v;
        EXPECT_EQ(bits_of(dec5(c.hex)), bits_of(c.v)) << c.hex;
    }
}

TEST(Codec5, ForeignFormsRoundTheExtraByte)
{
    // The first byte extends the fraction below binary32's last bit. 80 is exactly half and rounds
    // up even though the fraction 0 is even, so ties do not go to even; 7F in the next line is
    // below half and is dropped.
    EXPECT_EQ((double)dec5("80 00 00 00 81"), 1.0000001192092896);
    EXPECT_EQ((double)dec5("7F FF FF 7F 81"), 1.9999998807907104);
    EXPECT_EQ((double)dec5("80 FF FF 7F 81"), 2.0); // the rounding carries into the exponent
    EXPECT_EQ(bits_of(dec5("00 00 00 00 01")), 0u); // exponent bytes 0 and 1 give field 0
    // A field of 0 does not mean zero: the fraction is kept and gives a subnormal, and in the next
    // line the sign is kept as well.
    EXPECT_EQ(bits_of(dec5("00 05 00 00 01")), 5u);
    EXPECT_EQ(bits_of(dec5("00 05 00 80 00")), 0x80000005u);
    EXPECT_FALSE(std::isinf(dec5("FF FF FF 7F FF"))); // no five-byte form decodes to infinity
    // Exponent byte FF is field 253, so the carry out of the fraction turns 7E7FFFFF into
    // 7F000000, which is 2^127 and still finite.
    EXPECT_EQ(bits_of(dec5("80 FF FF 7F FF")), 0x7F000000u);
}

TEST(Codec5, EveryEncodableBinary32RoundTrips)
{
    // Subnormals, negative zero, the extremes and a spread in between.
    std::vector<uint32_t> patterns = {0x00000001u, 0x007FFFFFu, 0x80000001u, 0x80000000u,
                                      0x00800000u, 0x7E7FFFFFu, 0xFE7FFFFFu, 0x3F800000u};
    // The fixed seed gives the same patterns on every run; the unsigned arithmetic wraps modulo
    // 2^32 by definition.
    uint32_t x = 12345;
    for (int i = 0; i < 100000; i++) {
        x = x * 1103515245u + 12345u;
        patterns.push_back(x);
    }
    for (uint32_t p : patterns) {
        float f = float_of(p);
        unsigned char b[5];
        uint32_t exp = (p >> 23) & 0xFF;
        // Field 253 is stored as 255, the largest exponent byte; 254 would need 256. Field 255,
        // infinities and NaN, has no form either.
        if (exp >= 254) {
            EXPECT_FALSE(encode5(f, b)) << std::hex << p;
            continue;
        }
        // An assertion, not an expectation, because the checks below read the bytes that a failed
        // encoding would not have supplied.
        ASSERT_TRUE(encode5(f, b)) << std::hex << p;
        ASSERT_EQ(b[0], 0);
        ASSERT_EQ(bits_of(decode5(b)), p) << std::hex << p;
    }
}

TEST(Codec5, NoFormForHugeInfiniteOrNaN)
{
    unsigned char b[5] = {9, 9, 9, 9, 9};
    // 2^127 is the smallest magnitude that has no form, so both signs of it test the exact edge.
    for (float f : {float_of(0x7F000000u), -float_of(0x7F000000u), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(encode5(f, b)) << f;
    EXPECT_EQ(b[0], 9); // nothing written
}

// The block codecs give the plain codecs' results value by value, for blocks of every length
// around the four-value groups, and touch nothing past the block; encoding stops at the
// first value with no five-byte form, wherever it lies. (bench/verify_codecs compares them
// over every pattern.)
TEST(CodecBlocks, SameAsThePlainCodecsAtEveryLength)
{
    uint32_t x = 99;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return x;
    };
    for (size_t n = 0; n <= 13; n++) {
        SCOPED_TRACE(n);
        std::vector<float> v(n);
        std::vector<unsigned char> bytes(5 * n + 8, 0xA5), ref(5 * n);
        for (size_t i = 0; i < n; i++) {
            // Any fraction and sign, exponent bytes across the whole range, 0 and 1 among them.
            uint32_t w = next();
            bytes[5 * i] = (unsigned char)w;
            bytes[5 * i + 1] = (unsigned char)(w >> 8);
            bytes[5 * i + 2] = (unsigned char)(w >> 16);
            bytes[5 * i + 3] = (unsigned char)(w >> 24);
            // Places 0, 3, 6 and so on get exponent bytes 0, 1, 0 in turn, which random bytes
            // would seldom hit. The others take the generator's top bits, because its low bits
            // repeat after short periods.
            bytes[5 * i + 4] = (unsigned char)(i % 3 == 0 ? i % 2 : next() >> 24);
        }
        // Both decoders write into this buffer, and got[n] must still hold -7 after each of them.
        std::vector<float> got(n + 2, -7.0f);
        decode5_block(bytes.data(), got.data(), n);
        for (size_t i = 0; i < n; i++)
            EXPECT_EQ(bits_of(got[i]), bits_of(decode5(&bytes[5 * i]))) << i;
        EXPECT_EQ(got[n], -7.0f);

        std::vector<unsigned char> two(2 * n);
        for (auto &b : two)
            b = (unsigned char)(next() >> 24);
        decode2_block(two.data(), got.data(), n);
        for (size_t i = 0; i < n; i++)
            EXPECT_EQ(got[i], decode2(&two[2 * i])) << i;
        EXPECT_EQ(got[n], -7.0f);

        // Encodable values, with a value that has no form put at each place in turn.
        for (size_t bad = 0; bad <= n; bad++) {
            for (size_t i = 0; i < n; i++) {
                uint32_t p = next();
                // Clearing bit 30 takes 128 off the exponent field, so 254 becomes 126 and 255
                // becomes 127, both encodable.
                if (((p >> 23) & 0xFF) >= 254)
                    p &= 0xBFFFFFFFu;
                // Positive zero is the one value with exponent byte 0, and a random pattern would
                // hardly ever produce it.
                v[i] = i == 0 && (p & 1) ? 0.0f : float_of(p);
                // The reference is made before the bad value goes in, so it never depends on a
                // failed encoding.
                encode5(v[i], &ref[5 * i]);
            }
            if (bad < n)
                v[bad] = bad % 2 ? std::numeric_limits<float>::infinity() : -float_of(0x7F000000u);
            std::vector<unsigned char> out(5 * n + 8, 0xA5);
            // The result is both the count of values encoded and the index of the one refused:
            // with n = 5 and bad = 2 it is 2, and the first 10 bytes are compared.
            size_t stop = encode5_block(v.data(), out.data(), n);
            EXPECT_EQ(stop, bad);
            EXPECT_EQ(fx_to_hex(std::string((const char *)out.data(), 5 * stop)),
                      fx_to_hex(std::string((const char *)ref.data(), 5 * stop)));
            if (stop == n) {
                EXPECT_EQ(fx_to_hex(std::string((const char *)out.data() + 5 * n, 8)), "A5 A5 A5 A5 A5 A5 A5 A5");
            }
        }
    }
}

TEST(Codec2, Examples)
{
    // The fraction is cut toward zero, so -2.5 gives -2, and the low 16 bits are kept, so 32768
    // comes back as -32768. That wrapping does not extend to 3e9: its low 16 bits would be 5E00,
    // but the expected bytes are zero.
    const struct {
        float v;
        const char *hex;
        float back;
    } cases[] = {
        {1.0f, "01 00", 1.0f},          {-2.5f, "FE FF", -2.0f},      {0.0f, "00 00", 0.0f},
        {-32768.0f, "00 80", -32768.0f}, {32767.9f, "FF 7F", 32767.0f}, {32768.0f, "00 80", -32768.0f},
        {65535.0f, "FF FF", -1.0f},      {3e9f, "00 00", 0.0f},
    };
    for (auto &c : cases) {
        unsigned char b[2];
        encode2(c.v, b);
        EXPECT_EQ(fx_to_hex(std::string((const char *)b, 2)), c.hex) << c.v;
        EXPECT_EQ(decode2(b), c.back) << c.v;
    }
}

// The typed primitives on a stream of given bytes.
struct stream_case : TempDirTest {
    // Each call replaces s.bin, and the caller closes the stream.
    FILE *open_bytes(const std::string &bytes)
    {
        write_file("s.bin", bytes);
        return fopen("s.bin", "rb");
    }
};

TEST_F(stream_case, TypedValues)
{
    // Typed values start with a type byte, 40 for an integer and 80 for a float. Integers are
    // stored high byte first, so 00 00 01 02 is 258, unlike the fraction of a five-byte float.
    FILE *fp = open_bytes(fx_hex("40 FF FF FF FE 40 00 00 01 02 80 00 00 00 00 81") + "abc\n\n");
    EXPECT_EQ(read_int(fp, "s"), -2);
    EXPECT_EQ(read_int(fp, "s"), 258);
    EXPECT_EQ(read_float(fp, "s"), 1.0f);
    char line[256];
    // The count includes the newline that is dropped from the text, so an empty line returns 1 and
    // not 0.
    EXPECT_EQ(read_line(fp, line, sizeof line, "s"), 4);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(read_line(fp, line, sizeof line, "s"), 1);
    EXPECT_STREQ(line, "");
    fclose(fp);
}

TEST_F(stream_case, LongLineIsCutToItsField)
{
    FILE *fp = open_bytes(std::string(40, 'x') + "\nnext\n");
    char line[16];
    // Fifteen characters and the terminator fill the field. The rest of the long line must still
    // be consumed, or the next read would return more x's instead of "next".
    EXPECT_EQ(read_line(fp, line, sizeof line, "s"), 16);
    EXPECT_EQ(std::string(line), std::string(15, 'x'));
    EXPECT_EQ(read_line(fp, line, sizeof line, "s"), 5);
    EXPECT_STREQ(line, "next");
    fclose(fp);
}

TEST_F(stream_case, TypeAndEndOfFileErrors)
{
    // A missing type byte is reported as a wrong type, a missing value byte as the end of the
    // file. The type is printed signed: 95 hex is 149, shown as 149 - 256 = -107, and the end of
    // the file shows as -1.
    const struct {
        std::string bytes;
        int which; // 0 read_int, 1 read_float, 2 read_line, 3 read_value5, 4 read_value2
        const char *log;
    } cases[] = {
        {fx_hex("80 00 00 00 00 81"), 0, "Error: Expected an integer type\n"},
        {"", 0, "Error: Expected an integer type\n"},
        {fx_hex("40 00 00"), 0, "Unexpected end of file s\n"},
        {fx_hex("40 00 00 00 01"), 1, "Error: Expected 5 byte floating point type\nactual datatype is: 64\n"},
        {fx_hex("95"), 1, "Error: Expected 5 byte floating point type\nactual datatype is: -107\n"},
        {"", 1, "Error: Expected 5 byte floating point type\nactual datatype is: -1\n"},
        {fx_hex("80 00 00"), 1, "Unexpected end of file s\n"},
        {"abc", 2, "Unexpected end of file s\n"},
        {fx_hex("00 00 00 00"), 3, "Unexpected end of file s\n"},
        {fx_hex("00"), 4, "Unexpected end of file s\n"},
    };
    for (auto &c : cases) {
        FILE *fp = open_bytes(c.bytes);
        reset_channel();
        // A failing read ends the run inside the capture, so the stream has to be closed out here.
        run_result r = capture_run([&] {
            char line[64];
            switch (c.which) {
            case 0: read_int(fp, "s"); break;
            case 1: read_float(fp, "s"); break;
            case 2: read_line(fp, line, sizeof line, "s"); break;
            case 3: read_value5(fp, "s"); break;
            default: read_value2(fp, "s"); break;
            }
        });
        fclose(fp);
        EXPECT_EQ(r.status, 1) << fx_to_hex(c.bytes);
        EXPECT_EQ(r.log, c.log) << fx_to_hex(c.bytes);
    }
}

TEST_F(stream_case, WritersGiveTheFormatsBytes)
{
    FILE *fp = fopen("w.bin", "wb");
    write_int(-1, fp);
    EXPECT_TRUE(write_float(1.0f, fp));
    // A refused value must leave no trace, not even its type byte: in the expected bytes 81 is
    // followed directly by 74 0A, the line "t".
    EXPECT_FALSE(write_float(std::numeric_limits<float>::infinity(), fp));
    write_line("t", fp);
    EXPECT_TRUE(write_value5(-2.5f, fp));
    write_value2(-2.5f, fp);
    // Closing flushes the buffered bytes, so it has to come before the file is read back.
    fclose(fp);
    EXPECT_EQ(fx_to_hex(read_file("w.bin")),
              "40 FF FF FF FF 80 00 00 00 00 81 74 0A 00 00 00 A0 82 FE FF");
}

} // namespace
