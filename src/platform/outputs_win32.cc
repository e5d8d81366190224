// outputs_win32.cc -- output files made on Windows: a device or a pipe written straight, any
// other target through a temporary file beside it that stays open, and so cannot be removed by
// anyone else, until it is moved over the target; the temporary files that killed runs left
// for the same target are removed once nothing holds them open.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string>

#include "platform/outputs.h"

namespace {

// What a replaced file keeps of the old one's attributes (a read-only one is never replaced).
const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The C library's number for the system's error, so that a caller's strerror tells the reason.
void set_errno(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        errno = EINVAL;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_CANT_RESOLVE_FILENAME:
        errno = ELOOP;
        break;
    default:
        errno = EIO;
        break;
    }
}

typedef DWORD(WINAPI *final_path_fn)(HANDLE, LPSTR, DWORD, DWORD);

// The file a symbolic link names, so that the link stays and its file is replaced: the path
// as given when it is no link, or a link to nothing. False for a link that cannot be
// resolved (a loop), which is never replaced by a file.
bool follow_links(const std::string &path, std::string *to)
{
    *to = path;
    DWORD attr = GetFileAttributesA(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // Looked up rather than imported, so that the DLL still loads where it is missing.
    final_path_fn final_path =
        (final_path_fn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA");
    if (final_path == nullptr)
        return true;
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        set_errno(e);
        return e != ERROR_CANT_RESOLVE_FILENAME;
    }
    char buf[TEMP_PATH_SIZE];
    DWORD n = final_path(h, buf, sizeof buf, 0);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf)
        return true;
    std::string found(buf, n);
    if (found.compare(0, 8, "\\\\?\\UNC\\") == 0)
        *to = "\\\\" + found.substr(8);
    else if (found.compare(0, 4, "\\\\?\\") == 0)
        *to = found.substr(4);
    else
        *to = found;
    return true;
}

bool stream_of(int fd, platform_output *out)
{
    out->fp = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (out->fp != nullptr)
        return true;
    int e = errno;
    if (fd >= 0)
        _close(fd);
    errno = e;
    return false;
}

// Removes the temporary files of base in folder dir that nothing holds open: their writer is
// gone, since a writer keeps its file open up to the move. Opened for deletion without
// sharing, a file still open elsewhere refuses the open and is left alone.
void remove_abandoned(const std::string &dir, const std::string &base, const char *own)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + ".*.rlload-tmp.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!temp_of_base(found.cFileName, base) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::string path = dir + found.cFileName;
        if (path == own)
            continue;
        HANDLE h = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

} // namespace

uint64_t temp_random()
{
    // The system's random source, looked up rather than imported so that the DLL needs no
    // other DLL than it does; where it is missing the name need only differ, and the
    // exclusive create does the rest.
    typedef BOOLEAN(WINAPI * gen_random_fn)(PVOID, ULONG);
    static gen_random_fn gen_random = (gen_random_fn)(void *)GetProcAddress(LoadLibraryA("advapi32.dll"),
                                                                            "SystemFunction036");
    uint64_t r = 0;
    if (gen_random != nullptr && gen_random(&r, sizeof r))
        return r;
    static uint64_t count = 0;
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (uint64_t)t.QuadPart ^ ((uint64_t)GetCurrentProcessId() << 40) ^ ((uint64_t)GetTickCount() << 20) ^
           (++count * 0x9e3779b97f4a7c15ULL);
}

void temp_unhold(platform_output *out)
{
    if (out->hold != -1) {
        CloseHandle((HANDLE)out->hold);
        out->hold = -1;
    }
}

bool platform_create_output_at(const std::string &path, platform_output *out)
{
    output_clear(out);
    if (!follow_links(path, &out->target))
        return false;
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
    if (exists && (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        errno = attr & FILE_ATTRIBUTE_DIRECTORY ? EISDIR : EACCES;
        return false;
    }
    if (exists)
        out->keep = attr & KEPT_ATTRIBUTES;

    std::string dir, base;
    int slot = temp_begin(out->target, &dir, &base);
    if (slot < 0)
        return false;
    h = INVALID_HANDLE_VALUE;
    DWORD e = ERROR_FILE_EXISTS;
    for (int tries = 0; h == INVALID_HANDLE_VALUE && tries < 100; tries++) {
        if (!temp_name(slot, dir, base, temp_random())) {
            e = ERROR_FILENAME_EXCED_RANGE;
            break;
        }
        // FILE_SHARE_DELETE: platform_discard_outputs can remove the file while it is open,
        // and the file can be moved over its target while the mark (a second handle) holds it.
        h = CreateFileA(temp_path(slot), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        e = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (e != 0 && e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        temp_release(slot);
        set_errno(e);
        return false;
    }
    temp_arm(slot);
    // The open file is the mark that it is being written; a second handle keeps it from the
    // stream's close (which comes first, so that its errors are seen) up to the move.
    HANDLE mark = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &mark, 0, FALSE, DUPLICATE_SAME_ACCESS))
        mark = INVALID_HANDLE_VALUE;
    out->hold = (intptr_t)mark;
    int fd = mark == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle((intptr_t)h, _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    if (!temp_settle(out, slot, fd >= 0 && stream_of(fd, out)))
        return false;
    remove_abandoned(dir, base, temp_path(slot));
    return true;
}

bool platform_create_stdout(platform_output *out)
{
    output_clear(out);
    fflush(stdout);
    int fd = _dup(_fileno(stdout));
    // The bytes as written: the writers make their own line ends.
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
    return stream_of(fd, out);
}

bool platform_output_exists(const char *name)
{
    std::string path, target;
    if (!platform_resolve(name, &path) || !follow_links(path, &target))
        return false;
    // Opened for no access at all: a device or a pipe is asked without being read, and a
    // folder counts as it does elsewhere.
    HANDLE h = CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    CloseHandle(h);
    return true;
}

#endif // _WIN32
