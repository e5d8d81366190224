// fatal.cc -- ending the run: cleanups, flush, hook or exit status 1.
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

static fatal_hook_fn the_hook = nullptr;
static fatal_cleanup *cleanups = nullptr;
static std::string last_text;
static const char *last_format = nullptr;
static int last_errno = 0;

fatal_hook_fn set_fatal_hook(fatal_hook_fn hook)
{
    fatal_hook_fn old = the_hook;
    the_hook = hook;
    return old;
}

const std::string &fatal_text()
{
    return last_text;
}

const char *fatal_format()
{
    return last_format;
}

int fatal_errno()
{
    return last_errno;
}

void fatal_forget()
{
    last_text.clear();
    last_format = nullptr;
    last_errno = 0;
}

void fatal_note(const std::string &text, const char *format, int os_error)
{
    last_text = text;
    last_format = format;
    last_errno = os_error;
}

void fatal_push(fatal_cleanup *c)
{
    c->next = cleanups;
    cleanups = c;
}

void fatal_pop(fatal_cleanup *c)
{
    for (fatal_cleanup **p = &cleanups; *p; p = &(*p)->next) {
        if (*p == c) {
            *p = c->next;
            return;
        }
    }
}

void fatal_exit()
{
    // The messages the log holds back (the end's own among them, when it went straight to the
    // log) are written before anything else goes.
    msg_write_gathered();
    // Each cleanup unlinks itself through its owner; run them from a detached list so that
    // one failing again cannot loop.
    fatal_cleanup *list = cleanups;
    cleanups = nullptr;
    for (fatal_cleanup *c = list; c; c = c->next)
        c->fn(c->ctx);
    fflush(nullptr);
    if (the_hook)
        the_hook();
    std::exit(1);
}
