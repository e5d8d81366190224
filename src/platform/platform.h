// platform.h -- the thin layer in place of the Windows calls: host messages, host command
// formatting and the opening of named files. Everything above it is the same on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX // keeps std::min and std::max usable in every file that includes this one
#endif
#include <windows.h>
#define RLLOAD_CALL __stdcall
#define RLLOAD_EXPORT extern "C" __declspec(dllexport)
#else
// Off Windows a window handle points to this: sending a message calls proc.
struct host_window {
    intptr_t (*proc)(host_window *, unsigned msg, uintptr_t wparam, intptr_t lparam);
    void *ctx;
};
typedef host_window *HWND;
#ifndef WM_USER
#define WM_USER 1024
#endif
#define RLLOAD_CALL
#define RLLOAD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The three host messages: a script command (lparam: the text), an address request (lparam:
// a dataset name; result: the address of its doubles or 0) and a finished notice.
enum {
    HOST_MSG_COMMAND = WM_USER,
    HOST_MSG_ADDRESS = WM_USER + 101,
    HOST_MSG_FINISHED = WM_USER + 111
};

// Room for one host command, terminator included.
enum { HOST_CMD_SIZE = 1024 };

// Sends one message to the host window and returns its result; synchronous.
intptr_t platform_send(HWND hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam);

// Formats a host command into buf (HOST_CMD_SIZE bytes) the way wsprintfA does: %s, %i, %d,
// %u, %x, %c and %%, the int arguments 32 bits wide; output beyond 1023 characters is cut.
// Returns the length written.
int platform_format(char *buf, const char *fmt, ...);

// Opens a named file. A path that does not exist as written is matched component by component
// without regard to case (see platform_resolve). Every open of a named file goes through here.
FILE *platform_fopen(const char *name, const char *mode);

// The path that platform_fopen would open for name: the name itself when it exists or on a
// platform whose file names ignore case; otherwise each missing component replaced by the one
// entry of its folder that matches it without regard to case, where there is exactly one.
// Returns false when the name is refused (see platform_set_sandbox).
bool platform_resolve(const char *name, std::string *out);

// The stream a run's log starts on: standard error, unless a fuzz target or test has set
// another one (platform_set_stderr), so that millions of runs need not print.
FILE *platform_stderr();
void platform_set_stderr(FILE *fp);

// 64-bit stream positions, so that files beyond 2 GiB seek on every platform.
int64_t platform_tell(FILE *fp);
int platform_seek(FILE *fp, int64_t pos, int whence);

// Confines every named file to the folder dir (absolute paths and ".." refused); dir 0 lifts
// the confinement. Used by the fuzz targets, which can name any file.
void platform_set_sandbox(const char *dir);

// The folder named files are confined to, for each platform's platform_resolve; 0 when they
// are not confined.
const std::string *platform_sandbox();

// An open file that is closed when its owner goes away (a run ended by a fatal hook included).
struct file_closer {
    void operator()(FILE *fp) const
    {
        if (fp)
            fclose(fp);
    }
};
typedef std::unique_ptr<FILE, file_closer> unique_file;
