// interrupt.cc -- the driver's signal and console-control handlers.
#include "driver/interrupt.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "rlload/rlload.h"
#endif

#include "platform/platform.h"

volatile sig_atomic_t batch_interrupt = 0;

// Async-signal-safe: each removes fixed paths and nothing else. The plug-in's outputs are its
// library's to remove, the dumps the driver's own copy of the platform layer's; rlload.dll
// exports nothing but its entry point, so on Windows a run stopped by Ctrl-C leaves the
// temporary files of its outputs behind (never a half-written output), and the next run that
// writes the same outputs removes them.
static void discard_outputs()
{
#ifndef _WIN32
    rlload_discard_outputs();
#endif
    platform_discard_outputs();
}

#ifdef _WIN32

// Windows has no status "killed by a signal"; 128 + the signal number reads the same as the
// rlload program's status in a shell.
void end_by_signal(int sig)
{
    fflush(nullptr);
    ExitProcess(128 + (UINT)sig);
}

static BOOL WINAPI run_control(DWORD what)
{
    if (what != CTRL_C_EVENT && what != CTRL_BREAK_EVENT)
        return FALSE;
    discard_outputs();
    ExitProcess(128 + SIGINT);
    return TRUE;
}

static BOOL WINAPI batch_control(DWORD what)
{
    if (what != CTRL_C_EVENT && what != CTRL_BREAK_EVENT)
        return FALSE;
    batch_interrupt = SIGINT;
    return TRUE;
}

void catch_run_interrupts()
{
    SetConsoleCtrlHandler(run_control, TRUE);
}

void catch_batch_interrupts()
{
    SetConsoleCtrlHandler(batch_control, TRUE);
}

#else

void end_by_signal(int sig)
{
    fflush(nullptr);
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

static void run_signal(int sig)
{
    discard_outputs();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void batch_signal(int sig)
{
    batch_interrupt = sig;
}

static void catch_signal(int sig, void (*fn)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGPIPE);
    sigaction(sig, &sa, nullptr);
}

void catch_run_interrupts()
{
    catch_signal(SIGINT, run_signal);
    catch_signal(SIGTERM, run_signal);
    // A reader that closes the pipe early (| head) ends the run as it ends the GNU tools, by
    // SIGPIPE and without a word, the outputs on their way dropped first; a SIGPIPE ignored
    // by whoever started the program stays ignored, and the write error ends the run instead.
    struct sigaction now = {};
    if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
        catch_signal(SIGPIPE, run_signal);
}

void catch_batch_interrupts()
{
    catch_signal(SIGINT, batch_signal);
    catch_signal(SIGTERM, batch_signal);
}

#endif
