// bigfiles.cc -- fixtures formed in a child process, files compared in pieces.
#include "support/bigfiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "support/testutil.h"

// Keeps large test data out of this process: one function builds and writes a fixture in a forked
// child and learns the outcome from its exit status, the other compares two files through fixed 64
// KiB buffers.
bool write_in_child(const std::string &path, const std::function<std::string()> &make)
{
    // Output still buffered here would be copied into the child, which could then write it a
    // second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        write_file(path, make());
        _exit(file_present(path) ? 0 : 1);
    }
    int st = 0;
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool same_file(const std::string &a, const std::string &b)
{
    FILE *fa = fopen(a.c_str(), "rb"), *fb = fopen(b.c_str(), "rb");
    bool same = fa && fb;
    char ba[65536], bb[65536];
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
        // Two empty files match: both reads give 0, memcmp over 0 bytes gives 0, and the loop ends
        // with same still true.
        same = na == nb && memcmp(ba, bb, na) == 0;
        if (na == 0)
            break;
    }
    if (fa)
        fclose(fa);
    if (fb)
        fclose(fb);
    return same;
}
