// state_test.cc -- the reset of a run's state: what a run leaves in the globals (a host
// window, the log on a file, a debug level, -origin mode, a filled store) is put back, and a
// call after one that ended fatally runs as a fresh one.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/msg.h"
#include "entry/state.h"
#include "host/channel.h"
#include "output/memrecord.h"
#include "statusdata/sdstore.h"
#include "support/rlfixture.h"
#include "support/testutil.h"

namespace {

intptr_t no_proc(host_window *, unsigned, uintptr_t, intptr_t)
{
    return 0;
}

TEST(RunState, ResetPutsBackWhatARunLeaves)
{
    host_window left{no_proc, nullptr}, fresh{no_proc, nullptr};
    FILE *logfile = tmpfile();
    mem_record m({{1.5e20f, 1, 2}, {7, 3, 4}}, 1);
    m.fi.sdrow = 1;
    run_result r = capture_run([&] {
        debug_level = 0;
        sd_count = 5;
        sd_mark_rows(&m.fi);
        sd_alloc(m.fi.nsd);
        sd_store_and_remove(&m.fi, nullptr);
    });
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(sd_stored, 1);
    host_hwnd = &left;
    log_stream = logfile;
    debug_level = 3;
    origin_mode = 1;

    reset_run_state(&fresh);
    EXPECT_EQ(host_hwnd, &fresh);
    EXPECT_EQ(log_stream, platform_stderr());
    EXPECT_EQ(debug_level, 0);
    EXPECT_EQ(origin_mode, 0);
    EXPECT_EQ(sd_count, 0);
    EXPECT_EQ(sd_stored, 0);
    EXPECT_EQ(sd_record(0), nullptr);
    EXPECT_EQ(sd_value_at(0, 0, 1), 0.0f);

    reset_run_state(nullptr);
    EXPECT_EQ(host_hwnd, nullptr);
    fclose(logfile);
}

class RunStateCalls : public TempDirTest {};

// A run that ends fatally in -origin mode at the trace level, after its store was filled,
// leaves all of that behind in-process; the next call must not see any of it.
TEST_F(RunStateCalls, ACallAfterAFatalOneRunsAsAFreshOne)
{
    fx_file f;
    f.cols.resize(2);
    f.items.resize(1);
    f.rows = {{1.5e20, 7}, {1, 2}, {2, 3}};
    write_file("f.rl", fx_bytes(f));
    const char *line = "f.rl -textfile out.txt -sditem 1";

    run_result first = run_plugin(line);
    ASSERT_EQ(first.status, 0) << first.log;
    const std::string text = read_file("out.txt");

    run_result fatal = run_plugin("f.rl -origin -debug 3 -wks w -ocol 9");
    ASSERT_EQ(fatal.status, 1);

    run_result again = run_plugin(line);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.log, first.log);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(read_file("out.txt"), text);
    reset_channel(0);
}

} // namespace
