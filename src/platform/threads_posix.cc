// threads_posix.cc -- worker threads and gates with the C++ standard library.
#ifndef _WIN32

#include "platform/threads.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

struct plat_thread {
    std::thread t;
};

struct plat_gate {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> held; // the lock while a thread holds it
};

int platform_cpu_count()
{
#if defined(__linux__)
    // Where the process may run (taskset, a container's cpuset), not what the machine has.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? (int)n : 1;
}

namespace {

// A worker thread is batch work. On Linux it is scheduled so: a woken worker then never takes
// the processor from the thread that woke it (the calling thread, handing out the next job
// and writing the output), which otherwise waits until the worker's job is done.
void thread_main(void (*fn)(void *ctx), void *ctx)
{
    // Ctrl-C and a kill are the calling thread's to handle: it alone creates and arms the
    // outputs' temporary files, so a handler that drops them never runs beside it, halfway
    // through making one.
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
#if defined(__linux__) && defined(SCHED_BATCH)
    sched_param p = {};
    sched_setscheduler(0, SCHED_BATCH, &p);
#endif
    fn(ctx);
}

} // namespace

plat_thread *platform_thread_start(void (*fn)(void *ctx), void *ctx)
{
    if (!platform_thread_start_allowed())
        return nullptr;
    plat_thread *t = new (std::nothrow) plat_thread;
    if (t == nullptr)
        return nullptr;
    try {
        t->t = std::thread(thread_main, fn, ctx);
    } catch (const std::system_error &) {
        delete t;
        return nullptr;
    }
    return t;
}

void platform_thread_join(plat_thread *t)
{
    t->t.join();
    delete t;
}

plat_gate *platform_gate_new()
{
    return new (std::nothrow) plat_gate;
}

void platform_gate_free(plat_gate *g)
{
    delete g;
}

// The unique_lock lives in the gate, so only the thread that holds the lock touches it.
void platform_gate_lock(plat_gate *g)
{
    std::unique_lock<std::mutex> l(g->m);
    g->held = std::move(l);
}

void platform_gate_unlock(plat_gate *g)
{
    std::unique_lock<std::mutex> l = std::move(g->held);
    l.unlock();
}

void platform_gate_wait(plat_gate *g)
{
    std::unique_lock<std::mutex> l = std::move(g->held);
    g->cv.wait(l);
    g->held = std::move(l);
}

void platform_gate_wake(plat_gate *g)
{
    g->cv.notify_all();
}

#endif
