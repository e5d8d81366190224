// platform_posix.cc -- the platform layer off Windows: messages call the window's proc, host
// commands are formatted by a wsprintfA work-alike, file names are matched without regard to
// case where the name as written does not exist, and output files are written beside their
// targets and renamed over them.
#ifndef _WIN32

#include "platform/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/casefind.h"
#include "platform/outtemp.h"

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

FILE *platform_fopen(const char *name, const char *mode)
{
    std::string path;
    if (!platform_resolve(name, &path))
        return nullptr;
    return fopen(path.c_str(), mode);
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
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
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

namespace {

// Links the writer replaces the target of, not the link itself; a chain longer than this is
// a loop, and the open of the last name then fails as it would.
enum { MAX_LINKS = 40 };

// The file path names once every link is followed (the file need not exist: a dangling link
// names the file to be made).
std::string follow_links(std::string path)
{
    for (int hops = 0; hops < MAX_LINKS; hops++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::vector<char> buf((size_t)(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || (size_t)n >= buf.size())
            break;
        std::string to(buf.data(), (size_t)n);
        if (to[0] != '/') {
            size_t slash = path.rfind('/');
            to = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + to;
        }
        path = to;
    }
    return path;
}

// The folder of path with its separator ("" for the current folder) and the name in it.
void split_path(const std::string &path, std::string *dir, std::string *base)
{
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

uint64_t temp_random()
{
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) == (ssize_t)sizeof r)
        return r;
    // No entropy to be had yet: the name need only differ, the exclusive create does the rest.
    static uint64_t count = 0;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ((uint64_t)ts.tv_sec * 1000000007u) ^ (uint64_t)ts.tv_nsec ^ ((uint64_t)getpid() << 40) ^
           (++count * 0x9e3779b97f4a7c15ULL);
}

bool platform_create_output(const char *name, platform_output *out)
{
    out->fp = nullptr;
    out->slot = -1;
    out->keep = 0;
    std::string path;
    if (!platform_resolve(name, &path)) {
        errno = EACCES;
        return false;
    }
    out->target = follow_links(path);
    const char *target = out->target.c_str();

    struct stat st;
    bool exists = stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        out->fp = fopen(target, "wb");
        return out->fp != nullptr;
    }
    // A file the run could not have written in place is not replaced behind its back either.
    if (exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
        return false;

    int slot = temp_claim();
    if (slot < 0) {
        errno = EMFILE;
        return false;
    }
    std::string dir, base;
    split_path(out->target, &dir, &base);
    if (base.empty()) { // "" or a name ending in a separator: no file to make
        temp_release(slot);
        errno = ENOENT;
        return false;
    }
    int fd = -1;
    // A replaced file keeps its mode, set once the file is made: until then only the owner
    // can read it, so a private file's new contents are never open to others.
    const mode_t mode = exists ? 0600 : 0666;
    // An interrupt waits until the file made is in the table, so that its handler drops it.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
        if (!temp_name(slot, dir, base, temp_random())) {
            errno = ENAMETOOLONG;
            break;
        }
        fd = open(temp_path(slot), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd >= 0)
        temp_arm(slot);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        temp_release(slot);
        return false;
    }
    if (exists) {
        if (st.st_uid != geteuid() || st.st_gid != getegid())
            (void)!fchown(fd, st.st_uid, st.st_gid); // only root may give a file away
        fchmod(fd, st.st_mode & 0777);
    }
    out->fp = fdopen(fd, "w+b");
    if (out->fp == nullptr) {
        close(fd);
        temp_remove(temp_path(slot));
        temp_release(slot);
        return false;
    }
    out->slot = slot;
    return true;
}

bool temp_sync(FILE *fp)
{
    return fsync(fileno(fp)) == 0;
}

// Durable: the folder's entry is synced too, since the rename is a change of the folder.
bool temp_replace(const char *temp, const platform_output *out, bool durable)
{
    if (rename(temp, out->target.c_str()) != 0)
        return false;
    if (!durable)
        return true;
    std::string dir, base;
    split_path(out->target, &dir, &base);
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

void temp_remove(const char *path)
{
    unlink(path);
}

#endif // !_WIN32
