// threads.h -- worker threads inside one call: how many a call may use, start and join a
// thread, and a gate (a lock with a condition to wait on). std::thread on POSIX, Windows
// threads in the DLL, so that the DLL needs nothing beyond the system's own libraries.
#pragma once

// The processors this process may run on: its affinity mask (taskset; on Windows the
// process's affinity mask); at least 1.
int platform_cpu_count();

// The worker threads a call may use: RLLOAD_THREADS when it holds a whole number of 1 or more
// (1: none beside the calling thread), at most platform_cpu_count(); otherwise
// platform_cpu_count(), at most 8. Every user of worker threads asks here: the crew, the RL
// road, the reading API's reads, the emulated host's dumps.
int platform_thread_count();

// A started thread. platform_thread_start returns 0 when no thread could be started (no
// memory, a limit on the processes of the user); the caller then does the work itself, so a
// thread that cannot be started never ends the process.
struct plat_thread;
plat_thread *platform_thread_start(void (*fn)(void *ctx), void *ctx);
// Waits for the thread to end and frees it.
void platform_thread_join(plat_thread *t);

// For tests: once n more threads have been started, every start fails, as it does when the
// system has no more threads to give; a negative n lifts it.
void platform_fail_thread_starts(int n);

// Whether the next start may go ahead, as platform_fail_thread_starts says (for each
// platform's platform_thread_start).
bool platform_thread_start_allowed();

// A lock and a condition. wait is called with the lock held and returns with it held (it may
// return without a wake: callers test their condition in a loop). new returns 0 on failure.
struct plat_gate;
plat_gate *platform_gate_new();
void platform_gate_free(plat_gate *g);
void platform_gate_lock(plat_gate *g);
void platform_gate_unlock(plat_gate *g);
void platform_gate_wait(plat_gate *g);
void platform_gate_wake(plat_gate *g); // wakes every waiter
