// platform_win32.cc -- the platform layer on Windows: host messages are real SendMessageA
// calls to the host's window, host commands are formatted by the real wsprintfA, named files
// are opened as given, since Windows file names ignore case already, and output files are
// written beside their targets and moved over them.
#ifdef _WIN32

#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/outtemp.h"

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

namespace {

// What a replaced file keeps of the old one's attributes (a read-only one is never replaced).
const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

typedef DWORD(WINAPI *final_path_fn)(HANDLE, LPSTR, DWORD, DWORD);

// The file a symbolic link names, so that the link stays and its file is replaced: the path
// as given when it is no link or cannot be followed.
std::string follow_links(const std::string &path, DWORD attr)
{
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    // Looked up rather than imported, so that the DLL still loads where it is missing.
    final_path_fn final_path =
        (final_path_fn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA");
    if (final_path == nullptr)
        return path;
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    char buf[TEMP_PATH_SIZE];
    DWORD n = final_path(h, buf, sizeof buf, 0);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf)
        return path;
    std::string to(buf, n);
    if (to.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\\\" + to.substr(8);
    if (to.compare(0, 4, "\\\\?\\") == 0)
        return to.substr(4);
    return to;
}

void split_path(const std::string &path, std::string *dir, std::string *base)
{
    size_t sep = path.find_last_of("/\\:");
    *dir = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    *base = sep == std::string::npos ? path : path.substr(sep + 1);
}

} // namespace

uint64_t temp_random()
{
    // No random source among the system DLLs the plug-in may use; the name need only differ,
    // and the exclusive create does the rest.
    static uint64_t count = 0;
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (uint64_t)t.QuadPart ^ ((uint64_t)GetCurrentProcessId() << 40) ^ ((uint64_t)GetTickCount() << 20) ^
           (++count * 0x9e3779b97f4a7c15ULL);
}

bool platform_create_output(const char *name, platform_output *out)
{
    out->fp = nullptr;
    out->slot = -1;
    out->keep = 0;
    std::string path;
    if (!platform_resolve(name, &path))
        return false;
    out->target = follow_links(path, GetFileAttributesA(path.c_str()));
    const char *target = out->target.c_str();

    // A device or a pipe holds no file to lose: written straight, as asked.
    HANDLE h = CreateFileA(target, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD type = GetFileType(h);
        CloseHandle(h);
        if (type != FILE_TYPE_DISK) {
            out->fp = fopen(target, "wb");
            return out->fp != nullptr;
        }
    }
    DWORD attr = GetFileAttributesA(target);
    bool exists = attr != INVALID_FILE_ATTRIBUTES;
    // A folder is no file, and a read-only file could not have been written in place either.
    if (exists && (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    if (exists)
        out->keep = attr & KEPT_ATTRIBUTES;

    int slot = temp_claim();
    if (slot < 0)
        return false;
    std::string dir, base;
    split_path(out->target, &dir, &base);
    if (base.empty()) { // "" or a name ending in a separator: no file to make
        temp_release(slot);
        return false;
    }
    h = INVALID_HANDLE_VALUE;
    for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; tries++) {
        if (!temp_name(slot, dir, base, temp_random()))
            break;
        // FILE_SHARE_DELETE: platform_discard_outputs can remove the file while it is open.
        h = CreateFileA(temp_path(slot), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        temp_release(slot);
        return false;
    }
    temp_arm(slot);
    int fd = _open_osfhandle((intptr_t)h, _O_BINARY);
    out->fp = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    if (out->fp == nullptr) {
        if (fd < 0)
            CloseHandle(h);
        else
            _close(fd);
        temp_remove(temp_path(slot));
        temp_release(slot);
        return false;
    }
    out->slot = slot;
    return true;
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
