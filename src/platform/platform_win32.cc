// platform_win32.cc -- the platform layer on Windows: host messages are real SendMessageA
// calls to the host's window, host commands are formatted by the real wsprintfA, and named
// files are opened as given, since Windows file names ignore case already.
#ifdef _WIN32

#include "platform/platform.h"

#include <cstdarg>
#include <cstring>
#include <string>

// The host loads the plug-in into its own process and calls it from its own thread; there is
// nothing to set up or tear down per process or thread, so every notification just succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

intptr_t platform_send(HWND hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    // SendMessageA to a window of the calling thread runs its window procedure at once, so
    // the host has handled the message (and, for an address request, answered) on return.
    return (intptr_t)SendMessageA(hwnd, msg, (WPARAM)wparam, (LPARAM)lparam);
}

int platform_format(char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // wvsprintfA writes at most 1024 bytes; not every version guarantees the terminator of
    // a cut text or returns its true length, so both are settled here.
    wvsprintfA(buf, fmt, ap);
    va_end(ap);
    buf[HOST_CMD_SIZE - 1] = '\0';
    return (int)strlen(buf);
}

int64_t platform_tell(FILE *fp)
{
    return _ftelli64(fp);
}

int platform_seek(FILE *fp, int64_t pos, int whence)
{
    return _fseeki64(fp, pos, whence);
}

namespace {

bool is_sep(char c)
{
    return c == '/' || c == '\\';
}

// Whether path leaves the folder it is taken in: a drive, a root, a UNC name, or a ".."
// component.
bool escapes(const std::string &path)
{
    if (path.empty() || is_sep(path[0]) || path.find(':') != std::string::npos)
        return true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_sep(path[end]))
            end++;
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool platform_resolve(const char *name, std::string *out)
{
    std::string path = name;
    if (const std::string *sandbox_dir = platform_sandbox()) {
        if (escapes(path))
            return false;
        path = *sandbox_dir + "\\" + path;
    }
    *out = path;
    return true;
}

FILE *platform_fopen(const char *name, const char *mode)
{
    std::string path;
    if (!platform_resolve(name, &path))
        return nullptr;
    return fopen(path.c_str(), mode);
}

#endif // _WIN32
