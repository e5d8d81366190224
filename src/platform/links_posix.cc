// links_posix.cc -- an output's name walked one component at a time, as the kernel walks it.
// The outputs follow links themselves, since they must make the new file beside the one a link
// names rather than replace the link; so the kernel's protection of shared folders, which
// applies to the links it follows, is applied here too, and to every link on the way, whatever
// the system's own setting (fs.protected_symlinks).
#ifndef _WIN32

#include "platform/links_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// The kernel's own limit on the links of one name.
enum { MAX_LINKS = 40 };

// Another user's link planted in a sticky folder that everyone may write (/tmp) could turn a
// run's output onto any file the run may write: such a link is followed only when it belongs
// to the caller or to the folder's owner.
bool may_follow(const std::string &folder, const struct stat &link)
{
    struct stat dir;
    if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0)
        return false;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// The descriptor that entry of folder stands for when folder is this process's own table of
// descriptors (/proc/self/fd, which /dev/stdout and /dev/fd lead to); -1 otherwise. Its links
// name no path that could be walked ("pipe:[1234]", a deleted file), and opening them anew
// would truncate a file opened for appending or fail for a socket, so the descriptor itself is
// what the output is written through.
int own_descriptor(const std::string &folder, const std::string &entry)
{
    if (entry.empty() || entry.size() > 9 || (entry[0] == '0' && entry.size() > 1) ||
        entry.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    struct stat a, b;
    if (stat(folder.c_str(), &a) != 0 || stat("/proc/self/fd", &b) != 0 || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino)
        return -1;
    return std::stoi(entry);
}

bool read_link(const std::string &path, const struct stat &st, std::string *to)
{
    std::vector<char> buf((size_t)(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || (size_t)n >= buf.size())
        return false;
    to->assign(buf.data(), (size_t)n);
    return true;
}

} // namespace

bool find_output_place(const std::string &path, output_place *place)
{
    place->fd = -1;
    // done: the components walked, links replaced, each followed by its '/'; rest: the rest,
    // its leading '/' kept. "." and ".." are walked as written, so that ".." after a link is
    // the parent of what the link names, as in the kernel.
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    std::string rest = path;
    int links = 0;
    for (;;) {
        size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos) {
            place->path = done.empty() ? rest : done;
            return true;
        }
        size_t end = rest.find('/', start);
        const std::string comp = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string after = end == std::string::npos ? "" : rest.substr(end);
        const bool last = after.find_first_not_of('/') == std::string::npos;
        const std::string here = done + comp;
        struct stat st;
        if (lstat(here.c_str(), &st) != 0) {
            place->path = here + after;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (last) {
                place->path = here + after;
                return true;
            }
            done = here + "/";
            rest = after;
            continue;
        }
        if (++links > MAX_LINKS) {
            errno = ELOOP;
            return false;
        }
        if (!may_follow(done, st)) {
            errno = EACCES;
            return false;
        }
        if (last) {
            int fd = own_descriptor(done, comp);
            if (fd >= 0) {
                place->path = here;
                place->fd = fd;
                return true;
            }
        }
        std::string to;
        if (!read_link(here, st, &to) || to.empty()) {
            place->path = here + after;
            return true;
        }
        if (to[0] == '/')
            done = "/";
        rest = to + after;
    }
}

#endif // !_WIN32
