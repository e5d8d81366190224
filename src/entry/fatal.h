// fatal.h -- the one way out of a run that cannot go on: the message goes out through its own
// channel first, then everything is flushed and the process ends with status 1. Tests and fuzz
// targets install a hook that is called instead of ending the process (it must not return;
// it throws), so that fatal paths can be exercised in-process.
#pragma once

#include "entry/msg.h"

[[noreturn]] void fatal_exit();

typedef void (*fatal_hook_fn)();
void set_fatal_hook(fatal_hook_fn hook);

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

// Message through msg_out at level 0, then the end.
template <class... A>
[[noreturn]] void fatal_msg(const char *fmt, const A &...a)
{
    msgf(0, fmt, a...);
    fatal_exit();
}

// Message straight to log_stream, then the end.
template <class... A>
[[noreturn]] void fatal_log(const char *fmt, const A &...a)
{
    log_direct(fmt, a...);
    fatal_exit();
}
