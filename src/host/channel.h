// channel.h -- the host script channel: script commands, address requests and finished
// notices, each a synchronous message to host_hwnd.
#pragma once

#include "platform/platform.h"

// Sends a script command (at most 1023 characters) with the command message; the host has
// run it when this returns. The result is ignored.
void host_send_command(const char *text);

// Asks the host for the storage of dataset name: an array of doubles, or 0 when there is none.
double *host_request_address(const char *name);

// Tells the host that dataset name is filled; wparam 1, or 0 for a status column.
void host_finished(int wparam, const char *name);

// Formats a host command into buf (HOST_CMD_SIZE bytes) the way wsprintfA does.
#define host_format platform_format
