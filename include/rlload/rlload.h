/* rlload.h -- the C interface of the rlload plug-in: LOADRLFILE, its calling convention and,
 * off Windows, the window type through which it talks to its host.
 *
 * One call of LOADRLFILE is one complete run. It reads the options of command_line, loads one
 * RL file and writes the outputs the options ask for (or runs a command file), releases
 * everything and returns 0. A fatal error (a bad command line, a damaged file, an output that
 * cannot be written) writes its message and ends the whole process with exit status 1: no
 * error is returned. The call is not re-entrant: one run at a time in a process.
 *
 * command_line must be NUL-terminated and writable: it is changed in place (lower-cased; with
 * -origin its line feeds become spaces).
 *
 * window is the host's window. The plug-in sends it messages from the calling thread and only
 * during the call, and the host must have handled each before the send returns:
 *
 *   RLLOAD_MSG_COMMAND   wparam 0, lparam a host script command (const char *), to be run:
 *                        type "KW_DLL: <text>" for each message of the run, the worksheet
 *                        commands (KW_addcol, KW_writetoheader, page.active). The result is
 *                        ignored.
 *   RLLOAD_MSG_ADDRESS   wparam 0, lparam a dataset name (const char *); the result is the
 *                        address of that dataset's doubles, which the plug-in fills, or 0.
 *   RLLOAD_MSG_FINISHED  wparam 1 (0 for a status-data column), lparam a dataset name: the
 *                        plug-in has finished filling it. The result is ignored.
 *
 * Only a run with -origin sends messages: without it the run's messages go to standard error
 * or the -logfile file, and a window whose procedure ignores everything will do.
 */
#ifndef RLLOAD_RLLOAD_H
#define RLLOAD_RLLOAD_H

#ifdef _WIN32
#include <windows.h>
#else
#include <stdint.h>
#endif

#include "rlload/version.h" /* RLLOAD_VERSION_MAJOR, _MINOR, _PATCH and _STRING */

/* The export macro of the library's interface: default visibility on ELF (everything else of
 * the library is hidden), dllexport while the DLL is built and dllimport for its users on
 * Windows. */
#if defined(_WIN32)
#if defined(RLLOAD_BUILDING)
#define RLLOAD_API __declspec(dllexport)
#else
#define RLLOAD_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define RLLOAD_API __attribute__((visibility("default")))
#else
#define RLLOAD_API
#endif

/* The Windows API calling convention on Windows (the callee removes the arguments, as the host
 * expects of a plug-in), the platform's own elsewhere. */
#ifdef _WIN32
#define RLLOAD_CALL __stdcall
#else
#define RLLOAD_CALL
#endif

/* The message numbers, those of Windows: WM_USER, WM_USER + 101 and WM_USER + 111. */
#define RLLOAD_MSG_COMMAND 1024
#define RLLOAD_MSG_ADDRESS 1125
#define RLLOAD_MSG_FINISHED 1135

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
typedef HWND rlload_window;
#else
/* Off Windows a window is this pair: sending a message calls proc with the window itself, so
 * that ctx can lead to the host's own state. */
typedef struct host_window host_window;
struct host_window {
    intptr_t (*proc)(host_window *window, unsigned msg, uintptr_t wparam, intptr_t lparam);
    void *ctx;
};
typedef host_window *rlload_window;
#endif

/* Runs the plug-in once; returns 0 whenever it returns (see above). */
RLLOAD_API int RLLOAD_CALL LOADRLFILE(rlload_window window, char *command_line);

/* The type of LOADRLFILE, for a host that finds it at run time (GetProcAddress, dlsym). */
typedef int(RLLOAD_CALL *rlload_entry)(rlload_window window, char *command_line);

#ifndef _WIN32
/* For a host's SIGINT or SIGTERM handler, while a run may be writing: removes the temporary
 * files of the outputs the run has not finished (every output is written to a temporary file
 * beside its target and renamed over it once whole), so that an interrupted run leaves neither
 * a cut output nor a stray file. It only removes files, so it is async-signal-safe; the process
 * is expected to end right after it. (The Windows DLL exports LOADRLFILE alone.) */
RLLOAD_API void rlload_discard_outputs(void);
#endif

#ifdef __cplusplus
}
#endif

#endif /* RLLOAD_RLLOAD_H */
