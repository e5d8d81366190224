// workers.h -- runs a few pieces of work side by side on threads of their own and waits for
// all of them: the emulated host's dumps format their numbers this way.
#pragma once

// Calls fn(ctx, i) for every i from 0 to n - 1, i = 0 on the calling thread and each other on
// a thread of its own, and returns when all have returned. A thread that cannot be started
// runs its piece on the calling thread instead, so every piece always runs.
void run_workers(int n, void (*fn)(void *ctx, int i), void *ctx);

// How many pieces may run side by side (at least 1): the plug-in's own rule
// (platform_thread_count: RLLOAD_THREADS, by default the processors the process may run on,
// at most 8).
int worker_count();
