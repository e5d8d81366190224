// msg.h -- the message and log channel: msg_out by level, to the log stream or (in -origin
// mode) to the host's script window (host/channel.h), and the writes that go straight to the
// log stream.
#pragma once

#include <cstdio>
#include <string>

#include "core/msgfmt.h"
#include "platform/platform.h"

extern FILE *log_stream; // standard error, or the -logfile file from its opening on
extern int debug_level;  // messages of a level above it are dropped; 0 until -debug is read
extern int origin_mode;  // 1: messages become "type" commands of the host

// Shows text when debug_level >= level: written unchanged to log_stream, or in -origin mode
// sent to the host as "type \"KW_DLL: %s\"" after turning, in the caller's buffer, every line
// feed into a space and every double quote into a single quote; a text too long for the
// 1024-byte command is cut so that the closing quote always fits.
void msg_out(char *text, int level);

// msg_out of a formatted text, formed in a buffer of its own. A text msg_out would drop is
// not formed at all: per-block reports cost nothing when they are not shown.
template <class... A>
void msgf(int level, const char *fmt, const A &...a)
{
    if (debug_level < level)
        return;
    std::string s = strfmt(fmt, a...);
    msg_out(&s[0], level);
}

// While one lives, what goes to log_stream is gathered and written in pieces of some KiB, in
// the same order, instead of one write a message: for a loop that reports item by item, since
// on an unbuffered stream (standard error) each write is a system call. Messages to the host
// are sent as they come. What was gathered is written when the last one goes, whenever a
// piece is full, and by the fatal end before the process ends (msg_write_gathered).
struct msg_gather {
    msg_gather();
    ~msg_gather();
    msg_gather(const msg_gather &) = delete;
    msg_gather &operator=(const msg_gather &) = delete;
};

// Writes out what the living msg_gathers hold so far; they go on gathering.
void msg_write_gathered();

// Writes a formatted text straight to log_stream: no level test, no host echo.
void log_write(const std::string &s);
template <class... A>
void log_direct(const char *fmt, const A &...a)
{
    log_write(strfmt(fmt, a...));
}
