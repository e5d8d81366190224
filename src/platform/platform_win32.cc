// platform_win32.cc -- the platform layer on Windows: host messages are real SendMessageA
// calls to the host's window, host commands are formatted by the real wsprintfA, named files
// are opened as given, since Windows file names ignore case already, and an output's
// temporary file is flushed and moved over its target (outputs_win32.cc makes it).
#ifdef _WIN32

#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/outputs.h"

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

// ReadFile at an offset: on a handle opened for plain (not overlapped) reads the call still
// reads from the offset given and returns when done, and may run in several threads at once.
size_t platform_read_at(FILE *fp, int64_t pos, void *buf, size_t n)
{
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(fp));
    if (h == INVALID_HANDLE_VALUE || pos < 0)
        return 0;
    size_t done = 0;
    while (done < n) {
        const size_t left = n - done;
        DWORD want = left > (size_t)(1u << 30) ? (DWORD)(1u << 30) : (DWORD)left;
        uint64_t at = (uint64_t)pos + done;
        OVERLAPPED ov = {};
        ov.Offset = (DWORD)at;
        ov.OffsetHigh = (DWORD)(at >> 32);
        DWORD got = 0;
        if (!ReadFile(h, (char *)buf + done, want, &got, &ov) || got == 0)
            break;
        done += got;
    }
    return done;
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

FILE *platform_open_input(const char *name)
{
    FILE *fp = platform_fopen(name, "rb");
    // A device (NUL, CON, a pipe) opens like a file; only a file on a disk is a recording.
    if (fp != nullptr && GetFileType((HANDLE)_get_osfhandle(_fileno(fp))) != FILE_TYPE_DISK) {
        fclose(fp);
        return nullptr;
    }
    return fp;
}

void split_path(const std::string &path, std::string *dir, std::string *base)
{
    size_t sep = path.find_last_of("/\\:");
    *dir = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    *base = sep == std::string::npos ? path : path.substr(sep + 1);
}

bool temp_sync(FILE *fp)
{
    return FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(fp))) != 0;
}

// The move always writes through: a rename is cheap to make durable on its own.
bool temp_replace(const char *temp, const platform_output *out, bool durable)
{
    if (out->keep != 0)
        SetFileAttributesA(temp, out->keep);
    return MoveFileExA(temp, out->target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void temp_remove(const char *path)
{
    DeleteFileA(path);
}

#endif // _WIN32
