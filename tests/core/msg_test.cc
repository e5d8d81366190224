// msg_test.cc -- msg_out by level and mode, the host echo and its cut, the direct writes, and
// the message formatter.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fatal.h"
#include "core/msg.h"
#include "host/channel.h"
#include "support/testutil.h"

namespace {

intptr_t proc(host_window *w, unsigned m, uintptr_t wp, intptr_t lp)
{
    return emu_handle((emu_host *)w->ctx, m, wp, lp);
}

struct channel {
    emu_host host;
    host_window win{proc, &host};
    channel(int origin, int level)
    {
        host.out = fopen("/dev/null", "w");
        host_hwnd = &win;
        origin_mode = origin;
        debug_level = level;
        log_stream = stderr;
    }
    ~channel()
    {
        fclose(host.out);
        reset_channel();
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        for (auto &e : host.events)
            v.push_back(e.line);
        return v;
    }
};

TEST(MsgOut, LevelsAgainstTheThreshold)
{
    for (int level = -1; level <= 4; level++) {
        run_result r = capture_run([&] {
            channel ch(0, level);
            for (int l = 0; l <= 3; l++)
                msgf(l, "%i", l);
        });
        std::string want;
        for (int l = 0; l <= 3; l++)
            if (level >= l)
                want += std::to_string(l);
        EXPECT_EQ(r.log, want) << "debug_level " << level;
    }
}

TEST(MsgOut, OriginModeSendsTypeCommandsAndChangesTheCallersText)
{
    std::vector<std::string> lines;
    char text[] = "a\nb\n";
    char quote[] = "say \"hi\"";
    char lf[] = "\n";
    run_result r = capture_run([&] {
        channel ch(1, 1);
        msg_out(text, 1);
        msg_out(quote, 0);
        msg_out(lf, 1);
        char hidden[] = "x\n";
        msg_out(hidden, 2); // above the threshold: neither sent nor changed
        EXPECT_STREQ(hidden, "x\n");
        lines = ch.lines();
    });
    EXPECT_EQ(r.log, ""); // nothing goes to the log stream in this mode
    EXPECT_STREQ(text, "a b ");
    EXPECT_STREQ(quote, "say 'hi'");
    EXPECT_EQ(lines, (std::vector<std::string>{"CMD type \"KW_DLL: a b \"",
                                               "CMD type \"KW_DLL: say 'hi'\"",
                                               "CMD type \"KW_DLL:  \""}));
}

TEST(MsgOut, LongTextIsCutBeforeTheClosingQuote)
{
    std::string cmd;
    capture_run([&] {
        channel ch(1, 1);
        std::string longtext(3000, 'z');
        msg_out(&longtext[0], 0);
        cmd = ch.lines().at(0).substr(4); // after "CMD "
    });
    EXPECT_EQ(cmd.size(), 1023u);
    EXPECT_EQ(cmd.substr(0, 14), "type \"KW_DLL: ");
    EXPECT_EQ(cmd.back(), '"');
    EXPECT_EQ(cmd.find_first_not_of('z', 14), cmd.size() - 1);
}

TEST(MsgOut, DirectWritesSkipLevelAndHost)
{
    std::vector<std::string> lines;
    run_result r = capture_run([&] {
        channel ch(1, -5);
        log_direct("direct %d\n", 7);
        msgf(0, "hidden\n");
        lines = ch.lines();
    });
    EXPECT_EQ(r.log, "direct 7\n");
    EXPECT_TRUE(lines.empty());
}

// What a gather holds back reaches the log in the order of the calls, every message kind
// alike, whether it ends by going away, by filling a piece, nested or by a fatal end; the
// host's messages are not held back.
TEST(MsgGather, SameLogInTheSameOrder)
{
    std::string want;
    run_result r = capture_run([&] {
        channel ch(0, 1);
        msgf(1, "before\n");
        {
            msg_gather g;
            for (int i = 0; i < 20000; i++) { // some 200 KB: several pieces
                msgf(1, "sdrow=%i\n", i);
                if (i % 1000 == 0)
                    log_direct("direct %d\n", i);
                msgf(2, "hidden\n");
                msg_gather inner;
                if (i == 7)
                    msgf(0, "inner\n");
            }
        }
        msgf(1, "after\n");
        {
            msg_gather g;
            msgf(1, "held\n");
            fatal_log("the end %d\n", 1);
        }
    });
    want = "before\n";
    for (int i = 0; i < 20000; i++) {
        want += "sdrow=" + std::to_string(i) + "\n";
        if (i % 1000 == 0)
            want += "direct " + std::to_string(i) + "\n";
        if (i == 7)
            want += "inner\n";
    }
    want += "after\nheld\nthe end 1\n";
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.log == want) << r.log.size() << " bytes against " << want.size();

    // A process that ends there (no hook) still writes what was held, before the end.
    EXPECT_EXIT(
        {
            set_fatal_hook(nullptr);
            channel ch(0, 1);
            msg_gather g;
            msgf(1, "held\n");
            fatal_log("the end\n");
        },
        ::testing::ExitedWithCode(1), "^held\nthe end\n$");

    std::vector<std::string> lines;
    r = capture_run([&] {
        channel ch(1, 1);
        msg_gather g;
        msgf(1, "to the host\n");
        lines = ch.lines();
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"CMD type \"KW_DLL: to the host \""}));
    EXPECT_EQ(r.log, "");
}

TEST(TextFmt, Conversions)
{
    EXPECT_EQ(strfmt("%i|%li|%d|%x|%c|%s|%%", -3, 123456789012LL, 7, 0xf4u, 'q', "s"),
              "-3|123456789012|7|f4|q|s|%");
    EXPECT_EQ(strfmt("%g %9g|%g", 1e10, 0.25f, -2.5e-7), "1e+010      0.25|-2.5e-007");
    EXPECT_EQ(strfmt("%x", -1), "ffffffff");
    EXPECT_EQ(strfmt("%s and %s", std::string("a"), "b"), "a and b");
    EXPECT_EQ(strfmt("%i %i", 1), "1 0"); // a missing argument never reads garbage
}

TEST(Fatal, CleanupsRunBeforeTheEnd)
{
    int ran = 0;
    reset_channel();
    fatal_cleanup c{[](void *p) { ++*(int *)p; }, &ran, nullptr};
    run_result r = capture_run([&] {
        fatal_push(&c);
        fatal_msg("bye %s\n", "now");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ran, 1);
    fatal_pop(&c);
}

} // namespace
