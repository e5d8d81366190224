// platform_posix.cc -- the platform layer off Windows: messages call the window's proc, host
// commands are formatted by a wsprintfA work-alike, file names are matched without regard to
// case where the name as written does not exist, and an output's temporary file is synced and
// renamed over its target (outputs_posix.cc makes it).
#ifndef _WIN32

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/casefind.h"
#include "platform/outputs.h"

intptr_t platform_send(HWND hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    if (hwnd == nullptr || hwnd->proc == nullptr)
        return 0;
    return hwnd->proc(hwnd, msg, wparam, lparam);
}

namespace {

struct cmdbuf {
    char *p;
    int len;
    void put(char c)
    {
        if (len < HOST_CMD_SIZE - 1)
            p[len++] = c;
    }
    void puts(const char *s)
    {
        while (*s)
            put(*s++);
    }
};

} // namespace

// wsprintfA knows no floating point and no 64-bit integers without a size prefix; the host
// commands only use %s, %i and %d, so that is all that is needed, with widths for good measure.
int platform_format(char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    cmdbuf out{buf, 0};
    for (const char *f = fmt; *f; f++) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        f++;
        bool left = false, zero = false;
        for (;; f++) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else
                break;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        char tmp[32];
        std::string piece;
        switch (*f) {
        case 's': {
            const char *s = va_arg(ap, const char *);
            piece = s ? s : "(null)";
            break;
        }
        case 'i':
        case 'd':
            snprintf(tmp, sizeof tmp, "%d", va_arg(ap, int));
            piece = tmp;
            break;
        case 'u':
            snprintf(tmp, sizeof tmp, "%u", va_arg(ap, unsigned));
            piece = tmp;
            break;
        case 'x':
            snprintf(tmp, sizeof tmp, "%x", va_arg(ap, unsigned));
            piece = tmp;
            break;
        case 'c':
            piece = std::string(1, (char)va_arg(ap, int));
            break;
        case '%':
            piece = "%";
            break;
        case '\0':
            f--;
            continue;
        default:
            piece = std::string(1, *f);
            break;
        }
        int pad = width - (int)piece.size();
        if (!left)
            for (; pad > 0; pad--)
                out.put(zero ? '0' : ' ');
        out.puts(piece.c_str());
        for (; pad > 0; pad--)
            out.put(' ');
    }
    va_end(ap);
    buf[out.len] = '\0';
    return out.len;
}

int64_t platform_tell(FILE *fp)
{
    return ftello(fp);
}

int platform_seek(FILE *fp, int64_t pos, int whence)
{
    return fseeko(fp, (off_t)pos, whence);
}

size_t platform_read_at(FILE *fp, int64_t pos, void *buf, size_t n)
{
    const int fd = fileno(fp);
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd, (char *)buf + done, n - done, (off_t)(pos + (int64_t)done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    return done;
}

bool platform_resolve(const char *name, std::string *out)
{
    std::string path = name;
    if (const std::string *sandbox_dir = platform_sandbox()) {
        // Only plain relative names inside the scratch folder.
        if (path.empty() || path[0] == '/')
            return false;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            if (path.compare(start, end - start, "..") == 0)
                return false;
            start = end + 1;
        }
        path = *sandbox_dir + "/" + path;
    }
    *out = platform_find_case(path);
    return true;
}

FILE *platform_open_input(const char *name)
{
    std::string path;
    if (!platform_resolve(name, &path))
        return nullptr;
    // O_NONBLOCK: a FIFO with no writer would hold the open until one came.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // errno tells what the refusal was, for a caller that tells it apart from a missing file.
    struct stat st;
    const int why = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (why != 0) {
        close(fd);
        errno = why;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *fp = fdopen(fd, "rb");
    if (fp == nullptr)
        close(fd);
    return fp;
}

void split_path(const std::string &path, std::string *dir, std::string *base)
{
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool temp_sync(FILE *fp)
{
    return fsync(fileno(fp)) == 0;
}

// Durable: the folder's entry is synced too, since the rename is a change of the folder; once
// per folder, when the run ends (platform_sync_folders).
bool temp_replace(const char *temp, const platform_output *out, bool durable)
{
    if (rename(temp, out->target.c_str()) != 0)
        return false;
    if (!durable)
        return true;
    std::string dir, base;
    split_path(out->target, &dir, &base);
    folder_sync_later(dir);
    return true;
}

void temp_remove(const char *path)
{
    unlink(path);
}

#endif // !_WIN32
