// threads.h -- worker threads inside one call: start and join a thread, and a gate (a lock
// with a condition to wait on). std::thread on POSIX, Windows threads in the DLL, so that the
// DLL needs nothing beyond the system's own libraries.
#pragma once

// Logical processors of the machine; at least 1.
int platform_cpu_count();

// A started thread. platform_thread_start returns 0 when no thread could be started; the
// caller then does the work itself.
struct plat_thread;
plat_thread *platform_thread_start(void (*fn)(void *ctx), void *ctx);
// Waits for the thread to end and frees it.
void platform_thread_join(plat_thread *t);

// A lock and a condition. wait is called with the lock held and returns with it held (it may
// return without a wake: callers test their condition in a loop). new returns 0 on failure.
struct plat_gate;
plat_gate *platform_gate_new();
void platform_gate_free(plat_gate *g);
void platform_gate_lock(plat_gate *g);
void platform_gate_unlock(plat_gate *g);
void platform_gate_wait(plat_gate *g);
void platform_gate_wake(plat_gate *g); // wakes every waiter
