// intval_test.cc -- the integer rule for option and list texts.
#include <gtest/gtest.h>

#include "core/intval.h"

namespace {

// White space, one sign, then digits up to the first other character; no digits give 0, and values
// beyond 32 bits clamp.
TEST(IntValue, Table)
{
    const struct {
        const char *text;
        int32_t v;
    } cases[] = {
        {"", 0},         {"abc", 0},       {"12", 12},         {"-12", -12},
        {"+5", 5},       {"3x", 3},        {" \t\n\r\v\f42", 42}, {"- 4", 0},
        {"2147483647", 2147483647},        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},  {"-99999999999999999999", -2147483647 - 1},
        {"000000000000000000000000000000017", 17},
    };
    for (auto &c : cases)
        EXPECT_EQ(int_value(c.text), c.v) << c.text;
    // The subtraction comes before the clamp: 2147483648 - 1 fits exactly, whereas clamping first
    // would give 2147483646.
    EXPECT_EQ(clamp32(int_value64("2147483648") - 1), 2147483647);
    EXPECT_EQ(clamp32(int_value64("-2147483648") - 1), -2147483647 - 1);
}

} // namespace
