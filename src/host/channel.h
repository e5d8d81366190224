// channel.h -- the host script channel: script commands, address requests and finished
// notices, each a synchronous message to host_hwnd, and the small helpers the worksheet
// exports share when they form host arguments. It stands on the platform layer alone.
#pragma once

#include <cstddef>

#include "platform/platform.h"

extern HWND host_hwnd; // the window of the current call; host messages go to it

// Sends a script command (at most 1023 characters) with the command message; the host has
// run it when this returns. The result is ignored.
void host_send_command(const char *text);

// Asks the host for the storage of dataset name: an array of doubles, or 0 when there is none.
double *host_request_address(const char *name);

// Tells the host that dataset name is filled; wparam 1, or 0 for a status column.
void host_finished(int wparam, const char *name);

// Formats a host command into buf (HOST_CMD_SIZE bytes) the way wsprintfA does. The
// arguments go through C varargs: pass int for %i and %d, char pointers for %s.
#define host_format platform_format

// Room for a cleaned long name: the longest name a record holds, terminator included.
enum { HOST_NAME_SIZE = 256 };

// Copies a long name taken from the file into out (HOST_NAME_SIZE bytes), every double
// quote, comma, semicolon and parenthesis turned into a blank, so that the name stays one
// argument of a host macro. The record's own name is left as it is. Returns out.
char *host_clean_name(const char *name, char *out);
