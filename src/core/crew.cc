// crew.cc -- the ordered worker crew: a ring of jobs under one gate.
#include "core/crew.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "core/fatal.h"
#include "platform/threads.h"

struct crew {
    plat_gate *gate;
    std::vector<plat_thread *> threads;
    crew_work_fn work;
    void *arg;
    // The ring: jobs handed out in order; [taken, handed) are out, [taken, started) have been
    // picked up by a worker, done[i % slots] tells whether job i is finished.
    std::vector<void *> job;
    std::vector<char> done;
    long long handed = 0, started = 0, taken = 0;
    int slots;
    int next_worker = 0; // the worker number the next thread to start takes
    // Who waits at the gate: the workers without a job, and the calling thread for a result.
    // A wake is sent only when someone waits for what changed, since each one costs a system
    // call and wakes every waiter.
    int idle = 0;
    bool collecting = false;
    bool stopping = false;
    bool halted = false;
    bool listed = false; // on the fatal end's list
    fatal_cleanup cleanup;
};

namespace {

void worker_main(void *ctx)
{
    crew *c = (crew *)ctx;
    platform_gate_lock(c->gate);
    int me = c->next_worker++;
    for (;;) {
        while (!c->stopping && c->started == c->handed) {
            c->idle++;
            platform_gate_wait(c->gate);
            c->idle--;
        }
        if (c->stopping)
            break;
        long long i = c->started++;
        void *job = c->job[(size_t)(i % c->slots)];
        platform_gate_unlock(c->gate);
        c->work(c->arg, job, me);
        platform_gate_lock(c->gate);
        c->done[(size_t)(i % c->slots)] = 1;
        if (c->collecting) {
            // Woken with the gate open, so that the woken thread need not wait for it at once.
            platform_gate_unlock(c->gate);
            platform_gate_wake(c->gate);
            platform_gate_lock(c->gate);
        }
    }
    platform_gate_unlock(c->gate);
}

// Stops the workers once each has finished the job in hand, and waits for them.
void halt(crew *c)
{
    if (c->halted)
        return;
    c->halted = true;
    platform_gate_lock(c->gate);
    c->stopping = true;
    platform_gate_wake(c->gate);
    platform_gate_unlock(c->gate);
    for (plat_thread *t : c->threads)
        platform_thread_join(t);
    c->threads.clear();
}

void halt_cleanup(void *ctx)
{
    halt((crew *)ctx);
}

} // namespace

int crew_threads()
{
    return platform_thread_count();
}

crew *crew_start_apart(int n, int slots, crew_work_fn work, void *arg)
{
    if (n < 2 || slots < 1)
        return nullptr;
    crew *c = new (std::nothrow) crew;
    if (c == nullptr)
        return nullptr;
    c->gate = platform_gate_new();
    if (c->gate == nullptr) {
        delete c;
        return nullptr;
    }
    c->work = work;
    c->arg = arg;
    c->slots = slots;
    c->job.assign((size_t)slots, nullptr);
    c->done.assign((size_t)slots, 0);
    c->threads.reserve((size_t)n);
    for (int i = 0; i < n; i++) {
        plat_thread *t = platform_thread_start(worker_main, c);
        if (t == nullptr)
            break;
        c->threads.push_back(t);
    }
    if (c->threads.empty()) {
        platform_gate_free(c->gate);
        delete c;
        return nullptr;
    }
    return c;
}

crew *crew_start(int n, int slots, crew_work_fn work, void *arg)
{
    crew *c = crew_start_apart(n, slots, work, arg);
    if (c == nullptr)
        return nullptr;
    c->cleanup.fn = halt_cleanup;
    c->cleanup.ctx = c;
    c->cleanup.next = nullptr;
    fatal_push(&c->cleanup);
    c->listed = true;
    return c;
}

void crew_submit(crew *c, void *job)
{
    platform_gate_lock(c->gate);
    size_t at = (size_t)(c->handed % c->slots);
    c->job[at] = job;
    c->done[at] = 0;
    c->handed++;
    const bool wake = c->idle > 0;
    platform_gate_unlock(c->gate);
    if (wake)
        platform_gate_wake(c->gate);
}

void *crew_collect(crew *c)
{
    platform_gate_lock(c->gate);
    size_t at = (size_t)(c->taken % c->slots);
    while (!c->done[at]) {
        c->collecting = true;
        platform_gate_wait(c->gate);
    }
    c->collecting = false;
    void *job = c->job[at];
    c->taken++;
    platform_gate_unlock(c->gate);
    return job;
}

void crew_stop(crew *c)
{
    if (c->listed)
        fatal_pop(&c->cleanup);
    halt(c);
    platform_gate_free(c->gate);
    delete c;
}
