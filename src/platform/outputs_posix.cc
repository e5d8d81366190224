// outputs_posix.cc -- output files made off Windows: the way to the target walked as the kernel
// walks it (links_posix.cc); a descriptor of the process, or a target that is no regular file,
// written straight; any other target through a temporary file beside it, locked while it is
// written, after which the temporary files that killed runs left for the same target are
// removed.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/links_posix.h"
#include "platform/outputs.h"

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

void temp_unhold(platform_output *out)
{
    if (out->hold >= 0) {
        close((int)out->hold);
        out->hold = -1;
    }
}

namespace {

bool stream_of(int fd, platform_output *out)
{
    out->fp = fdopen(fd, "wb");
    if (out->fp != nullptr)
        return true;
    int e = errno;
    close(fd);
    errno = e;
    return false;
}

// A descriptor of the process is written through a duplicate of itself: the bytes land where
// the process's own next write would (after what a file opened for appending holds, into the
// pipe or socket it is), and the output's close leaves the descriptor open. What the process's
// own stream of it holds goes first.
bool open_descriptor(int fd, platform_output *out)
{
    if (fd == 1)
        fflush(stdout);
    else if (fd == 2)
        fflush(stderr);
    int d = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return d >= 0 && stream_of(d, out);
}

// A device, a FIFO or a terminal holds no file to lose. A FIFO's open waits for its reader, as
// the shell's redirection does.
bool open_straight(platform_output *out)
{
    int fd = open(out->target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        // Made a regular file since it was looked at: never written in place.
        close(fd);
        errno = EAGAIN;
        return false;
    }
    return stream_of(fd, out);
}

// Marks a new temporary file as being written: a lock that no other run can take while this
// one lives, and that the system lets go however the process ends. False when another run
// took it first, having found the file before this run could lock it: that run removes it.
bool mark_as_written(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK; // no locks on this file system: nobody can take it either
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// Removes the temporary files of base in folder dir whose lock can be taken: their writer is
// gone (killed, or a power cut), since a writer holds its lock up to the rename. own is this
// output's file.
void remove_abandoned(const std::string &dir, const std::string &base, const char *own)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d)) {
        if (!temp_of_base(e->d_name, base))
            continue;
        const std::string path = dir + e->d_name;
        if (path == own)
            continue;
        int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, now;
        // The name must still be the file locked, or the lock says nothing about it.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

} // namespace

bool platform_create_output_at(const std::string &path, platform_output *out)
{
    output_clear(out);
    output_place place;
    if (!find_output_place(path, &place))
        return false;
    out->target = place.path;
    if (place.fd >= 0)
        return open_descriptor(place.fd, out);
    const char *target = out->target.c_str();

    struct stat st;
    bool exists = stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode))
        return open_straight(out);
    // A file the run could not have written in place is not replaced behind its back either.
    if (exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
        return false;

    std::string dir, base;
    int slot = temp_begin(out->target, &dir, &base);
    if (slot < 0)
        return false;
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
        if (fd >= 0 && !mark_as_written(fd)) {
            close(fd);
            fd = -1;
            errno = EEXIST;
        }
    }
    int e = errno;
    if (fd >= 0)
        temp_arm(slot);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        temp_release(slot);
        errno = e;
        return false;
    }
    if (exists) {
        if (st.st_uid != geteuid() || st.st_gid != getegid())
            (void)!fchown(fd, st.st_uid, st.st_gid); // only root may give a file away
        fchmod(fd, st.st_mode & 0777);
    }
    // The lock belongs to the open file, so a second descriptor of it keeps the lock from the
    // stream's close (which comes first, so that its errors are seen) up to the rename.
    out->hold = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (out->hold < 0)
        close(fd);
    if (!temp_settle(out, slot, out->hold >= 0 && stream_of(fd, out)))
        return false;
    remove_abandoned(dir, base, temp_path(slot));
    return true;
}

bool platform_create_stdout(platform_output *out)
{
    output_clear(out);
    return open_descriptor(1, out);
}

bool platform_output_exists(const char *name)
{
    std::string path;
    output_place place;
    if (!platform_resolve(name, &path) || !find_output_place(path, &place))
        return false;
    if (place.fd >= 0)
        return fcntl(place.fd, F_GETFD) != -1;
    struct stat st;
    return stat(place.path.c_str(), &st) == 0;
}

#endif // !_WIN32
