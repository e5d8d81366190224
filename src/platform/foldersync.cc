// foldersync.cc -- the folders that outputs were renamed into, synced once each when the run
// ends. A rename is a change of its folder, and only the folder's sync makes it durable; it
// costs a journal commit, so a command file of thousands of small saves into one folder paid
// one for every save. The run's outputs are just as durable once the run ends, and each folder
// is synced then, once.
#include "platform/outputs.h"

#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A run writes into a few folders; a folder beyond the table is synced at once, as every
// output's folder was before.
enum { FOLDER_SLOTS = 32 };

// By name, not by an open descriptor: nothing stays open between the outputs of a run, and the
// run never changes its current folder.
std::vector<std::string> pending;

void sync_folder(const std::string &dir)
{
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

void folder_sync_later(const std::string &dir)
{
    for (const std::string &d : pending)
        if (d == dir)
            return;
    if (pending.size() < FOLDER_SLOTS)
        pending.push_back(dir);
    else
        sync_folder(dir);
}

void platform_sync_folders(void)
{
    for (const std::string &d : pending)
        sync_folder(d);
    pending.clear();
}

#else

// A replacement on Windows is written through (MOVEFILE_WRITE_THROUGH) as it is made.
void platform_sync_folders(void)
{
}

#endif
