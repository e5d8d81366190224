// threads_win32.cc -- worker threads and gates with the Windows calls of kernel32 (threads,
// critical sections, condition variables), so that the DLL imports nothing new.
#ifdef _WIN32

#include "platform/threads.h"

#include <cstdlib>

#include "platform/platform.h"

struct plat_thread {
    HANDLE h;
    void (*fn)(void *);
    void *ctx;
};

struct plat_gate {
    CRITICAL_SECTION cs;
    CONDITION_VARIABLE cv;
};

int platform_cpu_count()
{
    // Where the process may run (its affinity mask), not what the machine has.
    DWORD_PTR mine = 0, machine = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &machine) && mine != 0) {
        int n = 0;
        for (; mine != 0; mine &= mine - 1)
            n++;
        return n;
    }
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors > 0 ? (int)si.dwNumberOfProcessors : 1;
}

static DWORD WINAPI thread_main(LPVOID arg)
{
    plat_thread *t = (plat_thread *)arg;
    t->fn(t->ctx);
    return 0;
}

plat_thread *platform_thread_start(void (*fn)(void *ctx), void *ctx)
{
    if (!platform_thread_start_allowed())
        return nullptr;
    plat_thread *t = (plat_thread *)malloc(sizeof *t);
    if (t == nullptr)
        return nullptr;
    t->fn = fn;
    t->ctx = ctx;
    // The workers only format into memory: a small stack is plenty.
    t->h = CreateThread(nullptr, 256 * 1024, thread_main, t, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (t->h == nullptr) {
        free(t);
        return nullptr;
    }
    return t;
}

void platform_thread_join(plat_thread *t)
{
    WaitForSingleObject(t->h, INFINITE);
    CloseHandle(t->h);
    free(t);
}

plat_gate *platform_gate_new()
{
    plat_gate *g = (plat_gate *)malloc(sizeof *g);
    if (g == nullptr)
        return nullptr;
    InitializeCriticalSection(&g->cs);
    InitializeConditionVariable(&g->cv);
    return g;
}

void platform_gate_free(plat_gate *g)
{
    DeleteCriticalSection(&g->cs);
    free(g);
}

void platform_gate_lock(plat_gate *g)
{
    EnterCriticalSection(&g->cs);
}

void platform_gate_unlock(plat_gate *g)
{
    LeaveCriticalSection(&g->cs);
}

void platform_gate_wait(plat_gate *g)
{
    SleepConditionVariableCS(&g->cv, &g->cs, INFINITE);
}

void platform_gate_wake(plat_gate *g)
{
    WakeAllConditionVariable(&g->cv);
}

#endif
