// lists_test.cc -- parse_list: single numbers, "#" values, ranges, sorting, capacities; the
// sweep selection of the outputs settled against a record's sweeps.
#include <gtest/gtest.h>

#include "core/lists.h"
#include "core/msg.h"
#include "support/testutil.h"

namespace {

std::vector<int> parsed(const char *text, int capacity)
{
    IndexList l;
    init_list(&l, capacity);
    capture_run([&] { parse_list(text, capacity, &l); });
    if (l.count < 0)
        return {-999};
    return std::vector<int>(l.entries, l.entries + l.count);
}

std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; i++)
        v.push_back(i);
    return v;
}

struct list_case {
    const char *text;
    int capacity;
    std::vector<int> entries;
};

TEST(ParseList, Examples)
{
    const list_case cases[] = {
        {"3,1,2", 23, {1, 2, 3}},
        {"2,2,1", 23, {1, 2}},
        {"[1:5]", 23, {1, 2, 3, 4, 5}},
        {"[1:2:9]", 23, {1, 3, 5, 7, 9}},
        {"[4:]", 23, {4}},
        {"[5:1]", 23, {}},
        {"[1:0:3]", 23, {1, 2, 3}},
        {"[1:-2:3]", 23, {1, 2, 3}},
        {"[1:2:]", 23, {}},
        {"[1:3],[7:9]", 23, {1, 2, 3, 7, 8, 9}},
        {"#", 23, {23}},
        {"#-2", 23, {21}},
        {"[#-3:#]", 23, {20, 21, 22, 23}},
        {"#", 1000, {1000}},
        {"#-1", 1000, {999}},
        {"#x", 23, {23}},           // anything after "#" but a minus is ignored
        {"1,,2", 23, {0, 1, 2}},    // an empty element is 0
        {"1, 2", 23, {0, 1, 2}},    // a comma and a space make an empty element too
        {",1", 23, {0, 1}},         // a leading separator gives an empty element
        {"1,", 23, {1}},            // a trailing one gives nothing
        {"-4,3x", 23, {-4, 3}},
        {"", 23, {}},
        {"[2:5]junk", 23, {2, 3, 4, 5}}, // text after "]" is ignored
        {"[5]", 23, {5}},                // a missing field reads as empty
        {"[3:7", 23, {3, 4, 5, 6, 7}},   // an unclosed range ends with its element
        {"[1:#:5]", 23, {1, 2, 3, 4, 5}}, // "#" as the step is a plain integer: 0, so 1
        {"[1:3:#]", 23, {1, 4, 7, 10, 13, 16, 19, 22}},
        {"  7", 23, {0, 7}},
    };
    for (const list_case &c : cases)
        EXPECT_EQ(parsed(c.text, c.capacity), c.entries) << "text [" << c.text << "]";
    EXPECT_EQ(parsed("[1:#]", 1000), range(1, 1000));
}

TEST(ParseList, NoTextGivesMinusOne)
{
    EXPECT_EQ(parsed(nullptr, 23), std::vector<int>{-999});
}

TEST(ParseList, CapacityKeepsTheFirstWritten)
{
    std::string thirty;
    for (int i = 30; i >= 1; i--)
        thirty += std::to_string(i) + (i > 1 ? "," : "");
    EXPECT_EQ(parsed(thirty.c_str(), 23), range(8, 30)); // 30 down to 8, then sorted
    EXPECT_EQ(parsed("[1:1:2000]", 23), range(1, 23));
    EXPECT_EQ(parsed("[1:1:2000]", 1000), range(1, 1000));
}

// Numbers far beyond 32 bits clamp, and ranges near the ends of the range neither overflow
// nor run on.
TEST(ParseList, HugeNumbersAndRangesStayBounded)
{
    EXPECT_EQ(parsed("99999999999999999999999", 23), std::vector<int>{2147483647});
    EXPECT_EQ(parsed("-99999999999999999999999", 23), std::vector<int>{-2147483647 - 1});
    EXPECT_EQ(parsed("[2147483646:99999999999]", 23), (std::vector<int>{2147483646, 2147483647}));
    EXPECT_EQ(parsed("[2147483647:2147483647:2147483647]", 23), std::vector<int>{2147483647});
    EXPECT_EQ(parsed("[-99999999999:-2147483647]", 3),
              (std::vector<int>{-2147483647 - 1, -2147483647}));
    EXPECT_EQ(parsed("#-99999999999", 23), std::vector<int>{-2147483647 - 1});
    EXPECT_EQ(parsed("#--99999999999", 23), std::vector<int>{2147483647});
    std::string longel(5000, '1');
    EXPECT_EQ(parsed(longel.c_str(), 23), std::vector<int>{2147483647});
}

TEST(ParseList, Reports)
{
    IndexList l;
    init_list(&l, 23);
    run_result r = capture_run([&] {
        reset_channel(1);
        parse_list("3,[1:2]", 23, &l);
        parse_list(nullptr, 23, &l);
    });
    EXPECT_EQ(r.log, "comline=3,[1:2]\nList par=3\nList par=[1:2]\nno in list=3\nno in list=-1\n");
}

// Every output's sweep list against a record of three sweeps: a list of three entries is all
// the sweeps only when its entries are; otherwise its first bad entry ends the run, whatever
// the list's length.
TEST(SettleSweeps, AllOrTheFirstBadEntry)
{
    struct sweep_case {
        const char *text;
        std::vector<int> settled; // the list afterwards, when the run goes on
        const char *message;      // else what ends it
    };
    const sweep_case cases[] = {
        {nullptr, {1, 2, 3}, nullptr},
        {"", {1, 2, 3}, nullptr},
        {"3,1,2", {1, 2, 3}, nullptr},
        {"[1:#]", {}, "No such sweep 4, number of sweeps=3.\n"},
        {"1,2,5", {}, "No such sweep 5, number of sweeps=3.\n"},
        {"0,1,2", {}, "No such sweep 0, number of sweeps=3.\n"},
        {"2,3,3,9", {}, "No such sweep 9, number of sweeps=3.\n"}, // three after the repeat goes
        {"3,1", {1, 3}, nullptr},
        {"1,5", {}, "No such sweep 5, number of sweeps=3.\n"},
        {"-2,7", {}, "No such sweep -2, number of sweeps=3.\n"},
    };
    for (const sweep_case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        IndexList l;
        init_list(&l, SWP_LIST_CAP);
        capture_run([&] { parse_list(c.text, SWP_LIST_CAP, &l); });
        run_result r = capture_run([&] {
            reset_channel(0);
            settle_sweeps(&l, 3);
        });
        if (c.message) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.log, c.message);
        } else {
            EXPECT_EQ(r.status, 0) << r.log;
            EXPECT_EQ(std::vector<int>(l.entries, l.entries + l.count), c.settled);
        }
    }
}

} // namespace
