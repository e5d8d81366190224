// workers.cc -- run_workers on the platform layer's threads (std::thread on POSIX, kernel32's
// threads on Windows), with the plug-in's own thread count.
#include "emuhost/workers.h"

#include <cstddef>
#include <vector>

#include "platform/threads.h"

namespace {

struct piece {
    void (*fn)(void *, int);
    void *ctx;
    int i;
};

void run_piece(void *p)
{
    piece *w = (piece *)p;
    w->fn(w->ctx, w->i);
}

} // namespace

void run_workers(int n, void (*fn)(void *ctx, int i), void *ctx)
{
    std::vector<piece> pieces(n > 0 ? (size_t)n : 0);
    std::vector<plat_thread *> threads;
    for (int i = 1; i < n; i++) {
        pieces[(size_t)i] = piece{fn, ctx, i};
        plat_thread *t = platform_thread_start(run_piece, &pieces[(size_t)i]);
        if (t)
            threads.push_back(t);
        else
            fn(ctx, i);
    }
    if (n > 0)
        fn(ctx, 0);
    for (plat_thread *t : threads)
        platform_thread_join(t);
}

int worker_count()
{
    return platform_thread_count();
}
