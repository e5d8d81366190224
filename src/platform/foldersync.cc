// foldersync.cc -- the folders that outputs were renamed into, synced once each when the run
// ends. A rename is a change of its folder, and only the folder's sync makes it durable; it
// costs a journal commit, so a command file of thousands of small saves into one folder paid
// one for every save. The run's outputs are just as durable once the run ends, and each folder
// is synced then, once.
#include "platform/outtemp.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A run writes into a few folders; a folder beyond the table is synced at once, as every
// output's folder was before.
enum { FOLDER_SLOTS = 32 };

struct pending_folder {
    int fd;
    dev_t dev;
    ino_t ino;
};

pending_folder folders[FOLDER_SLOTS];
int nfolders = 0;

} // namespace

void folder_sync_later(const std::string &dir)
{
    // Held open, so that the folder synced is the one renamed into, whatever the current
    // folder and the names are by the end of the run.
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0) {
        for (int i = 0; i < nfolders; i++) {
            if (folders[i].dev == st.st_dev && folders[i].ino == st.st_ino) {
                close(fd);
                return;
            }
        }
        if (nfolders < FOLDER_SLOTS) {
            folders[nfolders++] = pending_folder{fd, st.st_dev, st.st_ino};
            return;
        }
    }
    fsync(fd);
    close(fd);
}

void platform_sync_folders(void)
{
    for (int i = 0; i < nfolders; i++) {
        fsync(folders[i].fd);
        close(folders[i].fd);
    }
    nfolders = 0;
}

#else

// A replacement on Windows is written through (MOVEFILE_WRITE_THROUGH) as it is made.
void platform_sync_folders(void)
{
}

#endif
