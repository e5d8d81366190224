// holdlog.cc -- standard error held in a temporary file, shown at a failed end.
#include "driver/holdlog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

// Where the C library lets its stderr stream be set (glibc does), the run's log is held by
// moving the stream and not descriptor 2: what the run names as its standard error
// (-textfile /dev/stderr, /dev/fd/2) then still reaches the user's, as it does in a verbose
// run, while the log it writes is held. Elsewhere descriptor 2 itself is moved.
#if defined(__GLIBC__)
#define HOLD_THE_STREAM 1
#else
#define HOLD_THE_STREAM 0
#endif

namespace {

int held = -1;                  // the temporary file
int real_err = -1;              // the user's standard error
volatile sig_atomic_t holding = 0;
#if HOLD_THE_STREAM
FILE *held_stream = nullptr;    // the stream put in stderr's place
FILE *user_stream = nullptr;    // stderr as it was
#endif
std::string (*brief)(const std::string &held) = nullptr; // what a failed end shows instead

// The held text, whole (not for a signal handler).
std::string held_text()
{
    std::string text;
    char buf[8192];
#ifdef _WIN32
    _lseek(held, 0, SEEK_SET);
    for (int n; (n = _read(held, buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
#else
    off_t at = 0;
    for (ssize_t n; (n = pread(held, buf, sizeof buf, at)) > 0; at += n)
        text.append(buf, (size_t)n);
#endif
    return text;
}

void write_err(const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
#ifdef _WIN32
        int w = _write(real_err, text.data() + done, (unsigned)(text.size() - done));
#else
        ssize_t w = write(real_err, text.data() + done, text.size() - done);
#endif
        if (w <= 0)
            return;
        done += (size_t)w;
    }
}

// Copies the held text to the real standard error once. Async-signal-safe on POSIX: it runs
// from the crash handlers as well.
void show_held()
{
    if (!holding)
        return;
    holding = 0;
    char buf[8192];
#ifdef _WIN32
    _lseek(held, 0, SEEK_SET);
    for (int n; (n = _read(held, buf, sizeof buf)) > 0;)
        if (_write(real_err, buf, (unsigned)n) != n)
            break;
#else
    off_t at = 0;
    for (ssize_t n; (n = pread(held, buf, sizeof buf, at)) > 0; at += n) {
        for (ssize_t done = 0, w; done < n; done += w) {
            w = write(real_err, buf + done, (size_t)(n - done));
            if (w <= 0)
                return;
        }
    }
#endif
}

// The plug-in ends a failed run with exit(1) from inside the library: whatever is still held
// then belongs to a run that failed.
void at_exit()
{
    fflush(nullptr);
    if (holding && brief) {
        holding = 0;
        write_err(brief(held_text()));
        return;
    }
    show_held();
}

#ifdef _WIN32
LONG WINAPI at_crash(EXCEPTION_POINTERS *)
{
    show_held();
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction before[sizeof crash_signals / sizeof crash_signals[0]];

// Shows the log and puts back what was there before (the default, or a sanitizer's report).
// A fault of the program's own then faults again into that as the handler returns; a signal
// sent by kill or raise (abort's included) would not come again, so it is sent anew.
void at_crash(int sig, siginfo_t *info, void *)
{
    show_held();
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; i++)
        if (crash_signals[i] == sig)
            sigaction(sig, &before[i], nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(sig);
}
#endif

int temporary_file()
{
#ifdef _WIN32
    char dir[MAX_PATH], name[MAX_PATH];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir || GetTempFileNameA(dir, "rll", 0, name) == 0)
        return -1;
    // Removed by the system when the last handle closes, whatever way the process ends.
    return _open(name, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
#else
    FILE *fp = tmpfile();
    if (fp == nullptr)
        return -1;
    int fd = dup(fileno(fp));
    fclose(fp);
    return fd;
#endif
}

// Puts the held file in the place of standard error; false when it cannot.
bool move_stderr()
{
#if HOLD_THE_STREAM
    held_stream = fdopen(held, "w");
    if (held_stream == nullptr)
        return false;
    // Unbuffered, as stderr is, so that a crash handler finds every byte in the file.
    setvbuf(held_stream, nullptr, _IONBF, 0);
    real_err = 2;
    user_stream = stderr;
    stderr = held_stream;
    return true;
#else
    real_err = dup(2);
    if (real_err >= 0 && dup2(held, 2) >= 0)
        return true;
    if (real_err >= 0)
        close(real_err);
    return false;
#endif
}

// Puts the user's standard error back.
void restore_stderr()
{
#if HOLD_THE_STREAM
    stderr = user_stream;
    fclose(held_stream); // the held file with it
    held_stream = nullptr;
#else
    dup2(real_err, 2);
    close(real_err);
    close(held);
#endif
    real_err = held = -1;
}

} // namespace

void hold_on_failure(std::string (*fn)(const std::string &held))
{
    brief = fn;
}

bool hold_begin()
{
    static bool registered = false;
    if (holding)
        return true;
    fflush(stderr);
    held = temporary_file();
    if (held < 0)
        return false;
    if (!move_stderr()) {
        close(held);
        held = -1;
        return false;
    }
    if (!registered) {
        registered = true;
        atexit(at_exit);
#ifdef _WIN32
        SetUnhandledExceptionFilter(at_crash);
#else
        for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; i++) {
            struct sigaction sa = {};
            sa.sa_sigaction = at_crash;
            sa.sa_flags = SA_SIGINFO;
            sigemptyset(&sa.sa_mask);
            sigaction(crash_signals[i], &sa, &before[i]);
        }
#endif
    }
    holding = 1;
    return true;
}

void hold_end(bool show)
{
    if (!holding)
        return;
    fflush(stderr);
    if (show)
        show_held();
    holding = 0;
    restore_stderr();
}
