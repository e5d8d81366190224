// workers.cc -- run_workers on std::thread, or on Win32 threads where the C++ library of the
// cross-compiler has no std::thread (mingw-w64 with win32 threads).
#include "emuhost/workers.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <system_error>
#include <thread>
#endif

namespace {

struct piece {
    void (*fn)(void *, int);
    void *ctx;
    int i;
};

} // namespace

#ifdef _WIN32

static DWORD WINAPI run_piece(LPVOID p)
{
    piece *w = (piece *)p;
    w->fn(w->ctx, w->i);
    return 0;
}

void run_workers(int n, void (*fn)(void *ctx, int i), void *ctx)
{
    std::vector<piece> pieces(n > 0 ? n : 0);
    std::vector<HANDLE> threads;
    for (int i = 1; i < n; i++) {
        pieces[i] = piece{fn, ctx, i};
        HANDLE t = CreateThread(nullptr, 0, run_piece, &pieces[i], 0, nullptr);
        if (t)
            threads.push_back(t);
        else
            fn(ctx, i);
    }
    if (n > 0)
        fn(ctx, 0);
    for (HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
}

int worker_count()
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors > 0 ? (int)si.dwNumberOfProcessors : 1;
}

#else

void run_workers(int n, void (*fn)(void *ctx, int i), void *ctx)
{
    std::vector<std::thread> threads;
    for (int i = 1; i < n; i++) {
        try {
            threads.emplace_back(fn, ctx, i);
        } catch (const std::system_error &) {
            fn(ctx, i);
        }
    }
    if (n > 0)
        fn(ctx, 0);
    for (auto &t : threads)
        t.join();
}

int worker_count()
{
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? (int)n : 1;
}

#endif
