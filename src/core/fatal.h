// fatal.h -- the one way out of a run that cannot go on: the message goes out through its own
// channel first, then everything is flushed and the process ends with status 1. Tests and fuzz
// targets install a hook that is called instead of ending the process (it must not return;
// it throws), so that fatal paths can be exercised in-process; the reading API does the same
// and hands the message on to its caller, which is why the text of the message that ended the
// run is kept.
#pragma once

#include <cerrno>
#include <string>

#include "core/msg.h"

[[noreturn]] void fatal_exit();

typedef void (*fatal_hook_fn)();
// Installs hook (0: none, the process ends); returns the hook it replaces.
fatal_hook_fn set_fatal_hook(fatal_hook_fn hook);

// The text of the message that ended the run, whatever its channel and level let through;
// empty until a fatal message is formed. fatal_forget empties it. With the text are kept its
// format (which message it is, whatever it names) and errno as the failure left it, before
// anything else could change it: a caller that tells a missing file from a refused one
// needs both.
const std::string &fatal_text();
const char *fatal_format();
int fatal_errno();
void fatal_forget();
void fatal_note(const std::string &text, const char *format = nullptr, int os_error = 0);

// Something to run before the process ends, such as writing out a buffered file, so that
// what was written before a fatal error stays in the file. Kept in a list by the owner's
// lifetime: push when the resource opens, pop when it closes.
struct fatal_cleanup {
    void (*fn)(void *ctx);
    void *ctx;
    fatal_cleanup *next;
};
void fatal_push(fatal_cleanup *c);
void fatal_pop(fatal_cleanup *c);

// Message through msg_out at the given level, then the end.
template <class... A>
[[noreturn]] void fatal_at(int level, const char *fmt, const A &...a)
{
    const int os_error = errno;
    std::string s = strfmt(fmt, a...);
    fatal_note(s, fmt, os_error);
    msg_out(&s[0], level);
    fatal_exit();
}

// Message through msg_out at level 0, then the end.
template <class... A>
[[noreturn]] void fatal_msg(const char *fmt, const A &...a)
{
    fatal_at(0, fmt, a...);
}

// Message straight to log_stream, then the end.
template <class... A>
[[noreturn]] void fatal_log(const char *fmt, const A &...a)
{
    const int os_error = errno;
    std::string s = strfmt(fmt, a...);
    fatal_note(s, fmt, os_error);
    log_write(s);
    fatal_exit();
}
