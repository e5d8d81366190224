// channel.cc -- the three host messages over the platform layer.
#include "host/channel.h"

// Each request goes to the window reset_run_state stores here, its text passed as a pointer in the
// message's last argument.
HWND host_hwnd = nullptr;

void host_send_command(const char *text)
{
    platform_send(host_hwnd, HOST_MSG_COMMAND, 0, (intptr_t)text);
}

double *host_request_address(const char *name)
{
    return (double *)platform_send(host_hwnd, HOST_MSG_ADDRESS, 0, (intptr_t)name);
}

void host_finished(int wparam, const char *name)
{
    platform_send(host_hwnd, HOST_MSG_FINISHED, (uintptr_t)wparam, (intptr_t)name);
}

char *host_clean_name(const char *name, char *out)
{
    size_t i = 0;
    // Stopping at 255 characters keeps the last byte of out for the terminator; a longer name is
    // cut.
    for (; name[i] && i < HOST_NAME_SIZE - 1; i++) {
        char c = name[i];
        out[i] = (c == '"' || c == ',' || c == ';' || c == '(' || c == ')') ? ' ' : c;
    }
    out[i] = '\0';
    return out;
}
