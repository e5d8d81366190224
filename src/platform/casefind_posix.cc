// casefind_posix.cc -- file names matched component by component without regard to case.
#ifndef _WIN32

#include "platform/casefind.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The one entry of folder dir that equals name without regard to case, or "" when there is
// none or more than one.
std::string match_entry(const std::string &dir, const std::string &name)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return "";
    std::string found;
    int hits = 0;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            hits++;
        }
    }
    closedir(d);
    return hits == 1 ? found : "";
}

} // namespace

std::string platform_find_case(const std::string &path)
{
    if (exists(path))
        return path;
    // Walk the components; a missing one is replaced by its single case-insensitive match.
    std::string done;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        done = "/";
        pos = 1;
    }
    bool lost = false; // a component was not found: later ones stay as written
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string comp = path.substr(pos, end - pos);
        std::string next;
        if (comp.empty() || lost) {
            next = comp;
        } else {
            std::string as_written = done + comp;
            if (exists(as_written)) {
                next = comp;
            } else {
                std::string hit = match_entry(done, comp);
                if (hit.empty()) {
                    next = comp;
                    lost = true;
                } else {
                    next = hit;
                }
            }
        }
        done += next;
        if (end < path.size())
            done += '/';
        pos = end + 1;
    }
    return done;
}

#endif
