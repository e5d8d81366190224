// threads_posix.cc -- worker threads and gates with the C++ standard library.
#ifndef _WIN32

#include "platform/threads.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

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
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? (int)n : 1;
}

plat_thread *platform_thread_start(void (*fn)(void *ctx), void *ctx)
{
    plat_thread *t = new (std::nothrow) plat_thread;
    if (t == nullptr)
        return nullptr;
    try {
        t->t = std::thread(fn, ctx);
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
