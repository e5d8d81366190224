// threads_test.cc -- how many worker threads a call takes (the processors this process may run
// on, at most 8, or RLLOAD_THREADS within them), and a crew whose threads cannot all be
// started: it works with fewer, and with none the caller is told to do the work itself.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/crew.h"
#include "platform/threads.h"

namespace {

// The affinity of the calling thread (which sched_getaffinity(0) reads) narrowed to the first n
// processors it may run on, and put back when it goes.
struct narrowed {
    cpu_set_t old;
    int got = 0;
    explicit narrowed(int n)
    {
        sched_getaffinity(0, sizeof old, &old);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0; c < CPU_SETSIZE && got < n; c++)
            if (CPU_ISSET(c, &old)) {
                CPU_SET(c, &set);
                got++;
            }
        sched_setaffinity(0, sizeof set, &set);
    }
    ~narrowed() { sched_setaffinity(0, sizeof old, &old); }
};

TEST(ThreadCount, FollowsTheAffinityAtMostEightAndRlloadThreadsWithinIt)
{
    struct count_case {
        int cpus;        // processors the process may run on, as taskset -c gives them
        const char *env; // RLLOAD_THREADS (0: not set)
        int asked;       // what it asks for, within the processors; 0: the default, at most 8
    } cases[] = {
        {1, nullptr, 0}, {2, nullptr, 0}, {16, nullptr, 0}, {2, "7", 7}, {2, "1", 1},
        {16, "12", 12},  {2, "0", 0},     {2, "x", 0},      {2, "3x", 0}, {2, "", 0},
    };
    for (const count_case &c : cases) {
        narrowed n(c.cpus);
        if (c.env)
            setenv("RLLOAD_THREADS", c.env, 1);
        else
            unsetenv("RLLOAD_THREADS");
        const int want = c.asked == 0 ? std::min(n.got, 8) : std::min(c.asked, n.got);
        EXPECT_EQ(platform_cpu_count(), n.got) << c.cpus;
        EXPECT_EQ(platform_thread_count(), want) << c.cpus << " processors, RLLOAD_THREADS=" << (c.env ? c.env : "(unset)");
        EXPECT_EQ(crew_threads(), want);
    }
    unsetenv("RLLOAD_THREADS");
}

struct square_job {
    int in, out, worker;
};

void square(void *, void *job, int worker)
{
    square_job *j = (square_job *)job;
    j->out = j->in * j->in;
    j->worker = worker;
}

TEST(Crew, ThreadsThatCannotStartMakeItSmallerOrLeaveTheWorkToTheCaller)
{
    for (int starts : {0, 1, 2, -1}) {
        platform_fail_thread_starts(starts);
        crew_guard g;
        g.c = crew_start(4, 8, square, nullptr);
        platform_fail_thread_starts(-1);
        if (starts == 0) {
            EXPECT_EQ(g.c, nullptr); // no worker: the caller does the jobs
            continue;
        }
        ASSERT_NE(g.c, nullptr) << starts;
        std::vector<square_job> jobs(8);
        std::set<int> workers;
        for (int round = 0; round < 50; round++) {
            for (int i = 0; i < 8; i++) {
                jobs[(size_t)i] = square_job{round * 8 + i, -1, -1};
                crew_submit(g.c, &jobs[(size_t)i]);
            }
            for (int i = 0; i < 8; i++) {
                square_job *j = (square_job *)crew_collect(g.c);
                ASSERT_EQ(j, &jobs[(size_t)i]); // in the order handed out
                EXPECT_EQ(j->out, j->in * j->in);
                workers.insert(j->worker);
            }
        }
        EXPECT_LE((int)workers.size(), starts < 0 ? 4 : starts);
        EXPECT_LT(*workers.rbegin(), starts < 0 ? 4 : starts); // scratch numbers of started workers only
    }
}

} // namespace
