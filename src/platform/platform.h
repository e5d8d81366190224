// platform.h -- the thin layer in place of the Windows calls: host messages, host command
// formatting, the opening of named files and the making of output files. Everything above it
// is the same on every platform.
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
#endif

// LOADRLFILE's calling convention, RLLOAD_API and, off Windows, the host_window that a window
// handle points to (sending a message calls its proc).
#include "rlload/rlload.h"

#ifndef _WIN32
typedef host_window *HWND;
#ifndef WM_USER
#define WM_USER 1024
#endif
#endif

// The three host messages: a script command (lparam: the text), an address request (lparam:
// a dataset name; result: the address of its doubles or 0) and a finished notice.
enum {
    HOST_MSG_COMMAND = RLLOAD_MSG_COMMAND,
    HOST_MSG_ADDRESS = RLLOAD_MSG_ADDRESS,
    HOST_MSG_FINISHED = RLLOAD_MSG_FINISHED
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

// Opens an input file for reading: a regular file only. A folder, a FIFO or a device gives 0
// as a file that does not exist does, and the open never waits for a writer.
FILE *platform_open_input(const char *name);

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

// Reads up to n bytes at position pos of the file that fp reads, straight from the file (the
// stream's buffer left aside), so that several threads may read one open file side by side.
// Returns the bytes read: fewer than n only at the end of the file or on an error. The
// stream's own position is not to be relied on afterwards (Windows moves it): a stream read
// so is read through its position again only after a seek.
size_t platform_read_at(FILE *fp, int64_t pos, void *buf, size_t n);

// Confines every named file to the folder dir (absolute paths and ".." refused); dir 0 lifts
// the confinement. Used by the fuzz targets, which can name any file.
void platform_set_sandbox(const char *dir);

// The folder named files are confined to, for each platform's platform_resolve; 0 when they
// are not confined.
const std::string *platform_sandbox();

// Every output file of a run is made here, so that a run never loses a good file. The new
// contents go to a temporary file in the target's own folder, ".<name>.rlload-tmp.<random>",
// created exclusively (a name that exists, a planted link included, is never opened), and
// replace the target by one rename once they were written, flushed and closed without error.
// A run that fails, is refused or is killed leaves the target as it was. While it is written
// the temporary file is marked as being written (an advisory lock on POSIX, the open file
// itself on Windows); a kill can leave one behind, and the next output made for the same
// target removes those whose mark it can take, never one still being written.
//
// Links are followed as the kernel follows them, one component at a time, and the file a link
// names is replaced while the link stays; a link in a sticky folder that everyone may write
// is followed only when it belongs to the caller or to the folder's owner (whatever the
// system's own setting for this), and a chain of more than 40 links is a loop: both refuse the
// output. A target that exists and is no regular file (a device, a pipe, a FIFO, a terminal)
// holds no file to lose and is written straight; a name that leads to a descriptor of the
// process (/dev/stdout, /dev/stderr, /dev/fd/N) is written through that descriptor itself,
// whatever it is, so that a pipe or socket gets the bytes and a file opened for appending
// keeps what it held.
struct platform_output {
    FILE *fp = nullptr;  // the stream to write; 0 when none is open
    int slot = -1;       // the temporary file's entry in the table of platform_discard_outputs;
                         // -1 when written straight
    std::string target;  // the file the contents replace, links followed
    unsigned keep = 0;   // what of the old target the new file keeps (Windows: its attributes)
    intptr_t hold = -1;  // what marks the temporary file as being written until it is renamed
                         // or removed (a descriptor or handle); -1 when nothing does
};

// Creates the output for name. False, with errno set, when it cannot: no such folder, a
// folder that cannot be written, a target that is a folder or that could not be written in
// place (read-only), a link refused or looping, a descriptor that is not open for writing.
bool platform_create_output(const char *name, platform_output *out);

// The same for a path taken exactly as it is written, with no search without regard to case:
// for a host's own files, whose names it made itself.
bool platform_create_output_at(const std::string &path, platform_output *out);

// Standard output as an output, written straight through its descriptor.
bool platform_create_stdout(platform_output *out);

// Whether an output for name would meet something that exists, asked without opening it (a
// FIFO would wait for a writer): the name found as platform_fopen finds it, links followed as
// platform_create_output follows them. A link that is refused or loops leads nowhere: false,
// and the creation then fails.
bool platform_output_exists(const char *name);

// The contents replace the target. False on any error of the writing, the flush, the close or
// the rename: the temporary file is then removed and the target is as it was.
bool platform_commit_output(platform_output *out);

// Closes and removes the temporary file, leaving the target as it was. Does nothing when no
// output is open, so that it may run twice (on a fatal end, then on unwinding).
void platform_drop_output(platform_output *out);

// Removes every temporary output file not yet renamed, for a host program's SIGINT or SIGTERM
// handler: async-signal-safe (fixed buffers, unlink only). The streams stay open; the process
// is expected to end. Host programs reach it as rlload_discard_outputs (rlload/rlload.h), the
// one name the shared library exports for it.
void platform_discard_outputs(void);

// An open file that is closed when its owner goes away (a run ended by a fatal hook included).
struct file_closer {
    void operator()(FILE *fp) const
    {
        if (fp)
            fclose(fp);
    }
};
typedef std::unique_ptr<FILE, file_closer> unique_file;
